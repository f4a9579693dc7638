// Starts a program the way the service manager starts a socket-activated
// service: a listening socket on 127.0.0.1 (a free port, written to
// PORT_FILE) at descriptor 3, LISTEN_FDS=1 and LISTEN_PID naming it.
//   quillary-socket-activate PORT_FILE PROGRAM [ARG...]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PORT_FILE PROGRAM [ARG...]\n", argv[0]);
    return 2;
  }
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 128) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("quillary-socket-activate: listen");
    return 1;
  }
  if (fd != 3 && (::dup2(fd, 3) != 3 || ::close(fd) != 0)) {
    std::perror("quillary-socket-activate: dup2");
    return 1;
  }
  std::string tmp = std::string(argv[1]) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f || std::fprintf(f, "%d\n", ntohs(addr.sin_port)) < 0 || std::fclose(f) != 0 ||
      std::rename(tmp.c_str(), argv[1]) != 0) {
    std::perror("quillary-socket-activate: port file");
    return 1;
  }
  // exec keeps the process id, so LISTEN_PID names the program.
  ::setenv("LISTEN_FDS", "1", 1);
  ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
  ::unsetenv("LISTEN_FDNAMES");
  ::execv(argv[2], argv + 2);
  std::perror("quillary-socket-activate: exec");
  return 127;
}
