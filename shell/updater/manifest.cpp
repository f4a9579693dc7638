/*
 * Turns a response body into an UpdateManifest, or nothing when the body is not one JSON object,
 * repeats a listed key at the top level, lacks version, url or sha256, or gives a listed key a
 * non-string value; notes may also be null or absent, read as empty.
 */
#include "updater/manifest.h"

#include <nlohmann/json.hpp>

#include <set>

namespace quillary::updater {

std::optional<UpdateManifest> decodeManifest(std::string_view body) {
    static const std::set<std::string, std::less<>> kListed = {"version", "notes", "url", "sha256"};
    // The library keeps the last of repeated keys; the callback sees them all.
    std::set<std::string, std::less<>> seen;
    bool repeated = false;
    auto watch = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (depth == 1 && event == nlohmann::json::parse_event_t::key && parsed.is_string()) {
            const auto& key = parsed.get_ref<const std::string&>();
            // Depth 1 is the top object's own keys, so the same name inside a nested value is not
            // counted.
            if (kListed.count(key) && !seen.insert(key).second) repeated = true;
        }
        return true;
    };
    // With exceptions off, malformed input, trailing text and bad UTF-8 give a discarded value
    // instead of a throw.
    nlohmann::json doc = nlohmann::json::parse(body.begin(), body.end(), watch, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object() || repeated) return std::nullopt;

    auto text = [&](const char* key, bool required) -> std::optional<std::string> {
        auto it = doc.find(key);
        if (it == doc.end() || (!required && it->is_null())) return std::string{};
        if (!it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    for (const char* key : {"version", "url", "sha256"})
        if (!doc.contains(key)) return std::nullopt;
    auto version = text("version", true);
    auto notes = text("notes", false);
    auto url = text("url", true);
    auto sha256 = text("sha256", true);
    if (!version || !notes || !url || !sha256) return std::nullopt;
    return UpdateManifest{*version, *notes, *url, *sha256};
}

}  // namespace quillary::updater
