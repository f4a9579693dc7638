// The store on a PostgreSQL server, for deployments where several backend
// processes serve one database. Each process keeps a pool of connections;
// statements are prepared once per connection. Writers queue on one
// transaction-scoped advisory lock, so write transactions are exclusive among
// all processes, as they are in the SQLite store; readers each see one
// snapshot and never wait for writers.
#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "http_util.h"
#include "postgres_connection.h"
#include "store.h"
#include "util.h"

namespace qb {
namespace {

using pg::Conn;
using pg::connect;
using pg::failure_of;
using pg::numbered;
using pg::Pool;
using pg::run;
using pg::value_of;

// Advisory lock keys: one for writers, one for migrations, and a namespace
// for the locks that say a process is alive (two-key locks never meet the
// one-key ones).
constexpr long long kWriterLock = 0x5175696c6c617279LL;
constexpr long long kMigrationLock = 0x5175696c6c617280LL;
constexpr int kHolderSpace = 0x5175696c;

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
    // The lock lives with the process: its connection is never closed, and
    // when the link to the server is lost it is taken again (reservations
    // made meanwhile may be refunded by others; a later spend charges them
    // again).
    std::thread([url = pool_.url(), sql, c]() mutable {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        if (c && run(c, "SELECT 1")) continue;
        if (c) PQfinish(c);
        c = nullptr;
        try {
          c = connect(url);
          if (!run(c, sql.c_str())) {
            PQfinish(c);
            c = nullptr;
          }
        } catch (const std::exception& e) {
          log_line(std::string("store: the process lock is lost until the database answers again: ") + e.what());
        }
      }
    }).detach();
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
};

}  // namespace

std::unique_ptr<Store> open_postgres_store(const std::string& url, const std::vector<Migration>& migrations,
                                           int pool_size) {
  auto s = std::make_unique<PgStore>(url, pool_size);
  s->init(migrations);
  return s;
}

}  // namespace qb
