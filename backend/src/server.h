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
  // Binds the listen address; false with a message when it cannot.
  bool bind(std::string& error);
  // Serves until stop() is called.
  void run();
  void stop();
  int port() const { return port_; }

 private:
  void dispatch(const httplib::Request& req, httplib::Response& res);

  Services& services_;
  const FunctionRegistry& functions_;
  Rest rest_;
  std::unique_ptr<httplib::Server> http_;
  int port_ = 0;
  int listen_fd_ = -1;
};

}  // namespace qb
