/*
 * Decides for each invocation between an immediate failure and deferred work. route first checks
 * the caller's window and origin, then dispatches on the command name: "plugin:" commands must
 * also be listed in grantedCommands, and the others are the two updater commands. Arguments are
 * checked and copied into the closures before returning, so the work needs neither args nor the
 * caller. The closures keep a pointer to the Services, which must outlive them. encodeAnswer wraps
 * any Answer as {ok, value} for the document's bridge script.
 */
#include "core/bridge.h"

#include "core/opener_scope.h"

#include <algorithm>
#include <cctype>

namespace quillary::bridge {

namespace {

using nlohmann::json;

// A Routed that answers at once with this failure and carries no work.
Routed reject(std::string text) { return {Answer::failure(std::move(text)), {}}; }

// The text argument `key`, or the failure that says why there is none.
Answer takeText(const json& args, const std::string& command, const char* key) {
    // find runs only on an object; for null, an array or any other args the iterator is end, so
    // the key is reported as missing.
    auto it = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || it == args.end())
        return Answer::failure("invalid args `" + std::string(key) + "` for command `" + command + "`: command " +
                               command + " missing required key " + key);
    // A present key of another type, e.g. {"url": 5}, fails and names the found type, here
    // "number".
    if (!it->is_string())
        return Answer::failure("invalid args `" + std::string(key) + "` for command `" + command +
                               "`: invalid type: " + std::string(it->type_name()) + ", expected a string");
    return Answer::success(it->get<std::string>());
}

// Origins as URLs compare them: scheme and host ignore letter case (an origin
// text holds nothing else but the port's digits).
bool sameOrigin(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// Every return sets exactly one of rejection or work.
Routed route(const std::string& command, const json& args, const Caller& caller, const Services& services) {
    // The closures capture this pointer, so the work reads the Services object itself when it
    // runs.
    const Services* s = &services;
    // The capability: one window, documents of the local origin only.
    if (caller.windowLabel != services.windowLabel || caller.origin.empty() ||
        !sameOrigin(caller.origin, services.localOrigin))
        return reject(command + " not allowed on window \"" + caller.windowLabel + "\" from origin " +
                      (caller.origin.empty() ? "(none)" : caller.origin));

    // rfind at position 0 is a prefix test: it is true only when the command starts with
    // "plugin:".
    if (command.rfind("plugin:", 0) == 0) {
        // An ungranted command and an unknown one fail with the same text.
        if (std::find(services.grantedCommands.begin(), services.grantedCommands.end(), command) ==
            services.grantedCommands.end())
            return reject(command + " not allowed. Command not found");
        if (command == "plugin:app|version") {
            std::string version = services.version;
            return {std::nullopt, [version] { return Answer::success(version); }};
        }
        if (command == "plugin:opener|open_url") {
            Answer url = takeText(args, command, "url");
            if (!url.ok) return {std::move(url), {}};
            std::optional<std::string> with;
            // A missing or null "with" leaves the choice of program to the system; any other value
            // must be text.
            if (args.contains("with") && !args["with"].is_null()) {
                Answer program = takeText(args, command, "with");
                if (!program.ok) return {std::move(program), {}};
                with = program.text();
            }
            // Only the address addressInOpenerScope returns is handed to the closure, not the raw
            // url text.
            auto address = addressInOpenerScope(url.text());
            if (!address) return reject("Not allowed to open url " + url.text());
            return {std::nullopt, [s, address = *address, with] { return s->openWithSystem(address, with); }};
        }
        return reject(command + " not allowed. Command not found");
    }

    // The keys are checked in order, so when both are missing the failure names only "url".
    if (command == "download_and_install_update") {
        Answer url = takeText(args, command, "url");
        if (!url.ok) return {std::move(url), {}};
        Answer sha256 = takeText(args, command, "sha256");
        if (!sha256.ok) return {std::move(sha256), {}};
        return {std::nullopt,
                [s, url = url.text(), sha = sha256.text()] { return s->downloadAndInstallUpdate(url, sha); }};
    }
    if (command == "check_for_update") {
        Answer current = takeText(args, command, "currentVersion");
        if (!current.ok) return {std::move(current), {}};
        return {std::nullopt, [s, current = current.text()] { return s->checkForUpdate(current); }};
    }
    // Any unprefixed name other than the two updater commands ends here.
    return reject("command " + command + " not found");
}

std::string encodeAnswer(const Answer& answer) {
    Value encoded = Value::object();
    encoded["ok"] = answer.ok;
    encoded["value"] = answer.value;
    // The replace handler writes invalid UTF-8 in any text as U+FFFD instead of throwing, so every
    // answer encodes.
    return encoded.dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace quillary::bridge
