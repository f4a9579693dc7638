// The connection layer under the HTTP front: a worker pool that grows with
// the load, and per-request deadlines and header limits on every connection,
// so a slow or oversized request cannot hold a worker.
#pragma once
#include <httplib.h>

#include <cstddef>
#include <cstdint>

namespace qb {

inline constexpr std::size_t kMaxBody = 24 * 1024 * 1024;
inline constexpr std::size_t kMaxSmallBody = 1024 * 1024;  // sign-in, sign-up, signed addresses

// The HTTP library's server with its connection loop replaced, so every
// connection reads through a guarded stream.
class GuardedHttp final : public httplib::Server {
 public:
  // Serves on a socket the service manager listens on and keeps.
  void adopt(socket_t sock) { svr_sock_ = sock; }
  // Stops taking connections without shutting the socket down: it is the
  // service manager's as well, and whatever arrives meanwhile waits in its
  // queue for the next start. The accept loop notices within its idle interval.
  void release() { svr_sock_ = INVALID_SOCKET; }

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool idle_wait(int sock);
  static void linger(int sock);
};

// A worker pool that starts with `initial` threads and grows up to `max`.
httplib::TaskQueue* new_elastic_pool(std::size_t initial, std::size_t max);

// About the request this thread is serving:
// the headers are in; the body gets its own deadline.
void headers_done();
// Ends the connection after the answer (a request refused before its body was read).
void close_after_answer(httplib::Response& res);
// The most body bytes read (kMaxBody unless chosen otherwise).
std::size_t body_limit();
void set_body_limit(std::size_t bytes);
// Different for each request a thread serves.
uint64_t request_number();

}  // namespace qb
