// New versions of a project's script. The client's save procedure and the
// server functions that write a screenplay both come here, so numbering and
// the one-current-version rule live in one place.
#pragma once
#include <string>

#include "store.h"

namespace qb {

struct ScriptVersion {
  std::string user_id;
  std::string project_id;
  std::string script_type = "screenplay";
  std::string language = "ru";
  json title = nullptr;  // text or null
  json logline = nullptr;
  json synopsis = nullptr;
  std::string content;
};

// Adds the next version of the project's script of that type (1 for the
// first) and makes it the current one in place of the previous. Returns the
// new row with every column of `scripts`. The caller has checked that the
// project is the user's; the composite reference refuses it otherwise (a
// StoreFailure), as the language check refuses an unknown language.
Stored<json> add_script_version(Tx& tx, const ScriptVersion& v);

}  // namespace qb
