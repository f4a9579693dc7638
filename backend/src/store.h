// The store behind every handler. The protocol code speaks to this interface
// only; SQL text uses '?' placeholders, double-quoted identifiers and
// TRUE/FALSE for booleans, which both SQLite and PostgreSQL read ($n
// numbering is the PostgreSQL store's own business).
#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "schema.h"

namespace qb {

using json = nlohmann::ordered_json;

// Why a statement was refused. Constraint violations and values the column
// cannot hold are expected answers to what a client sent, so they come back
// as values; the protocol layer turns them into statuses.
struct StoreFailure {
  enum Kind { Unique, ForeignKey, NotNull, Check, BadValue, Other };
  Kind kind = Other;
  std::string message;
  std::string table;   // best effort, may be empty
  std::string column;  // best effort, may be empty
};

template <class T>
using Stored = std::variant<T, StoreFailure>;

// A statement the service wrote itself failed: a fault in the service or in
// the database, not an answer to a request. Thrown; a request that meets it
// is answered 500 where it is caught.
struct StoreFault : std::runtime_error {
  explicit StoreFault(const StoreFailure& f) : std::runtime_error(f.message) {}
  explicit StoreFault(const std::string& msg) : std::runtime_error(msg) {}
};

class Tx {
 public:
  virtual ~Tx() = default;  // rolls back unless committed
  // Runs a statement and returns its rows as JSON objects, or why it was
  // refused. When `types` is given it describes the result columns in order
  // (booleans, JSON documents); otherwise values come back as stored.
  virtual Stored<std::vector<json>> try_query(const std::string& sql, const std::vector<json>& params,
                                              const std::vector<ColType>* types = nullptr) = 0;
  // Runs a statement and returns the number of changed rows, or why not.
  virtual Stored<int64_t> try_exec(const std::string& sql, const std::vector<json>& params = {}) = 0;

  // The same for statements that cannot be refused but by a fault.
  std::vector<json> query(const std::string& sql, const std::vector<json>& params,
                          const std::vector<ColType>* types = nullptr) {
    return or_fault(try_query(sql, params, types));
  }
  int64_t exec(const std::string& sql, const std::vector<json>& params = {}) { return or_fault(try_exec(sql, params)); }

  // Like query(), but appends the rows as the JSON array text that dumping
  // them would give (invalid UTF-8 replaced) and returns how many there were.
  // Lists are answered this way without building a document per row.
  virtual std::size_t query_text(const std::string& sql, const std::vector<json>& params,
                                 const std::vector<ColType>* types, std::string& out) {
    std::vector<json> rows = query(sql, params, types);
    json arr(json::value_t::array);
    for (auto& r : rows) arr.push_back(std::move(r));
    out += arr.dump(-1, ' ', false, json::error_handler_t::replace);
    return rows.size();
  }
  // Tells every process serving this database (this one included) `payload`
  // on `channel`, once the transaction commits; nothing if it rolls back.
  virtual void notify(const std::string& channel, const std::string& payload) = 0;
  virtual void commit() = 0;

 private:
  template <class T>
  static T or_fault(Stored<T>&& r) {
    if (auto* f = std::get_if<StoreFailure>(&r)) throw StoreFault(*f);
    return std::move(std::get<T>(r));
  }
};

class Store {
 public:
  virtual ~Store() = default;
  // A read transaction sees one snapshot; a write transaction is exclusive
  // among writers (they queue, they never fail for being concurrent).
  virtual std::unique_ptr<Tx> begin(bool write) = 0;
  // The SQL flavour of the statements this store runs.
  virtual Dialect dialect() const = 0;

  // Messages from Tx::notify, from any process on this database. `on_resync`
  // runs when messages may have been missed (the link to the database was
  // lost and is back): whoever keeps state from them reloads it.
  virtual void listen(const std::string& channel, std::function<void(const std::string&)> on_message,
                      std::function<void()> on_resync) = 0;

  // A name for this process that outlives nothing: once the process is gone,
  // holder_gone() says so to any other process on the same database.
  virtual std::string claim_holder() = 0;
  virtual bool holder_gone(const std::string& holder) = 0;
  // Forgets what gone holders left behind (lock files); the caller has
  // settled what they held.
  virtual void forget_gone_holders() {}

  // Runs `fn` in a transaction and commits when it returns normally.
  template <typename F>
  auto write(F&& fn) {
    auto tx = begin(true);
    if constexpr (std::is_void_v<decltype(fn(*tx))>) {
      fn(*tx);
      tx->commit();
    } else {
      auto r = fn(*tx);
      tx->commit();
      return r;
    }
  }
  template <typename F>
  auto read(F&& fn) {
    auto tx = begin(false);
    return fn(*tx);
  }
};

// Opens (creating when absent) the SQLite database at `path` and applies the
// migrations not yet applied. Holders are lock files beside it.
std::unique_ptr<Store> open_sqlite_store(const std::string& path, const std::vector<Migration>& migrations);

// Connects to the PostgreSQL database at `url` (a postgresql:// address or
// key=value connection string) with up to `pool_size` connections, and
// applies the migrations not yet applied (one process at a time).
std::unique_ptr<Store> open_postgres_store(const std::string& url, const std::vector<Migration>& migrations,
                                           int pool_size);

}  // namespace qb
