// The table interface (/rest/v1): reads, writes and the one procedure, all
// limited to the caller's own rows.
#pragma once
#include <httplib.h>

#include <functional>

#include "context.h"
#include "store.h"

namespace qb {

// Rows one insert request may write (413 beyond).
inline constexpr std::size_t kMaxRowsPerInsert = 1000;

class Rest {
 public:
  explicit Rest(Store& store) : store_(store) {}
  // `sub_path` is the path after /rest/v1 (e.g. "/projects", "/rpc/save_script_version").
  void handle(const httplib::Request& req, httplib::Response& res, const std::string& sub_path, const Identity& who);
  // Called with the table and the caller's user id before each read.
  void set_before_read(std::function<void(const std::string&, const std::string&)> hook) {
    before_read_ = std::move(hook);
  }

 private:
  void read(const httplib::Request& req, httplib::Response& res, const TableDef& t, const Caller& c);
  void write(const httplib::Request& req, httplib::Response& res, const TableDef& t, const Caller& c);
  void save_script_version(const httplib::Request& req, httplib::Response& res, const Caller& c);
  Store& store_;
  std::function<void(const std::string&, const std::string&)> before_read_;
};

}  // namespace qb
