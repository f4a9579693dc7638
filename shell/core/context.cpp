/*
 * Assembles the AppContext from the compiled-in configuration, the asset table and the window
 * icon, and checks that they agree: the table must hold /index.html, the icon must be 32x32 RGBA,
 * and the version text must parse and match the build's major, minor and patch numbers. Any
 * mismatch throws, so a context that is returned has passed every check.
 */
#include "core/context.h"

#include <cstdlib>
#include <stdexcept>

#include "shell_build_config.h"

namespace quillary {

#ifdef QUILLARY_TEST_CLIENT_TABLE
// The test shell also carries the real client build's table.
const AssetTable& clientBuildAssets();
#endif

AppContext buildContext() {
#ifdef QUILLARY_TEST_HOOKS
    if (std::getenv("QUILLARY_TEST_FAIL_CONTEXT")) throw std::runtime_error("forced by QUILLARY_TEST_FAIL_CONTEXT");
#endif
    AppContext ctx;
    ctx.config = &shellConfig();
    ctx.assets = &embeddedAssets();
#ifdef QUILLARY_TEST_CLIENT_TABLE
    if (std::getenv("QUILLARY_TEST_CLIENT_BUILD")) ctx.assets = &clientBuildAssets();
#endif
    if (!ctx.assets->find("/index.html")) throw std::runtime_error("the asset table has no /index.html");
    ctx.scriptHash = std::string(ctx.assets->scriptHash);
    ctx.windowIcon = windowIconRgba();
    // 32 * 32 * 4 = 4096 bytes, four bytes per pixel; any other length is refused.
    if (ctx.windowIcon.size() != 32 * 32 * 4) throw std::runtime_error("the window icon is not 32x32 RGBA");
    auto version = semver::parse(ctx.config->version);
    if (!version) throw std::invalid_argument("bad version");
    ctx.packageVersion = *version;
    if (ctx.packageVersion.major != QUILLARY_VERSION_MAJOR || ctx.packageVersion.minor != QUILLARY_VERSION_MINOR ||
        ctx.packageVersion.patch != QUILLARY_VERSION_PATCH)
        throw std::runtime_error("the version text and the package version disagree");
    ctx.grantedCommands = {"plugin:app|version", "plugin:opener|open_url"};
    return ctx;
}

}  // namespace quillary
