// Connections to the PostgreSQL server and what crosses them: session set-up,
// the pool, placeholders, refusals and result values.
#include "postgres_connection.h"

#include <cstdlib>
#include <cstring>

#include "util.h"

namespace qb::pg {
namespace {

// Every session reads and writes times in UTC and ISO form, whatever the
// server's defaults.
const char* const kSessionSetup =
    "SET TimeZone = 'UTC'; SET DateStyle = 'ISO, YMD'; SET client_encoding = 'UTF8'; SET extra_float_digits = 3; SET "
    "client_min_messages = warning;";

// libpq's own failure texts end with a newline.
std::string trimmed_error(const char* msg) { return trim(msg ? msg : ""); }

}  // namespace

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

namespace {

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

}  // namespace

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
    case kFloat8: return std::strtod(v, nullptr);
    case kNumeric:  // SUM of integers is numeric here; SQLite gives an integer
      if (!std::strpbrk(v, ".eEN")) return static_cast<int64_t>(std::strtoll(v, nullptr, 10));
      return std::strtod(v, nullptr);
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

// Runs a command whose result has no rows; false and `error` when it fails.
bool run(PGconn* c, const char* sql, std::string* error) {
  PGresult* r = PQexec(c, sql);
  auto status = PQresultStatus(r);
  bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (!ok && error) *error = failure_of(r, c).message;
  PQclear(r);
  return ok;
}

std::unique_ptr<Conn> Pool::take() {
  std::unique_lock<std::mutex> lock(m_);
  if (waiters_.empty() && !idle_.empty()) {
    auto c = std::move(idle_.back());
    idle_.pop_back();
    return c;
  }
  if (waiters_.empty() && open_ < size_) {
    ++open_;
    lock.unlock();
    return open_new();
  }
  Waiter w;
  waiters_.push_back(&w);
  w.cv.wait(lock, [&] { return w.conn || w.may_open; });
  if (w.conn) return std::move(w.conn);
  lock.unlock();
  return open_new();  // its slot was counted when it was granted
}

std::unique_ptr<Conn> Pool::open_new() {
  try {
    auto c = std::make_unique<Conn>();
    c->pg = connect(url_);
    return c;
  } catch (...) {
    std::lock_guard<std::mutex> lock(m_);
    --open_;
    pass_on_locked();
    throw;
  }
}

void Pool::pass_on_locked() {
  if (waiters_.empty() || open_ >= size_) return;
  Waiter* w = waiters_.front();
  waiters_.pop_front();
  ++open_;
  w->may_open = true;
  w->cv.notify_one();
}

void Pool::give(std::unique_ptr<Conn> c) {
  std::lock_guard<std::mutex> lock(m_);
  if (c->broken || PQstatus(c->pg) != CONNECTION_OK || PQtransactionStatus(c->pg) != PQTRANS_IDLE) {
    --open_;  // a new one replaces it
    c.reset();
    pass_on_locked();
    return;
  }
  if (!waiters_.empty()) {
    Waiter* w = waiters_.front();
    waiters_.pop_front();
    w->conn = std::move(c);
    w->cv.notify_one();
    return;
  }
  idle_.push_back(std::move(c));
}

}  // namespace qb::pg
