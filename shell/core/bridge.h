#pragma once
// The command bridge without any toolkit: decides for one invocation whether
// it is rejected at once (unknown, not allowed, bad arguments) or which work
// answers it. The work runs on a worker thread; the caller hands its answer
// back to the main loop.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/answer.h"

namespace quillary::bridge {

// Answers are ordered JSON: results keep the order their command gave their keys.
using Value = nlohmann::ordered_json;

struct Caller {
    std::string windowLabel;  // "main"
    std::string origin;       // the calling document's origin, e.g. "quillary://localhost"
};

// What the commands act on. Tests pass recorders; the shell passes the
// updater and the system's opener.
struct Services {
    std::string version;                       // "0.1.7"
    std::string localOrigin;                   // the only origin granted anything
    std::string windowLabel;                   // the only window granted anything
    std::vector<std::string> grantedCommands;  // component ("plugin:") commands the window may call
    std::function<Answer(const std::string& currentVersion)> checkForUpdate;
    std::function<Answer(const std::string& url, const std::string& sha256)> downloadAndInstallUpdate;
    // Hands an address to the system (or to `program`): null, or the refusal's text.
    std::function<Answer(const std::string& url, const std::optional<std::string>& program)> openWithSystem;
};

struct Routed {
    std::optional<Answer> rejection;  // set: answer now, nothing runs
    std::function<Answer()> work;     // otherwise: run this off the main thread
};

Routed route(const std::string& command, const nlohmann::json& args, const Caller& caller, const Services& services);

// The answer as the document's bridge script reads it.
std::string encodeAnswer(const Answer& answer);

}  // namespace quillary::bridge
