// The store behind every handler. The protocol code speaks to this interface
// only; SQL text uses '?' placeholders and double-quoted identifiers, which a
// PostgreSQL implementation can take over ($n numbering is its own business).
#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "schema.h"

namespace qb {

using json = nlohmann::ordered_json;

// A failed statement, classified so the protocol layer can answer with the
// right status and code.
struct StoreError : std::runtime_error {
  enum Kind { Unique, ForeignKey, NotNull, Check, Other };
  Kind kind;
  std::string table;   // best effort, may be empty
  std::string column;  // best effort, may be empty
  StoreError(Kind k, const std::string& msg, std::string t = {}, std::string c = {})
      : std::runtime_error(msg), kind(k), table(std::move(t)), column(std::move(c)) {}
};

class Tx {
 public:
  virtual ~Tx() = default;  // rolls back unless committed
  // Runs a statement and returns its rows as JSON objects. When `types` is
  // given it describes the result columns in order (booleans, JSON
  // documents); otherwise values come back as stored.
  virtual std::vector<json> query(const std::string& sql, const std::vector<json>& params,
                                  const std::vector<ColType>* types = nullptr) = 0;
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
  // Runs a statement and returns the number of changed rows.
  virtual int64_t exec(const std::string& sql, const std::vector<json>& params = {}) = 0;
  virtual void commit() = 0;
};

class Store {
 public:
  virtual ~Store() = default;
  // A read transaction sees one snapshot; a write transaction is exclusive
  // among writers (they queue, they never fail for being concurrent).
  virtual std::unique_ptr<Tx> begin(bool write) = 0;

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
// migrations not yet applied.
std::unique_ptr<Store> open_sqlite_store(const std::string& path, const std::vector<Migration>& migrations);

}  // namespace qb
