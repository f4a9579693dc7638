#include "updater/trust.h"

#include "updater/url.h"

namespace quillary::updater {

Answer trustedUpdateUrl(std::string_view text, std::string_view siteHost) {
    auto parsed = url::parse(text);
    if (!parsed) return Answer::failure("INVALID_UPDATE_URL");
    // Credentials, query and fragment do not change where the request goes.
    bool trusted = parsed->scheme == "https" && parsed->host && *parsed->host == siteHost && !parsed->port &&
                   !parsed->opaquePath && parsed->pathname().rfind("/downloads/", 0) == 0;
    if (!trusted) return Answer::failure("UNTRUSTED_UPDATE_URL");
    return Answer::success(parsed->href());
}

}  // namespace quillary::updater
