// Connections to the PostgreSQL server: session set-up, a pool per process,
// '?' placeholders as $n, refusals as StoreFailure values, result values as
// the SQLite store gives them.
#pragma once
#include <libpq-fe.h>

#include <algorithm>
#include <condition_variable>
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

class Pool {
 public:
  Pool(std::string url, int size) : url_(std::move(url)), size_(std::max(1, size)) {}

  std::unique_ptr<Conn> take() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return !idle_.empty() || open_ < size_; });
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
    ++open_;
    lock.unlock();
    try {
      auto c = std::make_unique<Conn>();
      c->pg = connect(url_);
      return c;
    } catch (...) {
      std::lock_guard<std::mutex> again(m_);
      --open_;
      cv_.notify_one();
      throw;
    }
  }

  void give(std::unique_ptr<Conn> c) {
    std::lock_guard<std::mutex> lock(m_);
    if (c->broken || PQstatus(c->pg) != CONNECTION_OK || PQtransactionStatus(c->pg) != PQTRANS_IDLE) {
      --open_;  // a new one replaces it when needed
    } else {
      idle_.push_back(std::move(c));
    }
    cv_.notify_one();
  }

  const std::string& url() const { return url_; }

 private:
  std::string url_;
  int size_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Conn>> idle_;
  int open_ = 0;
};

}  // namespace qb::pg
