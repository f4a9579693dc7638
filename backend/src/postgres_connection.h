// Connections to the PostgreSQL server: session set-up, a pool per process,
// '?' placeholders as $n, refusals as StoreFailure values, result values as
// the SQLite store gives them.
#pragma once
#include <libpq-fe.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "store.h"

namespace qb::pg {

// A session in UTC and ISO dates, or StoreFault.
PGconn* connect(const std::string& url);
StoreFailure failure_of(const PGresult* r, PGconn* c);
// '?' placeholders as $1, $2, ... outside quoted text and identifiers.
std::string numbered(const std::string& sql);
// A result value. With the caller's column types it takes them (booleans,
// parsed documents); without, it comes back as the SQLite store gives it:
// booleans as 0/1, documents as their text.
json value_of(const PGresult* r, int row, int col, const std::vector<ColType>* types);
// Runs a command whose result has no rows; false and `error` when it fails.
bool run(PGconn* c, const char* sql, std::string* error = nullptr);

struct Conn {
  PGconn* pg = nullptr;
  std::unordered_map<std::string, std::string> prepared;  // service SQL -> statement name
  bool broken = false;
  ~Conn() {
    if (pg) PQfinish(pg);
  }
};

// Connections of one process, opened as needed up to `size`. Requests
// waiting for one are served first come, first served: a connection given
// back goes straight to the longest waiter, so none starves under load.
class Pool {
 public:
  Pool(std::string url, int size) : url_(std::move(url)), size_(std::max(1, size)) {}

  std::unique_ptr<Conn> take();
  void give(std::unique_ptr<Conn> c);
  const std::string& url() const { return url_; }

 private:
  struct Waiter {
    std::condition_variable cv;
    std::unique_ptr<Conn> conn;  // handed over
    bool may_open = false;       // or allowed to open one
  };
  std::unique_ptr<Conn> open_new();
  void pass_on_locked();  // a slot came free: the next waiter may open one

  std::string url_;
  int size_;
  std::mutex m_;
  std::vector<std::unique_ptr<Conn>> idle_;
  std::deque<Waiter*> waiters_;
  int open_ = 0;
};

}  // namespace qb::pg
