#include "server.h"

#include <httplib.h>

#include <condition_variable>
#include <sys/socket.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <fstream>
#include <iterator>

#include "http_util.h"
#include "site.h"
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

}  // namespace

Server::Server(Services& services, const FunctionRegistry& functions)
    : services_(services), functions_(functions), rest_(services.store), http_(std::make_unique<httplib::Server>()) {
  rest_.set_before_read([&functions](const std::string& table, const std::string& user_id) {
    functions.run_before_read(table, user_id);
  });
  auto& s = *http_;
  s.new_task_queue = [] { return new ElasticPool(16, 1024); };
  s.set_keep_alive_max_count(100000);
  s.set_keep_alive_timeout(5);
  s.set_read_timeout(30, 0);
  s.set_write_timeout(30, 0);
  s.set_payload_max_length(24 * 1024 * 1024);
  s.set_tcp_nodelay(true);
  s.set_socket_options([this](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listen_fd_ = sock;
  });
  s.set_default_headers({{"Access-Control-Allow-Origin", "*"},
                         {"Access-Control-Expose-Headers",
                          "Content-Range, X-Supabase-Api-Version, X-Relay-Error, Retry-After, Content-Disposition"}});
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
  s.Get(".*", handler);
  s.Post(".*", handler);
  s.Put(".*", handler);
  s.Patch(".*", handler);
  s.Delete(".*", handler);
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

void Server::run() {
  // The HTTP library listens with a backlog of 5, which drops connection
  // attempts under a burst (each then waits a second or more to retry).
  if (listen_fd_ >= 0) ::listen(listen_fd_, 1024);
  http_->listen_after_bind();
}
void Server::stop() { http_->stop(); }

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

  std::string sub;
  enum { AuthApi, RestApi, StorageApi, FunctionsApi, Other } area = Other;
  if (starts(req.path, "/auth/v1", sub)) area = AuthApi;
  else if (starts(req.path, "/rest/v1", sub)) area = RestApi;
  else if (starts(req.path, "/storage/v1", sub)) area = StorageApi;
  else if (starts(req.path, "/functions/v1", sub)) area = FunctionsApi;

  if (area == Other) {
    if (!st.site_dir.empty()) {
      if (req.method != "GET") return send_json(res, 405, {{"message", "Method not allowed"}});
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

  // The key check: every API request carries the publishable key, except
  // addresses that are opened in a browser (confirmation link, signed
  // downloads, public functions).
  bool key_needed = true;
  if (area == AuthApi && sub == "/verify") key_needed = false;
  if (area == StorageApi && Storage::is_public_request(req, sub)) key_needed = false;
  if (area == FunctionsApi) {
    std::string name = sub.size() > 1 ? sub.substr(1, sub.find('/', 1) == std::string::npos ? std::string::npos
                                                                                              : sub.find('/', 1) - 1)
                                      : "";
    if (const auto* o = functions_.options(name)) key_needed = o->require_key;
  }
  if (key_needed) {
    const std::string& key = req.get_header_value("apikey");
    if (key.empty() || !constant_time_equal(key, st.publishable_key)) {
      return send_json(res, 401,
                       {{"message", "Invalid API key"},
                        {"hint", "Double check the publishable key the client is built with."}});
    }
  }

  Caller caller;
  TokenState state = TokenState::Anonymous;
  std::string token = bearer(req);
  if (!token.empty() && token != st.publishable_key) state = services_.auth.verify(token, caller);

  switch (area) {
    case AuthApi: return services_.auth.handle(req, res, sub);
    case RestApi: return rest_.handle(req, res, sub, state, caller);
    case StorageApi: return services_.storage.handle(req, res, sub, state, caller);
    case FunctionsApi: return functions_.handle(req, res, sub, state, caller, services_);
    default: break;
  }
}

}  // namespace qb
