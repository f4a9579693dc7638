#pragma once
// The shell's compiled-in configuration; nothing is read at run time.
#include <string_view>

namespace quillary {

struct WindowSettings {
    std::string_view label = "main";
    std::string_view startDocument = "index.html";
    std::string_view title = "Quillary";
    int width = 1440, height = 900;
    int minWidth = 1100, minHeight = 700;  // no maximum
    bool resizable = true;
    bool decorations = true;
    bool fullscreen = false, maximized = false;
    bool visible = true, focused = true, alwaysOnTop = false;
    bool center = true;
};

struct ShellConfig {
    std::string_view productName;
    std::string_view version;
    std::string_view applicationId;
    std::string_view description;
    std::string_view authors;
    std::string_view packageName;
    std::string_view siteHost;
    std::string_view platform;
    std::string_view scheme;       // the local origin's URL scheme
    std::string_view localOrigin;  // scheme + "://localhost"
    // Empty in the shipped build; a development build loads the client from
    // this address instead of the asset table.
    std::string_view devUrl;
    WindowSettings window;
};

const ShellConfig& shellConfig();

}  // namespace quillary
