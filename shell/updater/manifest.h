#pragma once
// UpdateManifest decoding: a JSON object whose listed keys each appear at
// most once with the right type; other keys are ignored.
#include <optional>
#include <string>
#include <string_view>

namespace quillary::updater {

struct UpdateManifest {
    std::string version;
    std::string notes;  // empty when absent or null
    std::string url;
    std::string sha256;
};

std::optional<UpdateManifest> decodeManifest(std::string_view body);

}  // namespace quillary::updater
