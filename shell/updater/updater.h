#pragma once
// The updater's two shell commands. The command bridge checks the arguments
// (presence and type) before calling these; the bodies do all the rest.
#include <nlohmann/json.hpp>
#include <string>

namespace quillary::updater {

// A command's single answer: on success `value` is the JSON result, on
// failure `value` is the error code as a JSON string. Ordered, because the
// UpdateInfo keys have a fixed order on the wire.
struct CommandOutcome {
    bool ok = false;
    nlohmann::ordered_json value;
};

// check_for_update: answers an UpdateInfo object or an update error code.
CommandOutcome checkForUpdate(const std::string& currentVersion);

// download_and_install_update: answers null or an update error code.
CommandOutcome downloadAndInstallUpdate(const std::string& url, const std::string& sha256);

}  // namespace quillary::updater
