#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "store.h"
#include "util.h"

namespace qb {
namespace {

class SqliteStore;

// One connection per thread and store, each with its statement cache.
struct Conn {
  sqlite3* db = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache;
  ~Conn() {
    for (auto& [_, st] : cache) sqlite3_finalize(st);
    if (db) sqlite3_close_v2(db);
  }
};

StoreFailure failure_of(sqlite3* db, int rc) {
  StoreFailure f;
  f.message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  int ext = db ? sqlite3_extended_errcode(db) : rc;
  switch (ext) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: f.kind = StoreFailure::Unique; break;
    case SQLITE_CONSTRAINT_FOREIGNKEY: f.kind = StoreFailure::ForeignKey; break;
    case SQLITE_CONSTRAINT_NOTNULL: f.kind = StoreFailure::NotNull; break;
    case SQLITE_CONSTRAINT_CHECK: f.kind = StoreFailure::Check; break;
    default: break;
  }
  // "NOT NULL constraint failed: projects.title" -> table, column
  auto colon = f.message.find(": ");
  if (colon != std::string::npos) {
    std::string what = f.message.substr(colon + 2);
    auto dot = what.find('.');
    auto comma = what.find(',');
    if (dot != std::string::npos && (comma == std::string::npos || dot < comma)) {
      f.table = what.substr(0, dot);
      f.column = what.substr(dot + 1, comma == std::string::npos ? std::string::npos : comma - dot - 1);
    }
  }
  return f;
}

class SqliteTx final : public Tx {
 public:
  SqliteTx(SqliteStore& store, Conn& c, std::unique_lock<std::mutex> writer_lock, bool write)
      : store_(store), c_(c), lock_(std::move(writer_lock)) {
    exec(write ? "BEGIN IMMEDIATE" : "BEGIN", {});
    open_ = true;
  }
  ~SqliteTx() override {
    // The transaction is gone either way.
    if (open_) (void)try_exec("ROLLBACK", {});
  }

  Stored<std::vector<json>> try_query(const std::string& sql, const std::vector<json>& params,
                                      const std::vector<ColType>* types) override {
    StoreFailure failure;
    sqlite3_stmt* st = prepare(sql, params, failure);
    if (!st) return failure;
    std::vector<json> rows;
    int n = sqlite3_column_count(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      json row = json::object();
      for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(st, i);
        row[name] = value(st, i, col_type(types, i));
      }
      rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) failure = failure_of(c_.db, rc);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return failure;
    return rows;
  }

  std::size_t query_text(const std::string& sql, const std::vector<json>& params, const std::vector<ColType>* types,
                         std::string& out) override {
    StoreFailure failure;
    sqlite3_stmt* st = prepare(sql, params, failure);
    if (!st) throw StoreFault(failure);
    int n = sqlite3_column_count(st);
    // Keys, each written once; a repeated name would make a row keep one
    // entry, which the document path handles.
    std::vector<std::string> names, keys;
    keys.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      std::string name = sqlite3_column_name(st, i);
      if (std::find(names.begin(), names.end(), name) != names.end()) {
        sqlite3_reset(st);
        return Tx::query_text(sql, params, types, out);
      }
      names.push_back(name);
      std::string k;
      append_string(k, name.data(), name.size());
      k += ':';
      keys.push_back(std::move(k));
    }
    std::size_t count = 0;
    out += '[';
    while (next_row(st)) {
      out += count++ ? ",{" : "{";
      for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        out += keys[static_cast<std::size_t>(i)];
        append_value(out, st, i, col_type(types, i));
      }
      out += '}';
    }
    out += ']';
    sqlite3_reset(st);
    return count;
  }

  Stored<int64_t> try_exec(const std::string& sql, const std::vector<json>& params) override {
    StoreFailure failure;
    sqlite3_stmt* st = prepare(sql, params, failure);
    if (!st) return failure;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) failure = failure_of(c_.db, rc);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return failure;
    return static_cast<int64_t>(sqlite3_changes(c_.db));
  }

  void notify(const std::string& channel, const std::string& payload) override {
    notes_.emplace_back(channel, payload);
  }

  void commit() override;

 private:
  // Steps to the next row: true on a row, false when done; on an error the
  // statement is reset and the error thrown (lists are only read).
  bool next_row(sqlite3_stmt* st) {
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    StoreFailure f = failure_of(c_.db, rc);
    sqlite3_reset(st);
    throw StoreFault(f);
  }

  // The declared type of result column i; Text past the end of the list,
  // none when the caller gave no types.
  static const ColType* col_type(const std::vector<ColType>* types, int i) {
    static const ColType text = ColType::Text;
    if (!types) return nullptr;
    return i < static_cast<int>(types->size()) ? &(*types)[static_cast<std::size_t>(i)] : &text;
  }

  // The cached statement with `params` bound; nullptr and `failure` when it
  // cannot be.
  sqlite3_stmt* prepare(const std::string& sql, const std::vector<json>& params, StoreFailure& failure) {
    sqlite3_stmt* st = nullptr;
    auto it = c_.cache.find(sql);
    if (it != c_.cache.end()) {
      st = it->second;
    } else {
      int rc =
          sqlite3_prepare_v3(c_.db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
      if (rc != SQLITE_OK) {
        failure = failure_of(c_.db, rc);
        return nullptr;
      }
      if (c_.cache.size() > 512) {  // bounded: generated statements vary with the query
        for (auto& [_, s] : c_.cache) sqlite3_finalize(s);
        c_.cache.clear();
      }
      c_.cache.emplace(sql, st);
    }
    sqlite3_clear_bindings(st);
    for (std::size_t i = 0; i < params.size(); ++i) {
      const json& p = params[i];
      int idx = static_cast<int>(i + 1);
      int rc = SQLITE_OK;
      if (p.is_null())
        rc = sqlite3_bind_null(st, idx);
      else if (p.is_boolean())
        rc = sqlite3_bind_int(st, idx, p.get<bool>() ? 1 : 0);
      else if (p.is_number_integer())
        rc = sqlite3_bind_int64(st, idx, p.get<int64_t>());
      else if (p.is_number_unsigned())
        rc = sqlite3_bind_int64(st, idx, static_cast<int64_t>(p.get<uint64_t>()));
      else if (p.is_number_float())
        rc = sqlite3_bind_double(st, idx, p.get<double>());
      else if (p.is_string()) {
        const auto& s = p.get_ref<const std::string&>();
        rc = sqlite3_bind_text(st, idx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      } else if (p.is_binary()) {
        const auto& b = p.get_binary();
        rc = sqlite3_bind_blob(st, idx, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
      } else {
        std::string s = p.dump();
        rc = sqlite3_bind_text(st, idx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      }
      if (rc != SQLITE_OK) {
        failure = failure_of(c_.db, rc);
        return nullptr;
      }
    }
    return st;
  }

  // A JSON string as the document dump writes it. Text with bytes beyond
  // ASCII goes through the document serializer, which also replaces invalid
  // UTF-8.
  static void append_string(std::string& out, const char* p, std::size_t n) {
    const std::size_t start = out.size();
    out += '"';
    std::size_t run = 0;  // start of the bytes not yet written
    for (std::size_t i = 0; i < n; ++i) {
      auto c = static_cast<unsigned char>(p[i]);
      if (c >= 0x80) {
        out.resize(start);
        out += json(std::string(p, n)).dump(-1, ' ', false, json::error_handler_t::replace);
        return;
      }
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      out.append(p + run, i - run);
      run = i + 1;
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: {
          static const char* hx = "0123456789abcdef";
          const char esc[] = {'\\', 'u', '0', '0', hx[c >> 4], hx[c & 15]};
          out.append(esc, sizeof esc);
        }
      }
    }
    out.append(p + run, n - run);
    out += '"';
  }

  // The text value() would dump to, written directly for the common kinds.
  static void append_value(std::string& out, sqlite3_stmt* st, int i, const ColType* t) {
    int kind = sqlite3_column_type(st, i);
    if (kind == SQLITE_NULL) {
      out += "null";
    } else if (t && *t == ColType::Bool) {
      out += sqlite3_column_int64(st, i) != 0 ? "true" : "false";
    } else if (kind == SQLITE_INTEGER && !(t && (*t == ColType::Json || *t == ColType::Real))) {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(sqlite3_column_int64(st, i)));
      out.append(buf, r.ptr);
    } else if (kind == SQLITE_TEXT && !(t && (*t == ColType::Json || *t == ColType::Real))) {
      const char* txt = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      append_string(out, txt ? txt : "", txt ? static_cast<std::size_t>(sqlite3_column_bytes(st, i)) : 0);
    } else {
      out += value(st, i, t).dump(-1, ' ', false, json::error_handler_t::replace);
    }
  }

  static json value(sqlite3_stmt* st, int i, const ColType* t) {
    int kind = sqlite3_column_type(st, i);
    if (kind == SQLITE_NULL) return nullptr;
    if (t && *t == ColType::Bool) return sqlite3_column_int64(st, i) != 0;
    if (t && *t == ColType::Json) {
      const char* txt = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      // Every JSON document is checked on the way in; one stored before
      // that check must not take the reader down either.
      if (txt && !json_depth_within(txt)) return nullptr;
      auto parsed = json::parse(txt ? txt : "null", nullptr, false);
      return parsed.is_discarded() ? json(nullptr) : parsed;
    }
    if (t && *t == ColType::Real) return sqlite3_column_double(st, i);
    switch (kind) {
      case SQLITE_INTEGER: return sqlite3_column_int64(st, i);
      case SQLITE_FLOAT: return sqlite3_column_double(st, i);
      case SQLITE_BLOB: {
        auto p = static_cast<const uint8_t*>(sqlite3_column_blob(st, i));
        return json::binary(std::vector<uint8_t>(p, p + sqlite3_column_bytes(st, i)));
      }
      default: {
        const char* txt = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return std::string(txt ? txt : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
      }
    }
  }

  SqliteStore& store_;
  Conn& c_;
  std::unique_lock<std::mutex> lock_;
  bool open_ = false;
  std::vector<std::pair<std::string, std::string>> notes_;
};

std::atomic<uint64_t> next_store_id{1};

// Readers in WAL mode meet brief lock contention among themselves; the
// built-in busy timeout answers it with sleeps of up to 100 ms. Retry at once
// a few times, then in short naps, for up to about 30 s.
int retry_when_busy(void*, int count) {
  if (count < 20) {
    std::this_thread::yield();
    return 1;
  }
  if (count > 20 + 150000) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  return 1;
}

class SqliteStore final : public Store {
 public:
  explicit SqliteStore(std::string path) : path_(std::move(path)), id_(next_store_id++) {
    auto slash = path_.rfind('/');
    holders_dir_ = (slash == std::string::npos ? std::string(".") : path_.substr(0, slash)) + "/holders";
  }

  std::unique_ptr<Tx> begin(bool write) override {
    Conn& c = conn();
    std::unique_lock<std::mutex> lock;
    // Writers of this process queue here; BEGIN IMMEDIATE plus the busy
    // timeout covers other processes (the admin commands).
    if (write) lock = std::unique_lock<std::mutex>(writer_);
    return std::make_unique<SqliteTx>(*this, c, std::move(lock), write);
  }

  Dialect dialect() const override { return Dialect::Sqlite; }

  // One process serves a SQLite database (the admin commands only write), so
  // the messages of this process are all there are.
  void listen(const std::string& channel, std::function<void(const std::string&)> on_message,
              std::function<void()>) override {
    std::lock_guard<std::mutex> lock(listeners_mutex_);
    listeners_.emplace_back(channel, std::move(on_message));
  }

  void deliver(const std::vector<std::pair<std::string, std::string>>& notes) {
    std::lock_guard<std::mutex> lock(listeners_mutex_);
    for (const auto& [channel, payload] : notes)
      for (const auto& [c, fn] : listeners_)
        if (c == channel) fn(payload);
  }

  // A holder is a lock file beside the database, locked for as long as its
  // process lives.
  std::string claim_holder() override {
    ::mkdir(holders_dir_.c_str(), 0700);
    std::string name = new_uuid();
    int fd = ::open(lock_file(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
      throw std::runtime_error("cannot create the process lock in " + holders_dir_);
    // The descriptor stays open, and the lock held, until the process ends
    // (another descriptor of this same process finds it locked too).
    return name;
  }

  bool holder_gone(const std::string& holder) override {
    if (holder.empty() || holder.find('/') != std::string::npos) return true;
    int fd = ::open(lock_file(holder).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return true;
    bool gone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return gone;
  }

  // Lock files of processes that are gone.
  void forget_gone_holders() override {
    if (DIR* d = ::opendir(holders_dir_.c_str())) {
      while (dirent* e = ::readdir(d)) {
        std::string f = e->d_name;
        if (f.size() <= 5 || f.compare(f.size() - 5, 5, ".lock") != 0) continue;
        std::string name = f.substr(0, f.size() - 5);
        if (holder_gone(name)) ::unlink(lock_file(name).c_str());
      }
      ::closedir(d);
    }
  }

  void init(const std::vector<Migration>& migrations) {
    Conn& c = conn();
    {
      std::unique_lock<std::mutex> lock(writer_);
      SqliteTx tx(*this, c, std::move(lock), true);
      Tx& t = tx;
      t.exec("CREATE TABLE IF NOT EXISTS schema_migrations (name TEXT PRIMARY KEY, applied_at TEXT NOT NULL)");
      for (const auto& m : migrations) {
        if (!t.query("SELECT 1 FROM schema_migrations WHERE name = ?", {m.name}).empty()) continue;
        char* err = nullptr;
        int rc = sqlite3_exec(c.db, m.sql.c_str(), nullptr, nullptr, &err);
        std::string msg = err ? err : "";
        if (err) sqlite3_free(err);
        if (rc != SQLITE_OK) throw std::runtime_error("migration " + m.name + " failed: " + msg);
        t.exec("INSERT INTO schema_migrations (name, applied_at) VALUES (?, datetime('now'))", {m.name});
      }
      tx.commit();
    }
  }

 private:
  Conn& conn() {
    thread_local std::unordered_map<uint64_t, std::unique_ptr<Conn>> conns;
    auto& slot = conns[id_];
    if (!slot) {
      auto c = std::make_unique<Conn>();
      int rc = sqlite3_open_v2(path_.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                               nullptr);
      if (rc != SQLITE_OK) {
        std::string msg = c->db ? sqlite3_errmsg(c->db) : sqlite3_errstr(rc);
        throw std::runtime_error("cannot open database " + path_ + ": " + msg);
      }
      sqlite3_busy_handler(c->db, &retry_when_busy, nullptr);
      sqlite3_exec(c->db,
                   "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; "
                   "PRAGMA cache_size=-2000; PRAGMA temp_store=MEMORY;",
                   nullptr, nullptr, nullptr);
      slot = std::move(c);
    }
    return *slot;
  }

  std::string lock_file(const std::string& holder) const { return holders_dir_ + "/" + holder + ".lock"; }

  std::string path_;
  uint64_t id_;
  std::mutex writer_;
  std::string holders_dir_;
  std::mutex listeners_mutex_;
  std::vector<std::pair<std::string, std::function<void(const std::string&)>>> listeners_;
};

void SqliteTx::commit() {
  exec("COMMIT", {});
  open_ = false;
  if (lock_.owns_lock()) lock_.unlock();
  if (!notes_.empty()) store_.deliver(notes_);
}

}  // namespace

std::unique_ptr<Store> open_sqlite_store(const std::string& path, const std::vector<Migration>& migrations) {
  // Memory statistics take a process-wide lock on every allocation; many
  // threads reading at once would queue on it.
  static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)configured;
  auto s = std::make_unique<SqliteStore>(path);
  s->init(migrations);
  return s;
}

}  // namespace qb
