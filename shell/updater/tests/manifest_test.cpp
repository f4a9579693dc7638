// UpdateManifest decoding.
#include <gtest/gtest.h>

#include "updater/manifest.h"

namespace {

using quillary::updater::decodeManifest;

TEST(UpdateManifest, DecodesListedKeysAndIgnoresOthers) {
    // The two "version" keys inside "extra" sit at depth two and are allowed; values come back
    // untouched, spaces and case included.
    auto m = decodeManifest(R"({"extra":{"version":1,"version":2},"sha256":"AB","url":"u","version":" 1.0.0 ",
                               "notes":"n","list":[1]})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->version, " 1.0.0 ");
    EXPECT_EQ(m->notes, "n");
    EXPECT_EQ(m->url, "u");
    EXPECT_EQ(m->sha256, "AB");

    auto noNotes = decodeManifest(R"({"version":"1.0.0","url":"u","sha256":"s","notes":null})");
    ASSERT_TRUE(noNotes);
    EXPECT_EQ(noNotes->notes, "");
    // Unlisted keys may repeat; only the four listed ones are tracked.
    EXPECT_TRUE(decodeManifest(R"({"version":"1.0.0","url":"u","sha256":"s","x":1,"x":2})"));
}

TEST(UpdateManifest, RefusesInvalidBodies) {
    // Each body breaks one rule: not JSON, empty, not an object, a required key missing, a listed
    // key repeated (a null notes counts), a wrong type, text after the object, or a byte the
    // parser refuses inside a string.
    const char* bodies[] = {
        "<!doctype html><html><body>Not found</body></html>",
        "",
        "[]",
        "\"1.0.0\"",
        R"({"version":"1.0.0","url":"u"})",
        R"({"version":"1.0.0","sha256":"s"})",
        R"({"url":"u","sha256":"s"})",
        R"({"version":"1.0.0","url":"u","sha256":"s","version":"1.0.0"})",
        R"({"version":"1.0.0","url":"u","sha256":"s","notes":null,"notes":"n"})",
        R"({"version":1,"url":"u","sha256":"s"})",
        R"({"version":"1.0.0","url":null,"sha256":"s"})",
        R"({"version":"1.0.0","url":"u","sha256":["s"]})",
        R"({"version":"1.0.0","url":"u","sha256":"s","notes":7})",
        R"({"version":"1.0.0","url":"u","sha256":"s"} trailing)",
        "{\"version\":\"1.0.0\",\"url\":\"u\",\"sha256\":\"\xff\"}",
    };
    // The body is streamed into the failure message so it names the case.
    for (const char* body : bodies) EXPECT_FALSE(decodeManifest(body)) << body;
}

}  // namespace
