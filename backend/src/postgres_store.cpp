// The store on a PostgreSQL server, for deployments where several backend
// processes serve one database. Each process keeps a pool of connections;
// statements are prepared once per connection. Writers queue on one
// transaction-scoped advisory lock, so write transactions are exclusive among
// all processes, as they are in the SQLite store; readers each see one
// snapshot and never wait for writers.
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "http_util.h"
#include "store.h"
#include "util.h"

namespace qb {
namespace {

// Advisory lock keys: one for writers, one for migrations, and a namespace
// for the locks that say a process is alive (two-key locks never meet the
// one-key ones).
constexpr long long kWriterLock = 0x5175696c6c617279LL;
constexpr long long kMigrationLock = 0x5175696c6c617280LL;
constexpr int kHolderSpace = 0x5175696c;

// Every session reads and writes times in UTC and ISO form, whatever the
// server's defaults.
const char* const kSessionSetup =
    "SET TimeZone = 'UTC'; SET DateStyle = 'ISO, YMD'; SET client_encoding = 'UTF8'; SET extra_float_digits = 3; SET "
    "client_min_messages = warning;";

// libpq's own failure texts end with a newline.
std::string trimmed_error(const char* msg) { return trim(msg ? msg : ""); }

PGconn* connect(const std::string& url) {
  PGconn* c = PQconnectdb(url.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    std::string msg = trimmed_error(PQerrorMessage(c));
    PQfinish(c);
    throw StoreFault("cannot connect to the PostgreSQL database: " + msg);
  }
  PGresult* r = PQexec(c, kSessionSetup);
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  if (!ok) {
    std::string msg = trimmed_error(PQerrorMessage(c));
    PQfinish(c);
    throw StoreFault("cannot set up a PostgreSQL session: " + msg);
  }
  return c;
}

StoreFailure failure_of(const PGresult* r, PGconn* c) {
  StoreFailure f;
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  f.message = r ? trimmed_error(PQresultErrorMessage(r)) : trimmed_error(PQerrorMessage(c));
  if (f.message.empty()) f.message = trimmed_error(PQerrorMessage(c));
  std::string code = state ? state : "";
  if (code == "23505")
    f.kind = StoreFailure::Unique;
  else if (code == "23503")
    f.kind = StoreFailure::ForeignKey;
  else if (code == "23502")
    f.kind = StoreFailure::NotNull;
  else if (code == "23514")
    f.kind = StoreFailure::Check;
  else if (code.rfind("22", 0) == 0)
    f.kind = StoreFailure::BadValue;
  if (r) {
    if (const char* t = PQresultErrorField(r, PG_DIAG_TABLE_NAME)) f.table = t;
    if (const char* col = PQresultErrorField(r, PG_DIAG_COLUMN_NAME)) f.column = col;
  }
  return f;
}

// '?' placeholders as $1, $2, ... outside quoted text and identifiers.
std::string numbered(const std::string& sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  char quote = 0;
  for (char ch : sql) {
    if (quote) {
      if (ch == quote) quote = 0;
      out += ch;
    } else if (ch == '\'' || ch == '"') {
      quote = ch;
      out += ch;
    } else if (ch == '?') {
      out += '$' + std::to_string(++n);
    } else {
      out += ch;
    }
  }
  return out;
}

// "2026-12-15 11:38:49.12+00" as the service writes times:
// "2026-12-15T11:38:49.120Z". Anything else comes back as the server wrote it.
std::string iso_time(const char* v) {
  std::string s = v;
  if (s.size() < 22 || s[10] != ' ' || s.compare(s.size() - 3, 3, "+00") != 0) return s;
  std::string clock = s.substr(11, s.size() - 3 - 11);  // HH:MM:SS[.ffffff]
  std::string frac = "000";
  if (auto dot = clock.find('.'); dot != std::string::npos) {
    frac = (clock.substr(dot + 1) + "000").substr(0, 3);
    clock.resize(dot);
  }
  return s.substr(0, 10) + "T" + clock + "." + frac + "Z";
}

// Type identifiers of the built-in types the schema uses.
enum : Oid {
  kBool = 16,
  kBytea = 17,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kJson = 114,
  kFloat4 = 700,
  kFloat8 = 701,
  kTimestampTz = 1184,
  kNumeric = 1700,
  kJsonb = 3802
};

// A result value. With the caller's column types it takes them (booleans,
// parsed documents); without, it comes back as the SQLite store gives it:
// booleans as 0/1, documents as their text.
json value_of(const PGresult* r, int row, int col, const std::vector<ColType>* types) {
  if (PQgetisnull(r, row, col)) return nullptr;
  const char* v = PQgetvalue(r, row, col);
  Oid type = PQftype(r, col);
  const ColType* want =
      types && col < static_cast<int>(types->size()) ? &(*types)[static_cast<std::size_t>(col)] : nullptr;
  if (type == kBool) return want ? json(v[0] == 't') : json(v[0] == 't' ? 1 : 0);
  if ((type == kJson || type == kJsonb) && !(want && *want == ColType::Json))
    return std::string(v, static_cast<std::size_t>(PQgetlength(r, row, col)));
  switch (type) {
    case kInt2:
    case kInt4:
    case kInt8: return static_cast<int64_t>(std::strtoll(v, nullptr, 10));
    case kFloat4:
    case kFloat8:
    case kNumeric: return std::strtod(v, nullptr);
    case kJson:
    case kJsonb: {
      // Every document is checked on the way in; one stored before that
      // check must not take the reader down either.
      if (!json_depth_within(v)) return nullptr;
      auto parsed = json::parse(v, nullptr, false);
      return parsed.is_discarded() ? json(nullptr) : parsed;
    }
    case kTimestampTz: return iso_time(v);
    case kBytea: {
      std::size_t n = 0;
      unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &n);
      json out = json::binary(std::vector<uint8_t>(b, b + n));
      PQfreemem(b);
      return out;
    }
    default: return std::string(v, static_cast<std::size_t>(PQgetlength(r, row, col)));
  }
}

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

// Runs a command whose result has no rows; false and `error` when it fails.
bool run(PGconn* c, const char* sql, std::string* error = nullptr) {
  PGresult* r = PQexec(c, sql);
  auto status = PQresultStatus(r);
  bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (!ok && error) *error = failure_of(r, c).message;
  PQclear(r);
  return ok;
}

class PgTx final : public Tx {
 public:
  PgTx(Pool& pool, bool write) : pool_(pool), c_(pool.take()) {
    // A writer waits here for the writers of every process before its
    // first statement, so it sees everything committed before it.
    std::string begin = write ? "BEGIN ISOLATION LEVEL READ COMMITTED; SELECT pg_advisory_xact_lock(" +
                                    std::to_string(kWriterLock) + ")"
                              : "BEGIN ISOLATION LEVEL REPEATABLE READ";
    std::string error;
    if (!run(c_->pg, begin.c_str(), &error)) {
      c_->broken = true;
      pool_.give(std::move(c_));
      throw StoreFault("cannot begin a transaction: " + error);
    }
  }

  ~PgTx() override {
    if (!c_) return;
    if (PQtransactionStatus(c_->pg) != PQTRANS_IDLE && !run(c_->pg, "ROLLBACK")) c_->broken = true;
    pool_.give(std::move(c_));
  }

  Stored<std::vector<json>> try_query(const std::string& sql, const std::vector<json>& params,
                                      const std::vector<ColType>* types) override {
    auto r = execute(sql, params);
    if (auto* f = std::get_if<StoreFailure>(&r)) return *f;
    PGresult* res = std::get<PGresult*>(r);
    std::vector<json> rows;
    int n = PQntuples(res), cols = PQnfields(res);
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      json row = json::object();
      for (int k = 0; k < cols; ++k) row[PQfname(res, k)] = value_of(res, i, k, types);
      rows.push_back(std::move(row));
    }
    PQclear(res);
    return rows;
  }

  Stored<int64_t> try_exec(const std::string& sql, const std::vector<json>& params) override {
    auto r = execute(sql, params);
    if (auto* f = std::get_if<StoreFailure>(&r)) return *f;
    PGresult* res = std::get<PGresult*>(r);
    const char* n = PQcmdTuples(res);
    int64_t changed = n && *n ? std::strtoll(n, nullptr, 10) : 0;
    PQclear(res);
    return changed;
  }

  void notify(const std::string& channel, const std::string& payload) override {
    exec("SELECT pg_notify(?, ?)", {channel, payload});
  }

  void commit() override {
    PGresult* r = PQexec(c_->pg, "COMMIT");
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    std::string tag = ok ? PQcmdStatus(r) : "";
    std::string error = ok ? "" : failure_of(r, c_->pg).message;
    PQclear(r);
    if (!ok) {
      mark_if_lost();
      throw StoreFault("commit failed: " + error);
    }
    // COMMIT of a transaction a failed statement ended is answered as a
    // rollback: the caller must not take it for saved.
    if (tag == "ROLLBACK") throw StoreFault("the transaction was rolled back");
    pool_.give(std::move(c_));
  }

 private:
  std::variant<PGresult*, StoreFailure> execute(const std::string& sql, const std::vector<json>& params) {
    std::vector<std::string> text(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
      const json& p = params[i];
      if (p.is_null()) continue;
      if (p.is_string()) {
        text[i] = p.get<std::string>();
        // Text parameters end at a NUL byte, which PostgreSQL text cannot
        // hold: refuse it rather than store a shortened value.
        if (text[i].find('\0') != std::string::npos)
          return StoreFailure{StoreFailure::BadValue, "text values cannot contain the character U+0000", "", ""};
      } else if (p.is_boolean()) {
        text[i] = p.get<bool>() ? "true" : "false";
      } else if (p.is_binary()) {
        std::size_t n = 0;
        unsigned char* e = PQescapeByteaConn(c_->pg, p.get_binary().data(), p.get_binary().size(), &n);
        text[i] = e ? std::string(reinterpret_cast<char*>(e)) : std::string();
        PQfreemem(e);
      } else {
        text[i] = p.dump();
      }
      values[i] = text[i].c_str();
    }
    std::string name;
    if (auto it = c_->prepared.find(sql); it != c_->prepared.end()) {
      name = it->second;
    } else {
      name = "q" + std::to_string(c_->prepared.size() + 1);
      PGresult* prep = PQprepare(c_->pg, name.c_str(), numbered(sql).c_str(), 0, nullptr);
      if (PQresultStatus(prep) != PGRES_COMMAND_OK) {
        StoreFailure f = failure_of(prep, c_->pg);
        PQclear(prep);
        mark_if_lost();
        return f;
      }
      PQclear(prep);
      c_->prepared.emplace(sql, name);
    }
    PGresult* r =
        PQexecPrepared(c_->pg, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0);
    auto status = PQresultStatus(r);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      StoreFailure f = failure_of(r, c_->pg);
      PQclear(r);
      mark_if_lost();
      return f;
    }
    return r;
  }

  void mark_if_lost() {
    if (PQstatus(c_->pg) != CONNECTION_OK) c_->broken = true;
  }

  Pool& pool_;
  std::unique_ptr<Conn> c_;
};

// The two keys of a holder's lock, from its name.
std::pair<int, int> holder_keys(const std::string& holder) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char ch : holder) h = (h ^ ch) * 16777619u;
  return {kHolderSpace, static_cast<int>(h)};
}

class PgStore final : public Store {
 public:
  PgStore(const std::string& url, int pool_size) : pool_(url, pool_size) {}

  std::unique_ptr<Tx> begin(bool write) override { return std::make_unique<PgTx>(pool_, write); }

  Dialect dialect() const override { return Dialect::Postgres; }

  // A connection of its own per channel, kept listening; when it is lost
  // it comes back and the listener resyncs (messages in between are gone).
  void listen(const std::string& channel, std::function<void(const std::string&)> on_message,
              std::function<void()> on_resync) override {
    std::string url = pool_.url();
    std::thread([url, channel, on_message = std::move(on_message), on_resync = std::move(on_resync)] {
      bool first = true;
      for (;;) {
        PGconn* c = nullptr;
        try {
          c = connect(url);
        } catch (const std::exception& e) {
          log_line(std::string("store: listening on ") + channel + ": " + e.what());
          std::this_thread::sleep_for(std::chrono::seconds(1));
          continue;
        }
        char* quoted = PQescapeIdentifier(c, channel.c_str(), channel.size());
        std::string cmd = std::string("LISTEN ") + (quoted ? quoted : "\"\"");
        PQfreemem(quoted);
        if (!run(c, cmd.c_str())) {
          PQfinish(c);
          std::this_thread::sleep_for(std::chrono::seconds(1));
          continue;
        }
        if (!first && on_resync) on_resync();
        first = false;
        while (PQstatus(c) == CONNECTION_OK) {
          pollfd p{PQsocket(c), POLLIN, 0};
          if (::poll(&p, 1, 30'000) < 0) continue;
          if (!PQconsumeInput(c)) break;
          while (PGnotify* n = PQnotifies(c)) {
            on_message(n->extra ? n->extra : "");
            PQfreemem(n);
          }
        }
        PQfinish(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    }).detach();
  }

  // The holder's lock is held by a connection of its own for as long as the
  // process lives; the server frees it when the process (or its link) ends.
  std::string claim_holder() override {
    std::string name = new_uuid();
    auto [a, b] = holder_keys(name);
    PGconn* c = connect(pool_.url());
    std::string sql = "SELECT pg_advisory_lock(" + std::to_string(a) + ", " + std::to_string(b) + ")";
    std::string error;
    if (!run(c, sql.c_str(), &error)) {
      PQfinish(c);
      throw StoreFault("cannot take the process lock: " + error);
    }
    std::lock_guard<std::mutex> lock(m_);
    holders_.push_back(c);  // never closed: the lock lives with the process
    return name;
  }

  bool holder_gone(const std::string& holder) override {
    if (holder.empty()) return true;
    auto [a, b] = holder_keys(holder);
    auto c = pool_.take();
    std::string sql = "SELECT pg_try_advisory_lock(" + std::to_string(a) + ", " + std::to_string(b) + ") AS got";
    PGresult* r = PQexec(c->pg, sql.c_str());
    bool got = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && PQgetvalue(r, 0, 0)[0] == 't';
    PQclear(r);
    if (got) {
      sql = "SELECT pg_advisory_unlock(" + std::to_string(a) + ", " + std::to_string(b) + ")";
      if (!run(c->pg, sql.c_str())) c->broken = true;
    }
    pool_.give(std::move(c));
    return got;
  }

  void init(const std::vector<Migration>& migrations) {
    PGconn* c = connect(pool_.url());
    std::string error;
    auto fail = [&](const std::string& what) {
      run(c, "ROLLBACK");
      PQfinish(c);
      throw StoreFault(what + ": " + error);
    };
    // One process at a time applies what is missing; the others then find
    // it applied.
    std::string begin = "BEGIN; SELECT pg_advisory_xact_lock(" + std::to_string(kMigrationLock) + ")";
    if (!run(c, begin.c_str(), &error)) fail("cannot begin the migrations");
    if (!run(c, "CREATE TABLE IF NOT EXISTS schema_migrations (name TEXT PRIMARY KEY, applied_at TIMESTAMPTZ NOT NULL)",
             &error))
      fail("cannot create schema_migrations");
    for (const auto& m : migrations) {
      const char* values[] = {m.name.c_str()};
      PGresult* r =
          PQexecParams(c, "SELECT 1 FROM schema_migrations WHERE name = $1", 1, nullptr, values, nullptr, nullptr, 0);
      bool done = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
      bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
      if (!ok) error = failure_of(r, c).message;
      PQclear(r);
      if (!ok) fail("cannot read schema_migrations");
      if (done) continue;
      if (!run(c, m.sql.c_str(), &error)) fail("migration " + m.name + " failed");
      r = PQexecParams(c, "INSERT INTO schema_migrations (name, applied_at) VALUES ($1, now())", 1, nullptr, values,
                       nullptr, nullptr, 0);
      ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      if (!ok) error = failure_of(r, c).message;
      PQclear(r);
      if (!ok) fail("cannot record migration " + m.name);
    }
    if (!run(c, "COMMIT", &error)) fail("cannot commit the migrations");
    PQfinish(c);
  }

 private:
  Pool pool_;
  std::mutex m_;
  std::vector<PGconn*> holders_;
};

}  // namespace

std::unique_ptr<Store> open_postgres_store(const std::string& url, const std::vector<Migration>& migrations,
                                           int pool_size) {
  auto s = std::make_unique<PgStore>(url, pool_size);
  s->init(migrations);
  return s;
}

}  // namespace qb
