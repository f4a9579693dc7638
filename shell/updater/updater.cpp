#include "updater/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>

#include "platform/posix/process.h"
#include "semver.h"
#include "text_helpers.h"
#include "updater/http.h"
#include "updater/manifest.h"
#include "updater/settings.h"
#include "updater/testing.h"
#include "updater/trust.h"

namespace quillary::updater {

#ifdef QUILLARY_UPDATER_TESTING
namespace testing {
Overrides& overrides() {
    static Overrides o;
    return o;
}

void loadOverridesFromEnvironment() {
    auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? v : "";
    };
    Overrides& o = overrides();
    o.caFile = env("QUILLARY_UPDATER_TEST_CA");
    o.connectTo = env("QUILLARY_UPDATER_TEST_CONNECT_TO");
    o.checkTimeoutMs = std::atol(env("QUILLARY_UPDATER_TEST_CHECK_TIMEOUT_MS").c_str());
    o.downloadTimeoutMs = std::atol(env("QUILLARY_UPDATER_TEST_DOWNLOAD_TIMEOUT_MS").c_str());
}
}  // namespace testing
#endif

namespace {

Answer fail(std::string code) { return Answer::failure(std::move(code)); }

long checkTimeoutMs() {
#ifdef QUILLARY_UPDATER_TESTING
    if (testing::overrides().checkTimeoutMs > 0) return testing::overrides().checkTimeoutMs;
#endif
    return kCheckTimeoutMs;
}

long downloadTimeoutMs() {
#ifdef QUILLARY_UPDATER_TESTING
    if (testing::overrides().downloadTimeoutMs > 0) return testing::overrides().downloadTimeoutMs;
#endif
    return kDownloadTimeoutMs;
}

std::string asciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::optional<std::string> sha256Hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr) != 1) return std::nullopt;
    return text::hexEncode(std::string_view(reinterpret_cast<const char*>(digest), len));
}

// Writes through a fresh private file and renames it over the final name, so
// a file or link planted at that name in the shared temporary folder is
// replaced, never written through.
bool saveFile(const std::filesystem::path& target, const std::string& data) {
    std::string temp = target.string() + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = fchmod(fd, 0644) == 0;
    for (size_t done = 0; ok && done < data.size();) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    ok = (close(fd) == 0) && ok;
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

// Hands the saved installer to the launcher, or starts the installer itself;
// the command does not wait for it.
bool launch(const std::string& path) {
    platform::Launch l;
    if (!kPlatform.launcher.empty()) l.argv.emplace_back(kPlatform.launcher);
    l.argv.push_back(path);
    return platform::launch(l).ok;
}

}  // namespace

Answer checkForUpdate(const std::string& currentVersion) {
    // The version goes into a request header: a control character (a line
    // break above all) cannot be sent, so no client can be built with it.
    for (unsigned char c : currentVersion)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return fail("UPDATE_CLIENT_FAILED");
    FetchRequest request;
    request.url = "https://" + std::string(kSiteHost) + std::string(kPlatform.manifestPath);
    request.userAgent = std::string(kCheckUserAgentPrefix) + currentVersion;
    request.timeoutMs = checkTimeoutMs();
    request.maxBodyBytes = kMaxManifestBytes;
    FetchResult response = fetch(request);
    switch (response.outcome) {
        case FetchOutcome::ClientFailed: return fail("UPDATE_CLIENT_FAILED");
        case FetchOutcome::NoResponse: return fail("UPDATE_CHECK_FAILED");
        case FetchOutcome::ErrorStatus: return fail("UPDATE_MANIFEST_NOT_AVAILABLE");
        case FetchOutcome::DeclaredTooLarge:
        case FetchOutcome::BodyFailed:
        case FetchOutcome::BodyTooLarge: return fail("UPDATE_MANIFEST_INVALID");
        case FetchOutcome::Complete: break;
    }
    auto manifest = decodeManifest(response.body);
    if (!manifest) return fail("UPDATE_MANIFEST_INVALID");

    // The address is judged before the versions, so a bad address is
    // reported even when nothing would be offered.
    if (Answer trusted = trustedUpdateUrl(manifest->url, kSiteHost); !trusted.ok) return trusted;

    auto running = semver::parse(text::trimUnicodeSpace(currentVersion));
    if (!running) return fail("CURRENT_VERSION_INVALID");
    auto offered = semver::parse(text::trimUnicodeSpace(manifest->version));
    if (!offered) return fail("UPDATE_VERSION_INVALID");

    nlohmann::ordered_json info;
    info["available"] = semver::compare(*offered, *running) > 0;
    info["version"] = manifest->version;
    info["notes"] = manifest->notes;
    info["url"] = manifest->url;
    info["sha256"] = asciiLower(manifest->sha256);
    info["platform"] = std::string(kPlatform.name);
    return Answer::success(std::move(info));
}

Answer downloadAndInstallUpdate(const std::string& url, const std::string& sha256) {
    Answer trusted = trustedUpdateUrl(url, kSiteHost);
    if (!trusted.ok) return trusted;

    std::string expected = asciiLower(text::trimUnicodeSpace(sha256));
    if (expected.size() != 64 || expected.find_first_not_of("0123456789abcdef") != std::string::npos)
        return fail("UPDATE_HASH_INVALID");

    FetchRequest request;
    request.url = trusted.text();
    request.userAgent = std::string(kDownloadUserAgent);
    request.timeoutMs = downloadTimeoutMs();
    request.maxBodyBytes = kMaxInstallerBytes;
    FetchResult response = fetch(request);
    switch (response.outcome) {
        case FetchOutcome::ClientFailed: return fail("UPDATE_CLIENT_FAILED");
        case FetchOutcome::NoResponse:
        case FetchOutcome::ErrorStatus:
        case FetchOutcome::BodyFailed: return fail("UPDATE_DOWNLOAD_FAILED");
        case FetchOutcome::DeclaredTooLarge:
        case FetchOutcome::BodyTooLarge: return fail("UPDATE_TOO_LARGE");
        case FetchOutcome::Complete: break;
    }

    auto actual = sha256Hex(response.body);
    if (!actual || *actual != expected) return fail("UPDATE_HASH_MISMATCH");

    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) return fail("UPDATE_SAVE_FAILED");
    std::filesystem::path target =
        folder / (std::string(kSavedFilePrefix) + std::to_string(getpid()) + std::string(kPlatform.installerExtension));
    bool saved = saveFile(target, response.body);
    std::string().swap(response.body);
    if (!saved) return fail("UPDATE_SAVE_FAILED");

    if (!launch(target.string())) return fail("UPDATE_INSTALLER_LAUNCH_FAILED");
    return Answer::success();
}

}  // namespace quillary::updater
