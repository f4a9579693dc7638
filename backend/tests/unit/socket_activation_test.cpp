// The backend started the way a service manager starts it: with a listening
// socket at descriptor 3 (LISTEN_FDS, LISTEN_PID) instead of --listen.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int listening_socket(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return -1;
  port = ntohs(addr.sin_port);
  return fd;
}

// Reads from fd until `until` appears, the stream ends or 20 s pass.
std::string read_until(int fd, const std::string& until) {
  std::string got;
  char buf[4096];
  while (got.find(until) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20'000) <= 0) break;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

struct Started {
  pid_t pid = -1;
  int out = -1;  // the backend's standard output and error
};

// Starts the backend with `passed` at descriptor 3 (none when -1); `listen_pid`
// 0 names the backend itself, as the service manager does.
Started start_backend(int passed, pid_t listen_pid, const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], 1);
    ::dup2(pipe_fds[1], 2);
    if (passed >= 0) {
      ::dup2(passed, 3);  // dup2 clears close-on-exec on the copy
      ::setenv("LISTEN_FDS", "1", 1);
      ::setenv("LISTEN_PID", std::to_string(listen_pid ? listen_pid : ::getpid()).c_str(), 1);
    }
    std::vector<char*> argv{const_cast<char*>(QUILLARY_BACKEND_EXE), const_cast<char*>("serve")};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(QUILLARY_BACKEND_EXE, argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  return {pid, pipe_fds[0]};
}

int stop(Started& s) {
  ::kill(s.pid, SIGTERM);
  int status = 0;
  ::waitpid(s.pid, &status, 0);
  ::close(s.out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int exit_code(Started& s) {
  int status = 0;
  ::waitpid(s.pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sends a request on a fresh connection; the answer is read later.
int send_request(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  std::string req = "GET /auth/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (::write(fd, req.data(), req.size()) != static_cast<ssize_t>(req.size())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string answer_of(int fd) {
  std::string got = read_until(fd, "\r\n\r\n");
  ::close(fd);
  return got.substr(0, got.find("\r\n"));
}

class SocketActivation : public ::testing::Test {
 protected:
  void SetUp() override {
    data = fs::temp_directory_path() / ("qb-activation-" + std::to_string(::getpid()));
    fs::remove_all(data);
  }
  void TearDown() override { fs::remove_all(data); }
  fs::path data;
};

}  // namespace

// --listen names a port the backend must not take: the passed socket wins.
TEST_F(SocketActivation, ServesOnThePassedSocketAndLeavesItListeningForTheNextStart) {
  int port = 0;
  int sock = listening_socket(port);
  ASSERT_GE(sock, 0);
  Started first = start_backend(sock, 0, {"--data", data.string(), "--listen", "127.0.0.1:1"});
  std::string line = read_until(first.out, "\n");
  EXPECT_EQ(line, "quillary-backend listening on http://127.0.0.1:" + std::to_string(port) + "\n");
  int conn = send_request(port);
  ASSERT_GE(conn, 0);
  EXPECT_EQ(answer_of(conn).rfind("HTTP/1.1 ", 0), 0u);
  EXPECT_EQ(stop(first), 0);
  EXPECT_TRUE(fs::exists(data / "quillary.db"));

  // Stopping must not shut the shared socket down: a request made while no
  // backend runs waits in its queue and is answered by the next start.
  conn = send_request(port);
  ASSERT_GE(conn, 0) << "the socket stopped listening when the backend stopped";
  Started second = start_backend(sock, 0, {"--data", data.string()});
  EXPECT_EQ(answer_of(conn).rfind("HTTP/1.1 ", 0), 0u);
  EXPECT_EQ(stop(second), 0);
  ::close(sock);
}

// Variables meant for another process are ignored (and not passed on): the
// backend binds --listen as when started by hand.
TEST_F(SocketActivation, VariablesForAnotherProcessAreIgnored) {
  int port = 0;
  int sock = listening_socket(port);
  ASSERT_GE(sock, 0);
  Started s = start_backend(sock, 1, {"--data", data.string(), "--listen", "127.0.0.1:0"});
  std::string line = read_until(s.out, "\n");
  EXPECT_EQ(line.rfind("quillary-backend listening on http://127.0.0.1:", 0), 0u) << line;
  EXPECT_EQ(line.find(":" + std::to_string(port) + "\n"), std::string::npos) << line;
  EXPECT_EQ(stop(s), 0);
  ::close(sock);
}

// A passed descriptor that cannot be served on is an error, not a silent
// fall-back to --listen (the service manager holds that address).
TEST_F(SocketActivation, ANonListeningDescriptorIsRefused) {
  int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  Started s = start_backend(sock, 0, {"--data", data.string(), "--listen", "127.0.0.1:0"});
  std::string out = read_until(s.out, "\n");
  EXPECT_EQ(exit_code(s), 1);
  EXPECT_NE(out.find("not a listening stream socket"), std::string::npos) << out;
  ::close(s.out);
  ::close(sock);
}
