/*
 * Keeps an in-memory table of calls in progress, so that a client can poll how far a long call has
 * got. install wraps each call that carries a valid request id header in a CallScope. The scope
 * registers an Entry under the user and the id and binds it to the running thread. report_waiting
 * and report_received, called on that same thread, update the entry's snapshot, and the GET
 * function quillary-progress reads it with the same user and id. One mutex guards the table across
 * threads, and an entry is removed when its call ends.
 */
#include "progress.h"

#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "common.h"

namespace qf::progress {
namespace {

using Clock = std::chrono::steady_clock;

// `started` is set when the scope creates the entry, so elapsed time counts from the call's
// registration.
struct Entry {
  Snapshot snapshot;
  Clock::time_point started = Clock::now();
};

std::mutex g_mutex;
// Request ids cannot contain a newline, so the last newline splits a key unambiguously.
std::map<std::string, std::shared_ptr<Entry>> g_calls;  // by user + '\n' + request id
// Reports made on a thread other than the one that opened the scope change nothing.
thread_local std::shared_ptr<Entry> t_call;

std::string key_of(const std::string& user, const std::string& id) { return user + '\n' + id; }

}  // namespace

bool valid_request_id(const std::string& id) {
  // Ids are 8 to 64 characters long and use only letters, digits, '-' and '_'.
  if (id.size() < 8 || id.size() > 64) return false;
  for (unsigned char c : id)
    if (!std::isalnum(c) && c != '-' && c != '_') return false;
  return true;
}

CallScope::CallScope(const std::string& user, const std::string& request_id) : key_(key_of(user, request_id)) {
  auto entry = std::make_shared<Entry>();
  std::lock_guard lock(g_mutex);
  // A second call reusing a live id of the same user does not own the entry: its reports are
  // ignored and its destructor leaves the first call's entry in place.
  owner_ = g_calls.emplace(key_, entry).second;
  if (owner_) t_call = entry;
}

CallScope::~CallScope() {
  if (!owner_) return;
  std::lock_guard lock(g_mutex);
  // After the call ends, a poll for its id answers 404.
  g_calls.erase(key_);
  t_call.reset();
}

void report_waiting(int attempt) {
  if (!t_call) return;
  std::lock_guard lock(g_mutex);
  Snapshot& s = t_call->snapshot;
  // Starting over clears the counters from a previous attempt.
  s = Snapshot{};
  s.stage = "waiting";
  s.attempt = attempt;
}

void report_received(int64_t chars, int64_t chunks, int items_done, int items_total) {
  if (!t_call) return;
  std::lock_guard lock(g_mutex);
  Snapshot& s = t_call->snapshot;
  s.stage = "receiving";
  s.received_chars = chars;
  s.received_chunks = chunks;
  s.items_done = items_done;
  s.items_total = items_total;
}

bool read(const std::string& user, const std::string& request_id, Snapshot& out) {
  std::lock_guard lock(g_mutex);
  auto it = g_calls.find(key_of(user, request_id));
  if (it == g_calls.end()) return false;
  out = it->second->snapshot;
  // Elapsed time is computed when the snapshot is read, not stored.
  out.elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - it->second->started).count();
  return true;
}

void install(qb::FunctionRegistry& r) {
  r.around_calls([](const qb::FunctionCall& call, const std::function<void()>& next) {
    std::string id = call.req.get_header_value(kHeader);
    // Calls with no caller or no valid id run without being tracked.
    if (!call.caller || !valid_request_id(id)) return next();
    CallScope scope(call.caller->user_id, id);
    next();
  });
  r.add("quillary-progress", [](const qb::FunctionCall& call, httplib::Response& res) {
    if (call.req.method != "GET") return reply_error(res, {405, "METHOD_NOT_ALLOWED"});
    // sub_path starts with "/", so "/abc12345" gives "abc12345".
    std::string id = call.sub_path.empty() ? "" : call.sub_path.substr(1);
    if (!valid_request_id(id)) return reply_error(res, {400, "INVALID_REQUEST_ID"});
    // no-store makes every poll reach the server instead of a cached answer.
    res.set_header("Cache-Control", "no-store");
    Snapshot s;
    if (!read(call.caller->user_id, id, s)) return reply_error(res, {404, "CALL_NOT_FOUND"});
    reply_ok(res, {{"stage", s.stage},
                   {"received_chars", s.received_chars},
                   {"received_chunks", s.received_chunks},
                   {"items_done", s.items_done},
                   {"items_total", s.items_total},
                   {"attempt", s.attempt},
                   {"elapsed_ms", s.elapsed_ms}});
  });
}

}  // namespace qf::progress
