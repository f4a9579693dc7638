#include "guarded_http.h"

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

namespace qb {
namespace {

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

constexpr int64_t kHeaderMs = 10'000;  // request line and headers, from the first byte
// The body, once the headers are in: a grace period, then at least this
// average rate, so the time a body may take grows with its size and a body
// dripped a byte at a time ends within seconds.
constexpr int64_t kBodyGraceMs = 10'000;
constexpr int64_t kBodyBytesPerSecond = 16 * 1024;
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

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
    if (!in_headers_ && size >= sizeof buf_) {
      ssize_t n = recv_some(ptr, size);
      if (n > 0) body_bytes_ += static_cast<std::size_t>(n);
      return n;
    }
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
    body_bytes_ = 0;
    deadline_ = mono_ms() + kBodyGraceMs;
  }
  void close_after() { close_ = true; }
  bool must_close() const { return close_; }

 private:
  ssize_t fail() {
    close_ = true;
    return -1;
  }
  int64_t budget() const {
    int64_t until = deadline_;
    if (!in_headers_) until += static_cast<int64_t>(body_bytes_) * 1000 / kBodyBytesPerSecond;
    return std::min(read_timeout_ms_, until - mono_ms());
  }
  ssize_t take(char* ptr, size_t size) {
    std::size_t k = std::min(size, len_ - pos_);
    std::memcpy(ptr, buf_ + pos_, k);
    pos_ += k;
    if (in_headers_)
      header_bytes_ += k;
    else
      body_bytes_ += k;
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
  std::size_t body_bytes_ = 0;
  bool close_ = false;
  char buf_[4096];
  std::size_t pos_ = 0, len_ = 0;
};

// The stream of the request this thread is serving, the body limit chosen
// for it, and its number.
thread_local GuardedStream* t_stream = nullptr;
thread_local std::size_t t_body_limit = kMaxBody;
thread_local uint64_t t_request = 0;

}  // namespace

void close_after_answer(httplib::Response& res) {
  res.set_header("Connection", "close");
  if (t_stream) t_stream->close_after();
}
void headers_done() {
  if (t_stream) t_stream->headers_done();
}
std::size_t body_limit() { return t_body_limit; }
void set_body_limit(std::size_t bytes) { t_body_limit = bytes; }
uint64_t request_number() { return t_request; }

httplib::TaskQueue* new_elastic_pool(std::size_t initial, std::size_t max) { return new ElasticPool(initial, max); }

bool GuardedHttp::process_and_close_socket(socket_t sock) {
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
    ++t_request;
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
bool GuardedHttp::idle_wait(int sock) {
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
void GuardedHttp::linger(int sock) {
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

}  // namespace qb
