// The trust rule for installer addresses, including texts built to fool it.
#include <gtest/gtest.h>

#include "updater/trust.h"

namespace {

struct Case {
    const char* text;
    const char* error;  // "" when trusted
};

TEST(TrustedUpdateUrl, Table) {
    const std::string host = "quillary.app";
    const Case cases[] = {
        {"https://quillary.app/downloads/Quillary-latest.deb", ""},
        {"https://quillary.app/downloads/", ""},
        {"HTTPS://QUILLARY.APP/downloads/x.dmg", ""},
        {"https://quillary.app:443/downloads/x", ""},
        {"https://quillary.app:0443/downloads/x", ""},
        {"https://user:pw@quillary.app/downloads/x?q=1#f", ""},
        {"  https://quillary.app/downloads/x\n", ""},
        {"https://quil\tlary.app/down\nloads/x", ""},
        {"https:quillary.app/downloads/x", ""},
        {"https:\\\\quillary.app\\downloads\\x", ""},
        {"https://quillary.app/downloads/a/../b", ""},
        {"https://quill%61ry.app/downloads/x", ""},
        {"https://\xEF\xBD\x91uillary.app/downloads/x", ""},  // full-width q maps to q
        {"https://quillary.app/downloads", "UNTRUSTED_UPDATE_URL"},
        {"https://quillary.app/Downloads/x", "UNTRUSTED_UPDATE_URL"},
        {"https://quillary.app/downloads/../x", "UNTRUSTED_UPDATE_URL"},
        {"https://quillary.app/downloads/%2e%2e/x", "UNTRUSTED_UPDATE_URL"},
        {"https://quillary.app/downloads/.%2E/etc", "UNTRUSTED_UPDATE_URL"},
        {"https://quillary.app/x/../downloads%2fx", "UNTRUSTED_UPDATE_URL"},
        {"http://quillary.app/downloads/x", "UNTRUSTED_UPDATE_URL"},
        {"wss://quillary.app/downloads/x", "UNTRUSTED_UPDATE_URL"},
        {"https://quillary.app:8443/downloads/x", "UNTRUSTED_UPDATE_URL"},
        {"https://quillary.app:80/downloads/x", "UNTRUSTED_UPDATE_URL"},
        {"https://evil.example/downloads/x", "UNTRUSTED_UPDATE_URL"},
        {"https://quillary.app@evil.example/downloads/x", "UNTRUSTED_UPDATE_URL"},
        {"https://quillary.app:443@evil.example/downloads/x", "UNTRUSTED_UPDATE_URL"},
        {"https://evil.example\\@quillary.app/downloads/x", "UNTRUSTED_UPDATE_URL"},
        {"https://evil.example#@quillary.app/downloads/x", "UNTRUSTED_UPDATE_URL"},
        {"https://quillary.app./downloads/x", "UNTRUSTED_UPDATE_URL"},
        {"https://quillary.app.evil.example/downloads/x", "UNTRUSTED_UPDATE_URL"},
        {"https://quillary.app%2eevil.example/downloads/x", "UNTRUSTED_UPDATE_URL"},
        {"https://sub.quillary.app/downloads/x", "UNTRUSTED_UPDATE_URL"},
        {"https://q\xC3\xBCillary.app/downloads/x", "UNTRUSTED_UPDATE_URL"},
        {"https://xn--quillary-.app/downloads/x", "INVALID_UPDATE_URL"},
        {"https://127.0.0.1/downloads/x", "UNTRUSTED_UPDATE_URL"},
        {"https://[::1]/downloads/x", "UNTRUSTED_UPDATE_URL"},
        {"https://quillary.app%00/downloads/x", "INVALID_UPDATE_URL"},
        {"https://quillary.app:99999/downloads/x", "INVALID_UPDATE_URL"},
        {"https://quillary.app:-1/downloads/x", "INVALID_UPDATE_URL"},
        {"https:///downloads/x", "UNTRUSTED_UPDATE_URL"},
        {"https://", "INVALID_UPDATE_URL"},
        {"/downloads/x", "INVALID_UPDATE_URL"},
        {"quillary.app/downloads/x", "INVALID_UPDATE_URL"},
        {"", "INVALID_UPDATE_URL"},
        {"https://quil lary.app/downloads/x", "INVALID_UPDATE_URL"},
    };
    for (const auto& c : cases) {
        auto result = quillary::updater::trustedUpdateUrl(c.text, host);
        EXPECT_EQ(result.ok ? std::string() : result.text(), c.error) << c.text;
        EXPECT_EQ(result.ok, std::string(c.error).empty()) << c.text;
    }
}

TEST(TrustedUpdateUrl, YieldsTheParsedAddress) {
    auto result =
        quillary::updater::trustedUpdateUrl("HTTPS://Quillary.App:443/downloads/a b/../c.deb", "quillary.app");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.text(), "https://quillary.app/downloads/c.deb");
}

}  // namespace
