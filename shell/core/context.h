#pragma once
// The application context, built once at start on its own thread.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/asset_table.h"
#include "core/config.h"

namespace quillary {

struct SemanticVersion {
    int major = 0, minor = 0, patch = 0;
};

struct AppContext {
    const ShellConfig* config = nullptr;
    const AssetTable* assets = nullptr;
    std::string scriptHash;
    std::span<const std::uint8_t> windowIcon;  // 32x32 RGBA
    SemanticVersion packageVersion;
    std::vector<std::string> grantedCommands;  // component commands the window "main" may call
};

// The 32x32 RGBA window icon decoded from the application icons at build time.
std::span<const std::uint8_t> windowIconRgba();

// Throws when the compiled-in pieces do not fit together.
AppContext buildContext();

// Parses "MAJOR.MINOR.PATCH" (pre-release and build parts ignored); throws
// when it is not a semantic version.
SemanticVersion parseSemanticVersion(std::string_view text);

}  // namespace quillary
