#pragma once
// The window toolkit behind one small interface: a window with a web view,
// the app's URL scheme, scripts at document start, messages from the
// document with a reply, the menu, and handing addresses to the system.
// Downloads the local-origin document starts are saved where the user picks
// in the system's save dialog; any other download is refused.
// Only the main thread calls runApplication and the reply functions.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/answer.h"

namespace quillary::platform {

enum class MenuRole {
    CloseWindow,
    Quit,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    FullScreen,
    Minimize,
    About,
    Separator,
    Page  // the document's own command (MenuItem::command), as its button does it
};

struct MenuItem {
    std::string label;
    MenuRole role;
    std::string accelerator;  // e.g. "<Control>q"; empty for none
    std::string command;      // MenuRole::Page: told to the document as a "quillary-menu" event
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

struct SchemeAnswer {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
    std::string contentType;
};

struct Message {
    std::string body;         // what the document posted (a JSON text)
    std::string origin;       // origin of the sending frame's document (always the main frame)
    std::string windowLabel;  // "main"
};

// Settles the document's promise for one message; call exactly once, on the main thread.
using Reply = std::function<void(const std::string& answer)>;

// Compositing of the web view: Auto turns it off where OpenGL is drawn in
// software (or missing) and leaves the web view's default where a GPU draws.
enum class Compositing { Auto, Never, Default };

struct AppDescription {
    std::string applicationId, productName, version, description, website;
    // Window.
    std::string windowLabel, title, startUrl;
    // Sizes of the document area (the web view), not counting the menu bar.
    int width = 0, height = 0, minWidth = 0, minHeight = 0;
    bool center = true, resizable = true;
    std::span<const std::uint8_t> iconRgba;  // square RGBA
    int iconSize = 0;
    std::vector<Menu> menus;
    Compositing compositing = Compositing::Auto;
    // Shown behind the document until it paints and behind the menu bar
    // ("#rrggbb"): the dark page colour, and the light one while the document
    // shows its light theme.
    std::string backgroundColor, lightBackgroundColor;
    // Persistent per-user web data (local storage) lives here.
    std::string dataDirectory, cacheDirectory;
    bool developerTools = false;
    // The local origin: requests to scheme://localhost/... answered by serve
    // (nullopt answers with an error).
    std::string scheme;
    std::function<std::optional<SchemeAnswer>(const std::string& path)> serve;
    // Injected into the top document before its own scripts.
    std::vector<std::string> startScripts;
    // The bridge: a script that evaluates to a function taking
    // post(text, onAnswer, onError); it is called before any script of the
    // main frame's document when that document is of `localOrigin`, and in no
    // other frame or document. Each post reaches onMessage.
    std::string bridgeScript, localOrigin;
    std::function<void(Message, Reply)> onMessage;
    // Navigations the web view must not perform itself but hand to the system (mailto:, tel:).
    std::function<bool(const std::string& uri)> handOff;
    // Test builds only: scripts run when the document has loaded, and a channel whose
    // messages go to onTestMessage.
    std::vector<std::string> endScripts;
    std::string testChannel;
    std::function<void(const std::string&)> onTestMessage;
    // Test builds only: told when a native dialog opens (kind "alert",
    // "confirm" or "prompt", its title, message, default text and buttons).
    std::function<void(const std::string& kind, const std::string& title, const std::string& message,
                       const std::string& defaultText, const std::vector<std::string>& buttons)>
        onDialogShown;
    // Test builds only: told the menu bar's labels each time the document
    // tells them in its interface language.
    std::function<void(const std::vector<std::string>& labels)> onMenuShown;
    // Test builds only: told how each download the document started ends
    // ("refused", "saved", "cancelled" or "failed") with its address or the
    // saved file's path. The save dialog is told to onDialogShown as kind
    // "save" with the starting folder as message and the suggested name.
    std::function<void(const std::string& outcome, const std::string& detail)> onDownloadEnded;
};

// Runs until the application ends: null, or a failure describing why the
// window or web view could not be created.
Answer runApplication(const AppDescription& app);

// Runs `fn` on the main loop; callable from any thread.
void postToMainThread(std::function<void()> fn);

// Ends the main loop.
void quitApplication();

// Hands an address to the system's default handler, or to `program` (found
// on PATH). Blocks until the handler accepted or refused it; any thread.
// Null, or a failure with the refusal's text.
Answer openWithSystem(const std::string& uri, const std::optional<std::string>& program);

}  // namespace quillary::platform
