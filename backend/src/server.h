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
  struct Route {
    enum Area { Auth, Rest, Storage, Functions, Other } area = Other;
    std::string sub;          // the path after the area's prefix
    bool key_needed = false;  // the publishable key must come along
    bool user_needed = false; // a body is read only for a signed-in caller
  };
  Route route_of(const httplib::Request& req) const;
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
