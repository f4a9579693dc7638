#pragma once
// Test-only controls, present only in the library variant built with
// QUILLARY_UPDATER_TESTING: a private CA, a redirection of the site host to
// a loopback server, and shorter time limits. The shipped build has none.
#ifdef QUILLARY_UPDATER_TESTING
#include <string>

namespace quillary::updater::testing {

struct Overrides {
    std::string caFile;          // CA bundle that signs the test server
    std::string connectTo;       // "host:port:connect-host:connect-port"
    long checkTimeoutMs = 0;     // 0: the normal limit
    long downloadTimeoutMs = 0;  // 0: the normal limit
};

// Set before a command runs; not for concurrent use with commands.
Overrides& overrides();

// Fills the overrides from QUILLARY_UPDATER_TEST_CA, _CONNECT_TO,
// _CHECK_TIMEOUT_MS and _DOWNLOAD_TIMEOUT_MS, for a test shell that drives
// the commands against a loopback server.
void loadOverridesFromEnvironment();

}  // namespace quillary::updater::testing
#endif
