/*
 * Takes over a listening socket passed by a service manager through LISTEN_PID and LISTEN_FDS,
 * accepting only a single stream socket at descriptor 3.
 */
#include "socket_activation.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qb {
namespace {

// Passed descriptors start at 3, after stdin, stdout and stderr.
constexpr int kFirstFd = 3;

// A whole non-negative decimal number, or -1.
long parse_count(const char* s) {
  if (!s || !*s) return -1;
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  // Trailing characters or a negative value give -1, e.g. "2x" or "-1".
  return *end == '\0' && v >= 0 ? v : -1;
}

}  // namespace

InheritedSocket take_inherited_socket() {
  InheritedSocket r;
  const char* pid_text = std::getenv("LISTEN_PID");
  const char* fds_text = std::getenv("LISTEN_FDS");
  long pid = parse_count(pid_text);
  long fds = parse_count(fds_text);
  // The variables are removed once read, whatever the outcome, so processes started later do not
  // inherit them.
  bool present = pid_text && fds_text;
  ::unsetenv("LISTEN_PID");
  ::unsetenv("LISTEN_FDS");
  ::unsetenv("LISTEN_FDNAMES");
  // Meant for another process (a parent that was activated itself), or none.
  if (!present || pid != static_cast<long>(::getpid()) || fds == 0) return r;
  if (fds != 1) {
    r.error = fds < 0 ? "LISTEN_FDS is not a number: \"" + std::string(fds_text) + "\""
                      : "the service manager passed " + std::to_string(fds) + " sockets; one is expected";
    return r;
  }
  int type = 0, listening = 0;
  socklen_t len = sizeof type;
  bool stream = ::getsockopt(kFirstFd, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_STREAM;
  len = sizeof listening;
  // SO_ACCEPTCONN tells a socket that has had listen() called from one that is only bound or
  // connected.
  if (!stream || ::getsockopt(kFirstFd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || !listening) {
    r.error = "descriptor 3 from the service manager is not a listening stream socket";
    return r;
  }
  ::fcntl(kFirstFd, F_SETFD, FD_CLOEXEC);
  r.fd = kFirstFd;
  return r;
}

}  // namespace qb
