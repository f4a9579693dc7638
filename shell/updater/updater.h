#pragma once
// The updater's two shell commands. The command bridge checks the arguments
// (presence and type) before calling these; the bodies do all the rest.
#include <string>

#include "core/answer.h"

namespace quillary::updater {

// check_for_update: answers an UpdateInfo object or an update error code.
Answer checkForUpdate(const std::string& currentVersion);

// download_and_install_update: answers null or an update error code.
Answer downloadAndInstallUpdate(const std::string& url, const std::string& sha256);

}  // namespace quillary::updater
