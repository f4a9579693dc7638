#include "server.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "byte_ranges.h"
#include "guarded_http.h"
#include "http_util.h"
#include "site.h"
#include "socket_activation.h"
#include "util.h"

namespace qb {

// Where a request goes and who sends it, worked out once per request: the
// gate (before the body) and the handler (after it) share it.
struct RoutedRequest {
  uint64_t number = 0;  // request_number() of the request it describes
  enum Area { Auth, Rest, Storage, Functions, Other } area = Other;
  std::string sub;              // the path after the area's prefix
  std::string function;         // Functions: the function's name
  std::string function_sub;     // Functions: the path after the name, "" or "/terms"
  bool key_needed = false;      // the publishable key must come along
  bool user_needed = false;     // a body is read only for a signed-in caller
  std::optional<Identity> who;  // from the access token, on first need
};

namespace {

constexpr const char* kAllowHeaders =
    "authorization, apikey, x-client-info, x-supabase-api-version, content-type, accept, accept-profile, "
    "content-profile, prefer, range, x-retry-count, x-upsert, cache-control, x-metadata, content-encoding, x-region, "
    "traceparent, tracestate, baggage";

bool starts(const std::string& s, const char* p, std::string& rest) {
  std::size_t n = std::strlen(p);
  if (s.compare(0, n, p) != 0) return false;
  if (s.size() > n && s[n] != '/') return false;
  rest = s.substr(n);
  return true;
}

std::string bearer(const httplib::Request& req) {
  const std::string& h = req.get_header_value("Authorization");
  if (h.size() > 7 && (h.compare(0, 7, "Bearer ") == 0 || to_lower(h.substr(0, 7)) == "bearer "))
    return trim(h.substr(7));
  return "";
}

// What this thread knows of the request it serves (see Server::routed).
thread_local std::optional<RoutedRequest> t_routed;

bool all_digits(const std::string& s) {
  if (s.empty() || s.size() > 19) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The HTTP library cuts any answer, once its handler has returned, to the
// request's byte ranges. Only file answers (marked with Accept-Ranges) are
// cut, and only to the ranges judge_ranges allows; everything else goes out
// whole.
void cut_to_ranges(const httplib::Request& req, httplib::Response& res) {
  auto& ranges = const_cast<httplib::Request&>(req).ranges;
  if (ranges.empty()) return;
  ranges.clear();
  bool file =
      res.get_header_value("Accept-Ranges") == "bytes" && (res.status == -1 || res.status == 200 || res.status == 206);
  if (!file) {
    if (res.status == 206) res.status = 200;
    return;
  }
  int64_t size = static_cast<int64_t>(res.body.size());
  RangeVerdict v = judge_ranges(req.get_header_value("Range"), size);
  if (v.kind == RangeVerdict::Unsatisfiable) {
    res.status = 416;
    res.body.clear();
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  res.status = v.kind == RangeVerdict::Parts ? 206 : 200;
  for (const auto& p : v.parts) ranges.emplace_back(p.first, p.last);
}

}  // namespace

Server::Server(Services& services, const FunctionRegistry& functions)
    : services_(services), functions_(functions), rest_(services.store), http_(std::make_unique<GuardedHttp>()) {
  rest_.set_before_read([&functions](const std::string& table, const std::string& user_id) {
    functions.run_before_read(table, user_id);
  });
  auto& s = *http_;
  s.new_task_queue = [] { return new_elastic_pool(16, 1024); };
  s.set_keep_alive_max_count(100000);
  s.set_keep_alive_timeout(5);
  s.set_read_timeout(30, 0);
  s.set_write_timeout(30, 0);
  s.set_payload_max_length(kMaxBody);
  s.set_tcp_nodelay(true);
  s.set_socket_options([this](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listen_fd_ = sock;
  });
  s.set_default_headers({{"Access-Control-Allow-Origin", "*"},
                         {"X-Content-Type-Options", "nosniff"},
                         {"Access-Control-Expose-Headers",
                          "Content-Range, X-Supabase-Api-Version, X-Relay-Error, Retry-After, Content-Disposition"}});
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    dispatch(req, res);
    cut_to_ranges(req, res);
  };
  // Bodies are read here, after the gate, within the limit it chose.
  auto read_body = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
    bool framed = req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
    std::string body;
    bool over = false;
    std::size_t limit = body_limit();
    bool ok = !framed || read([&](const char* data, size_t n) {
      if (body.size() + n > limit) {
        over = true;
        return false;
      }
      body.append(data, n);
      return true;
    });
    if (over || !ok) {
      close_after_answer(res);
      if (over) return too_large(req, res);
      return send_json(res, 400, {{"message", "The request body could not be read"}});
    }
    const_cast<httplib::Request&>(req).body = std::move(body);
    dispatch(req, res);
  };
  auto with_body = [read_body](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& read) {
    read_body(req, res, read);
    cut_to_ranges(req, res);
  };
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return gate(req, res) ? httplib::Server::HandlerResponse::Handled : httplib::Server::HandlerResponse::Unhandled;
  });
  s.set_expect_100_continue_handler(
      [this](const httplib::Request& req, httplib::Response& res) { return gate(req, res) ? res.status : 100; });
  s.Get(".*", handler);
  s.Post(".*", with_body);
  s.Put(".*", with_body);
  s.Patch(".*", with_body);
  s.Delete(".*", with_body);
  s.Options(".*", handler);
  s.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    // An error answer is generated: never cut to ranges.
    const_cast<httplib::Request&>(req).ranges.clear();
    if (!res.body.empty() || res.status == 416) return;
    if (res.status == 413)
      send_json(res, 413,
                {{"code", "PGRST413"}, {"message", "Request body too large"}, {"details", nullptr}, {"hint", nullptr}});
    else if (res.status >= 400)
      send_json(res, res.status, {{"message", "Request could not be handled"}, {"status", res.status}});
  });
  s.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    log_line("error: " + req.method + " " + req.path + ": " + what);
    send_json(res, 500,
              {{"code", "XX000"}, {"message", "Internal server error"}, {"details", nullptr}, {"hint", nullptr}});
  });
}

Server::~Server() = default;

bool Server::bind(std::string& error) {
  const auto& st = services_.settings;
  InheritedSocket inherited = take_inherited_socket();
  if (!inherited.error.empty()) {
    error = inherited.error;
    return false;
  }
  if (inherited.fd >= 0) return adopt(inherited.fd, error);
  host_ = st.listen_host;
  if (st.listen_port == 0) {
    port_ = http_->bind_to_any_port(st.listen_host);
    if (port_ <= 0) {
      error = "cannot listen on " + st.listen_host;
      return false;
    }
    return true;
  }
  if (!http_->bind_to_port(st.listen_host, st.listen_port)) {
    error = "cannot listen on " + st.listen_host + ":" + std::to_string(st.listen_port);
    return false;
  }
  port_ = st.listen_port;
  return true;
}

// The passed socket is served as it is: its address (which the service
// manager chose, not --listen) becomes the listen address.
bool Server::adopt(int fd, std::string& error) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  char text[INET6_ADDRSTRLEN] = {};
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      (addr.ss_family != AF_INET && addr.ss_family != AF_INET6)) {
    error = "the socket from the service manager is not a TCP socket";
    return false;
  }
  if (addr.ss_family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    host_ = text;
    port_ = ntohs(in->sin_port);
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    host_ = std::string("[") + text + "]";
    port_ = ntohs(in6->sin6_port);
  }
  http_->set_idle_interval(0, 100'000);
  static_cast<GuardedHttp&>(*http_).adopt(fd);
  adopted_ = true;
  return true;
}

void Server::run() {
  // The HTTP library listens with a backlog of 5, which drops connection
  // attempts under a burst (each then waits a second or more to retry).
  if (listen_fd_ >= 0) ::listen(listen_fd_, 1024);
  http_->listen_after_bind();
}
void Server::stop() {
  if (adopted_)
    static_cast<GuardedHttp&>(*http_).release();
  else
    http_->stop();
}

RoutedRequest& Server::routed(const httplib::Request& req) const {
  if (t_routed && t_routed->number == request_number()) return *t_routed;
  RoutedRequest& r = t_routed.emplace();
  r.number = request_number();
  if (starts(req.path, "/auth/v1", r.sub))
    r.area = RoutedRequest::Auth;
  else if (starts(req.path, "/rest/v1", r.sub))
    r.area = RoutedRequest::Rest;
  else if (starts(req.path, "/storage/v1", r.sub))
    r.area = RoutedRequest::Storage;
  else if (starts(req.path, "/functions/v1", r.sub))
    r.area = RoutedRequest::Functions;
  if (r.area == RoutedRequest::Other) return r;
  // Every API request carries the publishable key, except addresses that are
  // opened in a browser (confirmation link, signed downloads, public
  // functions).
  r.key_needed = true;
  r.user_needed = r.area != RoutedRequest::Auth;
  if (r.area == RoutedRequest::Auth && r.sub == "/verify") r.key_needed = false;
  if (r.area == RoutedRequest::Storage && Storage::is_public_request(req, r.sub)) r.key_needed = r.user_needed = false;
  if (r.area == RoutedRequest::Functions) {
    // "/<name>" or "/<name>/<more>"
    std::size_t slash = r.sub.size() > 1 ? r.sub.find('/', 1) : std::string::npos;
    if (r.sub.size() > 1) r.function = r.sub.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    if (slash != std::string::npos) r.function_sub = r.sub.substr(slash);
    if (const auto* o = functions_.options(r.function)) {
      r.key_needed = o->require_key;
      r.user_needed = o->require_user;
    }
  }
  return r;
}

const Identity& Server::identify(RoutedRequest& r, const httplib::Request& req) const {
  if (r.who) return *r.who;
  std::string token = bearer(req);
  if (token.empty() || token == services_.settings.publishable_key) return r.who.emplace();
  return r.who.emplace(services_.auth.identify(token));
}

void Server::too_large(const httplib::Request& req, httplib::Response& res) const {
  std::string limit = std::to_string(body_limit() / (1024 * 1024)) + " MiB";
  switch (routed(req).area) {
    case RoutedRequest::Auth:
      return send_json(res, 413,
                       {{"code", "request_too_large"},
                        {"error_code", "request_too_large"},
                        {"msg", "Request body too large"},
                        {"message", "Request body too large"}});
    case RoutedRequest::Functions: return send_json(res, 413, {{"ok", false}, {"error", "REQUEST_TOO_LARGE"}});
    case RoutedRequest::Storage:
      return send_json(res, 413,
                       {{"statusCode", "413"},
                        {"error", "Payload too large"},
                        {"message", "The object exceeded the maximum allowed size"}});
    default:
      return send_json(res, 413,
                       {{"code", "PGRST413"},
                        {"message", "Request body too large"},
                        {"details", "At most " + limit + " per request."},
                        {"hint", nullptr}});
  }
}

// Runs once the headers are in and before any of the body is read: framing
// that cannot be trusted, the key, the size, and a caller who would be
// refused anyway are all answered without reading the body.
bool Server::gate(const httplib::Request& req, httplib::Response& res) {
  headers_done();
  auto refuse = [&](int status, const std::string& message) {
    close_after_answer(res);
    send_json(res, status, {{"message", message}});
    return true;
  };
  std::size_t lengths = req.get_header_value_count("Content-Length");
  bool chunked = req.has_header("Transfer-Encoding");
  if (lengths > 1) return refuse(400, "More than one Content-Length header");
  if (lengths == 1 && chunked) return refuse(400, "Both Content-Length and Transfer-Encoding");
  if (chunked && to_lower(trim(req.get_header_value("Transfer-Encoding"))) != "chunked")
    return refuse(501, "Unsupported Transfer-Encoding");
  uint64_t length = 0;
  if (lengths == 1) {
    std::string v = trim(req.get_header_value("Content-Length"));
    if (!all_digits(v)) return refuse(400, "Invalid Content-Length");
    length = std::stoull(v);
  }
  bool has_body = chunked || length > 0;
  bool reads_body = req.method == "POST" || req.method == "PUT" || req.method == "PATCH" || req.method == "DELETE";
  // A body on a request that never reads one would be taken for the next request.
  if (has_body && !reads_body) close_after_answer(res);
  if (req.method == "OPTIONS") return false;

  RoutedRequest& r = routed(req);
  if (r.area == RoutedRequest::Other) return false;
  if (r.key_needed) {
    const std::string& key = req.get_header_value("apikey");
    if (key.empty() || !constant_time_equal(key, services_.settings.publishable_key)) {
      if (has_body) close_after_answer(res);
      send_json(
          res, 401,
          {{"message", "Invalid API key"}, {"hint", "Double check the publishable key the client is built with."}});
      return true;
    }
  }
  if (!has_body || !reads_body) return false;
  if (r.user_needed) {
    if (!identify(r, req).signed_in()) {
      // Answered exactly as after reading the body, which nobody will use.
      close_after_answer(res);
      dispatch(req, res);
      return true;
    }
  }
  set_body_limit(r.area == RoutedRequest::Auth || r.area == RoutedRequest::Storage ? kMaxSmallBody : kMaxBody);
  if (length > body_limit()) {
    close_after_answer(res);
    too_large(req, res);
    return true;
  }
  if (req.is_multipart_form_data()) return refuse(415, "Multipart bodies are not accepted");
  return false;
}

void Server::dispatch(const httplib::Request& req, httplib::Response& res) {
  const Settings& st = services_.settings;
  if (req.method == "OPTIONS") {
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS");
    std::string asked = req.get_header_value("Access-Control-Request-Headers");
    res.set_header("Access-Control-Allow-Headers", asked.empty() ? std::string(kAllowHeaders) : asked);
    res.set_header("Access-Control-Max-Age", "86400");
    if (to_lower(req.get_header_value("Access-Control-Request-Private-Network")) == "true")
      res.set_header("Access-Control-Allow-Private-Network", "true");
    return;
  }

  RoutedRequest& r = routed(req);
  if (r.area == RoutedRequest::Other) {
    if (!st.site_dir.empty()) {
      if (req.method != "GET" && req.method != "HEAD") return send_json(res, 405, {{"message", "Method not allowed"}});
      auto f = resolve_site_path(st.site_dir, req.path);
      if (!f) return send_json(res, 404, {{"message", "Not found"}});
      std::ifstream in(f->path, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      res.set_header("Accept-Ranges", "bytes");
      res.set_content(std::move(bytes), f->content_type);
      return;
    }
    if (req.path == "/") return send_json(res, 200, {{"name", "quillary-backend"}, {"status", "ok"}});
    return send_json(res, 404, {{"message", "Not found"}});
  }
  // The key was checked by the gate, before the body was read.

  const Identity& who = identify(r, req);
  if (r.area == RoutedRequest::Auth) return services_.auth.handle(req, res, r.sub, who);
  // Elsewhere a token of a session that has ended is refused like any
  // invalid one (the user endpoint tells the two apart itself).
  Identity seen = who;
  if (seen.state == TokenState::Revoked) seen = Identity{TokenState::Invalid, {}};
  switch (r.area) {
    case RoutedRequest::Rest: return rest_.handle(req, res, r.sub, seen);
    case RoutedRequest::Storage: return services_.storage.handle(req, res, r.sub, seen);
    case RoutedRequest::Functions: return functions_.handle(req, res, r.function, r.function_sub, seen, services_);
    default: break;
  }
}

}  // namespace qb
