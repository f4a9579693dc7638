#include "core/bridge.h"

#include "core/opener_scope.h"

#include <algorithm>
#include <cctype>

namespace quillary::bridge {

namespace {

using nlohmann::json;

Answer reject(std::string text) { return {false, Value(std::move(text))}; }

// Takes the text argument `key`, or explains why it cannot.
std::optional<std::string> takeText(const json& args, const std::string& command, const char* key,
                                    std::string& error) {
    auto it = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || it == args.end()) {
        error = "invalid args `" + std::string(key) + "` for command `" + command + "`: command " + command +
                " missing required key " + key;
        return std::nullopt;
    }
    if (!it->is_string()) {
        error = "invalid args `" + std::string(key) + "` for command `" + command + "`: invalid type: " +
                std::string(it->type_name()) + ", expected a string";
        return std::nullopt;
    }
    return it->get<std::string>();
}

Answer fromResult(CommandResult r) { return {r.ok, std::move(r.value)}; }

// Origins as URLs compare them: scheme and host ignore letter case (an origin
// text holds nothing else but the port's digits).
bool sameOrigin(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

Routed route(const std::string& command, const json& args, const Caller& caller, const Services& services) {
    const Services* s = &services;
    // The capability: one window, documents of the local origin only.
    if (caller.windowLabel != services.windowLabel || caller.origin.empty() ||
        !sameOrigin(caller.origin, services.localOrigin))
        return {reject(command + " not allowed on window \"" + caller.windowLabel + "\" from origin " +
                       (caller.origin.empty() ? "(none)" : caller.origin)),
                {}};

    std::string error;
    if (command.rfind("plugin:", 0) == 0) {
        if (std::find(services.grantedCommands.begin(), services.grantedCommands.end(), command) ==
            services.grantedCommands.end())
            return {reject(command + " not allowed. Command not found"), {}};
        if (command == "plugin:app|version") {
            std::string version = services.version;
            return {std::nullopt, [version] { return Answer{true, Value(version)}; }};
        }
        if (command == "plugin:opener|open_url") {
            auto url = takeText(args, command, "url", error);
            if (!url) return {reject(error), {}};
            std::optional<std::string> with;
            if (args.contains("with") && !args["with"].is_null()) {
                with = takeText(args, command, "with", error);
                if (!with) return {reject(error), {}};
            }
            auto address = addressInOpenerScope(*url);
            if (!address) return {reject("Not allowed to open url " + *url), {}};
            return {std::nullopt, [s, address = *address, with] {
                        if (auto refused = s->openWithSystem(address, with)) return reject(*refused);
                        return Answer{true, Value(nullptr)};
                    }};
        }
        return {reject(command + " not allowed. Command not found"), {}};
    }

    if (command == "download_and_install_update") {
        auto url = takeText(args, command, "url", error);
        if (!url) return {reject(error), {}};
        auto sha256 = takeText(args, command, "sha256", error);
        if (!sha256) return {reject(error), {}};
        return {std::nullopt, [s, url = *url, sha = *sha256] { return fromResult(s->downloadAndInstallUpdate(url, sha)); }};
    }
    if (command == "check_for_update") {
        auto current = takeText(args, command, "currentVersion", error);
        if (!current) return {reject(error), {}};
        return {std::nullopt, [s, current = *current] { return fromResult(s->checkForUpdate(current)); }};
    }
    return {reject("command " + command + " not found"), {}};
}

std::string encodeAnswer(const Answer& answer) {
    Value encoded = Value::object();
    encoded["ok"] = answer.ok;
    encoded["value"] = answer.value;
    return encoded.dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace quillary::bridge
