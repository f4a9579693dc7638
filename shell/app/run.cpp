#include "app/run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include "app/scripts.h"
#include "core/backend_address.h"
#include "core/bridge.h"
#include "core/context.h"
#include "core/resolve_asset.h"
#include "platform/platform.h"
#include "platform/posix/process.h"
#include "updater/testing.h"
#include "updater/updater.h"

namespace quillary {

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::_Exit(101);
}

// The context is built on its own thread with a large stack; this thread
// waits for it and takes the result.
AppContext buildContextOnThread() {
    constexpr std::size_t kStack = 8u << 20;
    std::size_t stack = kStack;
#ifdef QUILLARY_TEST_HOOKS
    if (std::getenv("QUILLARY_TEST_FAIL_THREAD")) stack = std::size_t(1) << 60;  // no system grants this
#endif
    std::optional<AppContext> context;
    std::string panic;
    Answer ran = platform::runOnNewThread(stack, "quillary-ctx", [&] {
        try {
            context = buildContext();
        } catch (const std::exception& e) {
            panic = e.what();
        } catch (...) {
            panic = "unknown failure";
        }
    });
    if (!ran.ok) fail("unable to create thread with 8MiB stack: " + ran.text());
    if (!context) fail("the generated application context panicked during creation: " + panic);
    return std::move(*context);
}

std::string userDir(const char* xdgVariable, const char* fallbackUnderHome) {
    const char* xdg = std::getenv(xdgVariable);
    if (xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/" + fallbackUnderHome;
}

// A folder of the user's own (0700), older ones closed too: the web data
// holds the signed-in session.
void makePrivateFolder(const std::string& path) {
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
}

bool hasScheme(const std::string& uri, const char* scheme) {
    std::size_t n = std::strlen(scheme);
    if (uri.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(uri[i])) != scheme[i]) return false;
    return true;
}

bridge::Services makeServices(const AppContext& ctx) {
    bridge::Services s;
    s.version = std::string(ctx.config->version);
    s.localOrigin = std::string(ctx.config->localOrigin);
    s.windowLabel = std::string(ctx.config->window.label);
    s.grantedCommands = ctx.grantedCommands;
    s.checkForUpdate = updater::checkForUpdate;
    s.downloadAndInstallUpdate = updater::downloadAndInstallUpdate;
    s.openWithSystem = platform::openWithSystem;
    return s;
}

// One invocation: rejected at once, or its work runs on a worker thread and
// the answer goes back through the main loop.
void handleInvocation(const bridge::Services& services, platform::Message message, platform::Reply reply) {
    json request = json::parse(message.body, nullptr, false);
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
        reply(bridge::encodeAnswer(Answer::failure("the invocation is malformed")));
        return;
    }
    const json args = request.contains("args") ? request["args"] : json::object();
    auto routed = bridge::route(request["cmd"].get<std::string>(), args,
                                {std::move(message.windowLabel), std::move(message.origin)}, services);
    if (routed.rejection) {
        reply(bridge::encodeAnswer(*routed.rejection));
        return;
    }
    std::thread([work = std::move(routed.work), reply = std::move(reply)] {
        Answer answer;
        try {
            answer = work();
        } catch (const std::exception& e) {
            answer = Answer::failure(std::string("the command failed: ") + e.what());
        }
        platform::postToMainThread([reply, text = bridge::encodeAnswer(answer)] { reply(text); });
    }).detach();
}

// The page's commands (new project, import, export, settings, help) are done
// by the document as its own buttons do them ; the labels are English, shown in the interface language
// the document tells.
std::vector<platform::Menu> standardMenu() {
    using platform::MenuRole;
    return {
        {"_File",
         {{"_New project", MenuRole::Page, "", "new-project"},
          {"_Import screenplay…", MenuRole::Page, "", "import-screenplay"},
          {"_Export", MenuRole::Page, "", "export"},
          {"", MenuRole::Separator, ""},
          {"_Settings", MenuRole::Page, "", "settings"},
          {"", MenuRole::Separator, ""},
          {"_Close Window", MenuRole::CloseWindow, "<Control>w"},
          {"_Quit", MenuRole::Quit, "<Control>q"}}},
        {"_Edit",
         {{"_Undo", MenuRole::Undo, "<Control>z"},
          {"_Redo", MenuRole::Redo, "<Shift><Control>z"},
          {"", MenuRole::Separator, ""},
          {"Cu_t", MenuRole::Cut, "<Control>x"},
          {"_Copy", MenuRole::Copy, "<Control>c"},
          {"_Paste", MenuRole::Paste, "<Control>v"},
          {"Select _All", MenuRole::SelectAll, "<Control>a"}}},
        {"_View", {{"_Full Screen", MenuRole::FullScreen, "F11"}}},
        {"_Window", {{"_Minimize", MenuRole::Minimize, "<Control>m"}}},
        {"_Help", {{"_Help", MenuRole::Page, "F1", "help"}, {"_About", MenuRole::About, ""}}},
    };
}

}  // namespace

int run() {
#ifdef QUILLARY_UPDATER_TESTING
    // Test shell: the updater may be pointed at a loopback server.
    updater::testing::loadOverridesFromEnvironment();
#endif
    // 1-3. The application description: the link-opening component with its
    // interception script, then the command handler.
    // Everything the window writes under the home is the user's alone.
    ::umask(077);
    platform::AppDescription app;
    app.startScripts = {scripts::kLinkInterception};
    // This user's own local backend, as the launcher found it.
    if (auto backend = loopbackBackendUrl(std::getenv("QUILLARY_BACKEND_URL")))
        app.startScripts.insert(app.startScripts.begin(), backendAddressScript(*backend));
    app.bridgeScript = scripts::kBridge;
    app.handOff = [](const std::string& uri) { return hasScheme(uri, "mailto:") || hasScheme(uri, "tel:"); };

    // 4. The context, on a dedicated thread with an 8 MiB stack.
    static const AppContext ctx = buildContextOnThread();
    static const bridge::Services services = makeServices(ctx);
    app.onMessage = [](platform::Message m, platform::Reply r) {
        handleInvocation(services, std::move(m), std::move(r));
    };

    const ShellConfig& config = *ctx.config;
    const WindowSettings& window = config.window;
    app.applicationId = std::string(config.applicationId);
    app.productName = std::string(config.productName);
    app.version = std::string(config.version);
    app.description = std::string(config.description);
    app.website = "https://" + std::string(config.siteHost) + "/";
    app.windowLabel = std::string(window.label);
    app.title = std::string(window.title);
    app.width = window.width;
    app.height = window.height;
    app.minWidth = window.minWidth;
    app.minHeight = window.minHeight;
    app.center = window.center;
    app.resizable = window.resizable;
    app.iconRgba = ctx.windowIcon;
    app.iconSize = 32;
    app.menus = standardMenu();
    app.backgroundColor = "#090806";       // the client's dark page colour
    app.lightBackgroundColor = "#f3eee5";  // and its light one
    app.dataDirectory = userDir("XDG_DATA_HOME", ".local/share") + "/" + app.applicationId;
    app.cacheDirectory = userDir("XDG_CACHE_HOME", ".cache") + "/" + app.applicationId;
    makePrivateFolder(app.dataDirectory);
    makePrivateFolder(app.cacheDirectory);
    app.scheme = std::string(config.scheme);
    app.localOrigin = std::string(config.localOrigin);
    app.serve = [](const std::string& path) -> std::optional<platform::SchemeAnswer> {
        auto asset = resolveAsset(*ctx.assets, path);
        if (!asset) return std::nullopt;
        return platform::SchemeAnswer{std::move(asset->data), asset->size, std::move(asset->contentType)};
    };
    app.startUrl = config.devUrl.empty() ? std::string(config.localOrigin) + "/" + std::string(window.startDocument)
                                         : std::string(config.devUrl);
    app.developerTools = !config.devUrl.empty();

#ifdef QUILLARY_TEST_HOOKS
    // Test builds: the compositing choice can be forced, to measure both.
    if (const char* c = std::getenv("QUILLARY_TEST_COMPOSITING")) {
        if (std::string(c) == "never") app.compositing = platform::Compositing::Never;
        if (std::string(c) == "default") app.compositing = platform::Compositing::Default;
    }
    // Test builds: run a script from a file in the document and print what it reports.
    if (const char* file = std::getenv("QUILLARY_TEST_SCRIPT")) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        app.endScripts.push_back(text.str());
        app.testChannel = "quillaryTest";
        app.onTestMessage = [](const std::string& line) {
            std::cout << "TEST " << line << std::endl;
            if (line == "quit") platform::quitApplication();
        };
        app.onDialogShown = [](const std::string& kind, const std::string& title, const std::string& message,
                               const std::string& defaultText, const std::vector<std::string>& buttons) {
            json dialog = {{"kind", kind}, {"title", title}, {"message", message}, {"default", defaultText}};
            if (!buttons.empty()) dialog["buttons"] = buttons;
            std::cout << "TEST " << json{{"dialog", dialog}}.dump() << std::endl;
        };
        app.onMenuShown = [](const std::vector<std::string>& labels) {
            std::cout << "TEST " << json{{"menu", labels}}.dump() << std::endl;
        };
        app.onDownloadEnded = [](const std::string& outcome, const std::string& detail) {
            json line = {{"download", {{"outcome", outcome}, {"detail", detail}}}};
            std::cout << "TEST " << line.dump() << std::endl;
        };
    }
#endif

    // 5. Run until the application ends.
    if (Answer ran = platform::runApplication(app); !ran.ok) fail("error while running Quillary: " + ran.text());
    return 0;
}

}  // namespace quillary
