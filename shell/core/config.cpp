/*
 * Builds the shell's configuration once from build-time macros and fixed texts; with
 * QUILLARY_DEV_URL defined, the origin and start address come from the build.
 */
#include "core/config.h"

#include "shell_build_config.h"

namespace quillary {

const ShellConfig& shellConfig() {
    // A function-local static: built on the first call, then the same object every time, so
    // references to it stay valid.
    static const ShellConfig config{
        .productName = QUILLARY_PRODUCT_NAME,
        .version = QUILLARY_VERSION,
        .applicationId = QUILLARY_APP_ID,
        .description = "Quillary AI pre-production workspace for filmmakers and AI creators.",
        .authors = "Quillary",
        .packageName = "quillary",
        .siteHost = QUILLARY_SITE_HOST,
        .platform = QUILLARY_PLATFORM,
        .scheme = "quillary",
#ifdef QUILLARY_DEV_URL
        .localOrigin = QUILLARY_DEV_ORIGIN,
        .devUrl = QUILLARY_DEV_URL,
#else
        .localOrigin = "quillary://localhost",
        .devUrl = "",
#endif
        .window = {},
    };
    return config;
}

}  // namespace quillary
