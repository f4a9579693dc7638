#include "updater/trust.h"

namespace quillary::updater {

TrustResult trustedUpdateUrl(std::string_view text, std::string_view siteHost) {
    auto parsed = url::parse(text);
    if (!parsed) return {std::nullopt, "INVALID_UPDATE_URL"};
    // Credentials, query and fragment do not change where the request goes.
    bool trusted = parsed->scheme == "https" && parsed->host && *parsed->host == siteHost && !parsed->port &&
                   !parsed->opaquePath && parsed->pathname().rfind("/downloads/", 0) == 0;
    if (!trusted) return {std::nullopt, "UNTRUSTED_UPDATE_URL"};
    return {std::move(parsed), ""};
}

}  // namespace quillary::updater
