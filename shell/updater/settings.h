#pragma once
// The updater's build-time settings. The site host and platform come from
// CMake (QUILLARY_SITE_HOST, QUILLARY_PLATFORM); the rest is fixed here.
#include <cstdint>
#include <string_view>

#ifndef QUILLARY_SITE_HOST
#error "QUILLARY_SITE_HOST must be defined by the build"
#endif
#ifndef QUILLARY_PLATFORM
#error "QUILLARY_PLATFORM must be defined by the build"
#endif

namespace quillary::updater {

struct PlatformSettings {
    std::string_view name;
    std::string_view manifestPath;
    std::string_view installerExtension;
    // Program handed the saved installer; empty means the installer itself
    // is the program to start.
    std::string_view launcher;
};

// Linux gets a Debian package, which the desktop's default handler (a
// software installer) opens.
inline constexpr PlatformSettings kPlatforms[] = {
    {"macos", "/updates/macos.json", ".dmg", "open"},
    {"windows", "/updates/windows.json", ".exe", ""},
    {"linux", "/updates/linux.json", ".deb", "xdg-open"},
};

constexpr const PlatformSettings* findPlatform(std::string_view name) {
    for (const auto& p : kPlatforms)
        if (p.name == name) return &p;
    return nullptr;
}

inline constexpr std::string_view kSiteHost = QUILLARY_SITE_HOST;
static_assert(findPlatform(QUILLARY_PLATFORM) != nullptr, "QUILLARY_PLATFORM names no known platform");
inline constexpr const PlatformSettings& kPlatform = *findPlatform(QUILLARY_PLATFORM);

inline constexpr long kCheckTimeoutMs = 12'000;
inline constexpr long kDownloadTimeoutMs = 180'000;
inline constexpr std::string_view kCheckUserAgentPrefix = "Quillary/";
inline constexpr std::string_view kDownloadUserAgent = "Quillary-Updater";
inline constexpr std::uint64_t kMaxInstallerBytes = 104'857'600;
// A manifest is a few hundred bytes; anything near this is not one.
inline constexpr std::uint64_t kMaxManifestBytes = 1'048'576;
inline constexpr long kMaxRedirects = 10;
inline constexpr std::string_view kSavedFilePrefix = "Quillary-update-";

}  // namespace quillary::updater
