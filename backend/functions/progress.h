// Progress of a running function call, for the client's busy label. The
// client names its call with a request id (header X-Quillary-Request-Id);
// while the call runs, its owner can read how far it got at
// GET /functions/v1/quillary-progress/<request id>. Another user's id, an
// unknown id and a call that has ended are answered alike: 404.
//
// The call's handler thread carries the entry, so an engine reports without
// knowing about requests: report_*() outside a tracked call does nothing.
#pragma once
#include <cstdint>
#include <string>

#include "functions.h"

namespace qf::progress {

inline constexpr const char* kHeader = "X-Quillary-Request-Id";

struct Snapshot {
  std::string stage = "working";  // working, waiting (the model has the request), receiving
  int64_t received_chars = 0;     // of the model's answer so far
  int64_t received_chunks = 0;    // streamed pieces, about one token each
  int items_done = 0;             // list answers: items complete so far ...
  int items_total = 0;            // ... of this many; 0 when the answer is not a list
  int attempt = 1;                // 2 when the model call was sent again
  int64_t elapsed_ms = 0;
};

// A request id the client may choose: 8 to 64 letters, digits, '-' or '_'.
bool valid_request_id(const std::string& id);

// While it lives, the calling thread's reports go to (user, id). A second
// call under a live (user, id) is not tracked.
class CallScope {
 public:
  CallScope(const std::string& user, const std::string& request_id);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  std::string key_;
  bool owner_ = false;
};

// The engine's side, on the thread running the call.
void report_waiting(int attempt);
void report_received(int64_t chars, int64_t chunks, int items_done, int items_total);

// The owner's view of a running call, if any.
bool read(const std::string& user, const std::string& request_id, Snapshot& out);

// GET quillary-progress/<id>, and the tracking of every call that names a
// request id.
void install(qb::FunctionRegistry& r);

}  // namespace qf::progress
