#pragma once
// The shell's one result type. A command's answer travels in it from the
// updater or the platform through the bridge to the document's promise: ok
// resolves the promise with `value`, otherwise it rejects with `value`, then
// always a JSON text (an error code or a message).
#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace quillary {

struct Answer {
    bool ok = false;
    // Ordered: an UpdateInfo's keys have a fixed order on the wire.
    nlohmann::ordered_json value;

    static Answer success(nlohmann::ordered_json value = nullptr) { return {true, std::move(value)}; }
    static Answer failure(std::string text) { return {false, nlohmann::ordered_json(std::move(text))}; }

    // The text of a failure, or of a successful text answer.
    const std::string& text() const { return value.get_ref<const std::string&>(); }
};

}  // namespace quillary
