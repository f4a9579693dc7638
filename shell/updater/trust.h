#pragma once
// The trust rule for installer addresses: https on the public site host, no
// port of its own, and a path under /downloads/.
#include <string_view>

#include "core/answer.h"

namespace quillary::updater {

// The address as parsed and serialized again, or the failure
// "INVALID_UPDATE_URL" / "UNTRUSTED_UPDATE_URL".
Answer trustedUpdateUrl(std::string_view text, std::string_view siteHost);

}  // namespace quillary::updater
