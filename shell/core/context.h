#pragma once
// The application context, built once at start on its own thread.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/asset_table.h"
#include "core/config.h"
#include "semver.h"

namespace quillary {

struct AppContext {
    const ShellConfig* config = nullptr;
    const AssetTable* assets = nullptr;
    std::string scriptHash;
    std::span<const std::uint8_t> windowIcon;  // 32x32 RGBA
    semver::Version packageVersion;
    std::vector<std::string> grantedCommands;  // component commands the window "main" may call
};

// The 32x32 RGBA window icon decoded from the application icons at build time.
std::span<const std::uint8_t> windowIconRgba();

// Throws when the compiled-in pieces do not fit together.
AppContext buildContext();

}  // namespace quillary
