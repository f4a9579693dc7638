// Placeholder bodies until the update check and download land; every call
// fails with the check's and download's generic codes.
#include "updater/updater.h"

namespace quillary::updater {

CommandOutcome checkForUpdate(const std::string&) { return {false, "UPDATE_CLIENT_FAILED"}; }

CommandOutcome downloadAndInstallUpdate(const std::string&, const std::string&) {
    return {false, "UPDATE_CLIENT_FAILED"};
}

}  // namespace quillary::updater
