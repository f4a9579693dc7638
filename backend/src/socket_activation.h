// A listening socket handed over by the service manager (socket activation):
// LISTEN_PID names this process, LISTEN_FDS counts the sockets, which start
// at descriptor 3.
#pragma once
#include <string>

namespace qb {

struct InheritedSocket {
  int fd = -1;        // the listening socket; -1 when none was passed
  std::string error;  // a socket was passed but cannot be served on
};

// Takes the passed socket (at most one is expected) and clears the
// variables, so nothing started later mistakes them for its own.
InheritedSocket take_inherited_socket();

}  // namespace qb
