#pragma once
// The trust rule for installer addresses: https on the public site host, no
// port of its own, and a path under /downloads/.
#include <string>
#include <string_view>

#include "updater/url.h"

namespace quillary::updater {

// The parsed address, or "INVALID_UPDATE_URL" / "UNTRUSTED_UPDATE_URL".
struct TrustResult {
    std::optional<url::Url> url;
    std::string error;
};

TrustResult trustedUpdateUrl(std::string_view text, std::string_view siteHost);

}  // namespace quillary::updater
