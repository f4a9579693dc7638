#include "server.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>

#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <fstream>
#include <iterator>

#include "http_util.h"
#include "site.h"
#include "socket_activation.h"
#include "util.h"

namespace qb {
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
  if (h.size() > 7 && (h.compare(0, 7, "Bearer ") == 0 || to_lower(h.substr(0, 7)) == "bearer ")) return trim(h.substr(7));
  return "";
}

// A worker pool that grows when every worker is busy. An idle keep-alive
// connection occupies its worker until it times out, so a fixed pool would
// make new connections queue behind idle ones.
class ElasticPool final : public httplib::TaskQueue {
 public:
  ElasticPool(std::size_t initial, std::size_t max) : max_(max) {
    for (std::size_t i = 0; i < initial; ++i) spawn();
  }
  void enqueue(std::function<void()> fn) override {
    std::unique_lock<std::mutex> lock(m_);
    jobs_.push_back(std::move(fn));
    if (idle_ < jobs_.size() && threads_.size() < max_) spawn();
    cv_.notify_one();
  }
  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(m_);
      done_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }

 private:
  void spawn() {
    threads_.emplace_back([this] {
      for (;;) {
        std::function<void()> job;
        {
          std::unique_lock<std::mutex> lock(m_);
          ++idle_;
          cv_.wait(lock, [this] { return done_ || !jobs_.empty(); });
          --idle_;
          if (jobs_.empty()) return;
          job = std::move(jobs_.front());
          jobs_.pop_front();
        }
        job();
      }
    });
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::size_t max_;
  bool done_ = false;
};


constexpr int64_t kHeaderMs = 10'000;          // request line and headers, from the first byte
constexpr int64_t kBodyMs = 300'000;           // the body, once the headers are in
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxBody = 24 * 1024 * 1024;
constexpr std::size_t kMaxSmallBody = 1024 * 1024;  // sign-in, sign-up, signed addresses

int64_t mono_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool wait_for(int sock, short events, int64_t timeout_ms) {
  if (timeout_ms <= 0) return false;
  pollfd p{sock, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(timeout_ms, 1'000'000)));
    if (r < 0 && errno == EINTR) continue;
    return r > 0 && (p.revents & (events | POLLHUP | POLLERR));
  }
}

// The connection stream the HTTP library reads requests from. Beyond the
// per-read timeout it enforces a deadline per request (headers dripped one
// line at a time end the connection after kHeaderMs) and a cap on header
// bytes; it can also ask for the connection to end after the answer (a
// request refused before its body was read).
class GuardedStream final : public httplib::Stream {
 public:
  GuardedStream(int sock, int64_t read_timeout_ms, int64_t write_timeout_ms)
      : sock_(sock), read_timeout_ms_(read_timeout_ms), write_timeout_ms_(write_timeout_ms) {}

  bool is_readable() const override { return pos_ < len_ || wait_for(sock_, POLLIN, budget()); }
  bool is_writable() const override { return wait_for(sock_, POLLOUT, write_timeout_ms_); }

  // A failed read ends the connection: the library would answer 400 and
  // read the rest of a dripped or oversized request as the next one.
  ssize_t read(char* ptr, size_t size) override {
    if (in_headers_ && header_bytes_ >= kMaxHeaderBytes) return fail();
    if (in_headers_) size = std::min(size, kMaxHeaderBytes - header_bytes_);
    if (pos_ < len_) return take(ptr, size);
    if (!wait_for(sock_, POLLIN, budget())) return fail();
    if (!in_headers_ && size >= sizeof buf_) return recv_some(ptr, size);
    ssize_t n = recv_some(buf_, sizeof buf_);
    if (n <= 0) return n;
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    return take(ptr, size);
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!wait_for(sock_, POLLOUT, write_timeout_ms_)) return -1;
    for (;;) {
      ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
  socket_t socket() const override { return sock_; }

  bool buffered() const { return pos_ < len_; }
  void begin_request() {
    in_headers_ = true;
    header_bytes_ = 0;
    deadline_ = mono_ms() + kHeaderMs;
  }
  void headers_done() {
    in_headers_ = false;
    deadline_ = mono_ms() + kBodyMs;
  }
  void close_after() { close_ = true; }
  bool must_close() const { return close_; }

 private:
  ssize_t fail() {
    close_ = true;
    return -1;
  }
  int64_t budget() const { return std::min(read_timeout_ms_, deadline_ - mono_ms()); }
  ssize_t take(char* ptr, size_t size) {
    std::size_t k = std::min(size, len_ - pos_);
    std::memcpy(ptr, buf_ + pos_, k);
    pos_ += k;
    if (in_headers_) header_bytes_ += k;
    return static_cast<ssize_t>(k);
  }
  ssize_t recv_some(char* ptr, size_t size) {
    for (;;) {
      ssize_t n = ::recv(sock_, ptr, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }
  void address(bool peer, std::string& ip, int& port) const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    int rc = peer ? ::getpeername(sock_, reinterpret_cast<sockaddr*>(&ss), &len)
                  : ::getsockname(sock_, reinterpret_cast<sockaddr*>(&ss), &len);
    if (rc != 0) return;
    char text[INET6_ADDRSTRLEN] = {0};
    if (ss.ss_family == AF_INET) {
      auto* a = reinterpret_cast<sockaddr_in*>(&ss);
      ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
      port = ntohs(a->sin_port);
    } else if (ss.ss_family == AF_INET6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
      ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
      port = ntohs(a->sin6_port);
    }
    ip = text;
  }

  int sock_;
  int64_t read_timeout_ms_, write_timeout_ms_;
  int64_t deadline_ = 0;
  bool in_headers_ = true;
  std::size_t header_bytes_ = 0;
  bool close_ = false;
  char buf_[4096];
  std::size_t pos_ = 0, len_ = 0;
};

// The stream of the request this thread is serving, and the body limit its
// gate chose.
thread_local GuardedStream* t_stream = nullptr;
thread_local std::size_t t_body_limit = kMaxBody;

void close_after_answer(httplib::Response& res) {
  res.set_header("Connection", "close");
  if (t_stream) t_stream->close_after();
}

// The HTTP library's server with its connection loop replaced, so every
// connection reads through a GuardedStream.
class GuardedHttp final : public httplib::Server {
 public:
  // Serves on a socket the service manager listens on and keeps.
  void adopt(socket_t sock) { svr_sock_ = sock; }
  // Stops taking connections without shutting the socket down: it is the
  // service manager's as well, and whatever arrives meanwhile waits in its
  // queue for the next start. The accept loop notices within its idle interval.
  void release() { svr_sock_ = INVALID_SOCKET; }

 private:
  bool process_and_close_socket(socket_t sock) override {
    GuardedStream strm(sock, read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000,
                       write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000);
    bool ret = false;
    std::size_t count = keep_alive_max_count_;
    while (svr_sock_ != INVALID_SOCKET && count > 0) {
      if (!strm.buffered() && !idle_wait(sock)) break;
      strm.begin_request();
      bool connection_closed = false;
      t_stream = &strm;
      t_body_limit = kMaxBody;
      ret = process_request(strm, count == 1, connection_closed, nullptr);
      t_stream = nullptr;
      if (!ret || connection_closed || strm.must_close()) break;
      --count;
    }
    if (strm.must_close()) linger(sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ret;
  }

  // Waits for the next request on a kept-alive connection, ending early when
  // the server stops.
  bool idle_wait(int sock) {
    int64_t until = mono_ms() + keep_alive_timeout_sec_ * 1000;
    while (svr_sock_ != INVALID_SOCKET) {
      int64_t left = until - mono_ms();
      if (left <= 0) return false;
      if (wait_for(sock, POLLIN, std::min<int64_t>(left, 100))) return true;
    }
    return false;
  }

  // A request answered before its body was read: stop sending, and drain a
  // little of what is still coming, so the answer is not lost to a reset.
  static void linger(int sock) {
    ::shutdown(sock, SHUT_WR);
    char sink[16384];
    std::size_t drained = 0;
    int64_t until = mono_ms() + 1000;
    while (drained < 4 * 1024 * 1024 && wait_for(sock, POLLIN, until - mono_ms())) {
      ssize_t n = ::recv(sock, sink, sizeof sink, 0);
      if (n <= 0) break;
      drained += static_cast<std::size_t>(n);
    }
  }
};

bool all_digits(const std::string& s) {
  if (s.empty() || s.size() > 19) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

Server::Server(Services& services, const FunctionRegistry& functions)
    : services_(services), functions_(functions), rest_(services.store), http_(std::make_unique<GuardedHttp>()) {
  rest_.set_before_read([&functions](const std::string& table, const std::string& user_id) {
    functions.run_before_read(table, user_id);
  });
  auto& s = *http_;
  s.new_task_queue = [] { return new ElasticPool(16, 1024); };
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
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
  // Bodies are read here, after the gate, within the limit it chose.
  auto with_body = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
    bool framed = req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
    std::string body;
    bool over = false;
    std::size_t limit = t_body_limit;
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
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return gate(req, res) ? httplib::Server::HandlerResponse::Handled : httplib::Server::HandlerResponse::Unhandled;
  });
  s.set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
    return gate(req, res) ? res.status : 100;
  });
  s.Get(".*", handler);
  s.Post(".*", with_body);
  s.Put(".*", with_body);
  s.Patch(".*", with_body);
  s.Delete(".*", with_body);
  s.Options(".*", handler);
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 413)
      send_json(res, 413, {{"code", "PGRST413"}, {"message", "Request body too large"}, {"details", nullptr},
                           {"hint", nullptr}});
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
    send_json(res, 500, {{"code", "XX000"}, {"message", "Internal server error"}, {"details", nullptr},
                         {"hint", nullptr}});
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

Server::Route Server::route_of(const httplib::Request& req) const {
  Route r;
  if (starts(req.path, "/auth/v1", r.sub)) r.area = Route::Auth;
  else if (starts(req.path, "/rest/v1", r.sub)) r.area = Route::Rest;
  else if (starts(req.path, "/storage/v1", r.sub)) r.area = Route::Storage;
  else if (starts(req.path, "/functions/v1", r.sub)) r.area = Route::Functions;
  if (r.area == Route::Other) return r;
  // Every API request carries the publishable key, except addresses that are
  // opened in a browser (confirmation link, signed downloads, public
  // functions).
  r.key_needed = true;
  r.user_needed = r.area != Route::Auth;
  if (r.area == Route::Auth && r.sub == "/verify") r.key_needed = false;
  if (r.area == Route::Storage && Storage::is_public_request(req, r.sub)) r.key_needed = r.user_needed = false;
  if (r.area == Route::Functions) {
    std::string name = r.sub.size() > 1 ? r.sub.substr(1, r.sub.find('/', 1) == std::string::npos
                                                              ? std::string::npos
                                                              : r.sub.find('/', 1) - 1)
                                        : "";
    if (const auto* o = functions_.options(name)) {
      r.key_needed = o->require_key;
      r.user_needed = o->require_user;
    }
  }
  return r;
}

void Server::too_large(const httplib::Request& req, httplib::Response& res) const {
  std::string limit = std::to_string(t_body_limit / (1024 * 1024)) + " MiB";
  switch (route_of(req).area) {
    case Route::Auth:
      return send_json(res, 413, {{"code", "request_too_large"}, {"error_code", "request_too_large"},
                                  {"msg", "Request body too large"}, {"message", "Request body too large"}});
    case Route::Functions:
      return send_json(res, 413, {{"ok", false}, {"error", "REQUEST_TOO_LARGE"}});
    case Route::Storage:
      return send_json(res, 413, {{"statusCode", "413"}, {"error", "Payload too large"},
                                  {"message", "The object exceeded the maximum allowed size"}});
    default:
      return send_json(res, 413, {{"code", "PGRST413"}, {"message", "Request body too large"},
                                  {"details", "At most " + limit + " per request."}, {"hint", nullptr}});
  }
}

// Runs once the headers are in and before any of the body is read: framing
// that cannot be trusted, the key, the size, and a caller who would be
// refused anyway are all answered without reading the body.
bool Server::gate(const httplib::Request& req, httplib::Response& res) {
  if (t_stream) t_stream->headers_done();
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

  Route r = route_of(req);
  if (r.area == Route::Other) return false;
  if (r.key_needed) {
    const std::string& key = req.get_header_value("apikey");
    if (key.empty() || !constant_time_equal(key, services_.settings.publishable_key)) {
      if (has_body) close_after_answer(res);
      send_json(res, 401,
                {{"message", "Invalid API key"}, {"hint", "Double check the publishable key the client is built with."}});
      return true;
    }
  }
  if (!has_body || !reads_body) return false;
  if (r.user_needed) {
    Caller caller;
    std::string token = bearer(req);
    TokenState state = TokenState::Anonymous;
    if (!token.empty() && token != services_.settings.publishable_key) state = services_.auth.verify(token, caller);
    if (state != TokenState::Valid) {
      // Answered exactly as after reading the body, which nobody will use.
      close_after_answer(res);
      dispatch(req, res);
      return true;
    }
  }
  t_body_limit = r.area == Route::Auth || r.area == Route::Storage ? kMaxSmallBody : kMaxBody;
  if (length > t_body_limit) {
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

  Route r = route_of(req);
  if (r.area == Route::Other) {
    if (!st.site_dir.empty()) {
      if (req.method != "GET" && req.method != "HEAD") return send_json(res, 405, {{"message", "Method not allowed"}});
      auto f = resolve_site_path(st.site_dir, req.path);
      if (!f) return send_json(res, 404, {{"message", "Not found"}});
      std::ifstream in(f->path, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      res.set_content(std::move(bytes), f->content_type);
      return;
    }
    if (req.path == "/") return send_json(res, 200, {{"name", "quillary-backend"}, {"status", "ok"}});
    return send_json(res, 404, {{"message", "Not found"}});
  }
  // The key was checked by the gate, before the body was read.

  Caller caller;
  TokenState state = TokenState::Anonymous;
  std::string token = bearer(req);
  if (!token.empty() && token != st.publishable_key) state = services_.auth.verify(token, caller);
  // A token of a session that has ended is refused like any invalid one
  // (the user endpoint tells the two apart itself).
  if (state == TokenState::Revoked) state = TokenState::Invalid;

  switch (r.area) {
    case Route::Auth: return services_.auth.handle(req, res, r.sub);
    case Route::Rest: return rest_.handle(req, res, r.sub, state, caller);
    case Route::Storage: return services_.storage.handle(req, res, r.sub, state, caller);
    case Route::Functions: return functions_.handle(req, res, r.sub, state, caller, services_);
    default: break;
  }
}

}  // namespace qb
