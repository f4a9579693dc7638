// The HTTP front: CORS, the key check, the caller's identity, and routing to
// auth, tables, storage, functions and the optional site folder.
#pragma once
#include <memory>
#include <string>

#include "auth.h"
#include "functions.h"
#include "rest.h"
#include "storage.h"

namespace httplib {
class Server;
}

namespace qb {

struct RoutedRequest;  // a request's area, sub-path and caller, worked out once

class Server {
 public:
  Server(Services& services, const FunctionRegistry& functions);
  ~Server();
  // Takes the listening socket passed by the service manager when there is
  // one, else binds the listen address; false with a message when it cannot.
  bool bind(std::string& error);
  // Serves until stop() is called.
  void run();
  void stop();
  int port() const { return port_; }
  const std::string& host() const { return host_; }

 private:
  RoutedRequest& routed(const httplib::Request& req) const;
  const Identity& identify(RoutedRequest& r, const httplib::Request& req) const;
  bool gate(const httplib::Request& req, httplib::Response& res);
  void too_large(const httplib::Request& req, httplib::Response& res) const;
  void dispatch(const httplib::Request& req, httplib::Response& res);
  bool adopt(int fd, std::string& error);

  Services& services_;
  const FunctionRegistry& functions_;
  Rest rest_;
  std::unique_ptr<httplib::Server> http_;
  int port_ = 0;
  std::string host_;
  int listen_fd_ = -1;
  bool adopted_ = false;  // serving on the service manager's socket
};

}  // namespace qb
