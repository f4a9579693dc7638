// Semantic-version parsing and ordering: our own edge cases and the shared
// conformance vectors.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "semver.h"

namespace {

namespace semver = quillary::semver;

semver::Version v(const std::string& text) {
    auto parsed = semver::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(semver::Version{});
}

TEST(Semver, ParsesStrictForms) {
    auto full = v("18446744073709551615.0.7-rc.1.x-y+build.007");
    EXPECT_EQ(full.major, 18446744073709551615ull);
    EXPECT_EQ(full.patch, 7u);
    EXPECT_EQ(full.preRelease, (std::vector<std::string>{"rc", "1", "x-y"}));
    EXPECT_EQ(full.build, (std::vector<std::string>{"build", "007"}));

    for (const char* bad :
         {"v0.1.8", "0.1", "0.1.7.1", "", " 0.1.7", "0.1.7 ", "01.1.7", "0.1.7-01", "0.1.7-", "0.1.7+", "0.1.7-a..b",
          "0.1.7+a_b", "18446744073709551616.0.0", "0.1.7-ä", "0..7", "-0.1.7", "0.1.-7"})
        EXPECT_FALSE(semver::parse(bad)) << bad;
}

TEST(Semver, OrdersByPrecedenceThenBuild) {
    // Each version orders strictly after the one before it.
    const char* chain[] = {"0.1.7-1",
                           "0.1.7-2",
                           "0.1.7-10",
                           "0.1.7-a",
                           "0.1.7-beta",
                           "0.1.7-beta.1",
                           "0.1.7-beta.2",
                           "0.1.7-beta.10",
                           "0.1.7-beta.a",
                           "0.1.7",
                           "0.1.7+1",
                           "0.1.7+01",
                           "0.1.7+2",
                           "0.1.7+10",
                           "0.1.7+10.a",
                           "0.1.7+a",
                           "0.1.7+b",
                           "0.1.8-beta.1",
                           "0.1.8",
                           "0.2.0",
                           "1.0.0",
                           "10.0.0",
                           "18446744073709551615.0.0"};
    for (size_t i = 1; i < std::size(chain); ++i) {
        EXPECT_LT(semver::compare(v(chain[i - 1]), v(chain[i])), 0) << chain[i - 1] << " < " << chain[i];
        EXPECT_GT(semver::compare(v(chain[i]), v(chain[i - 1])), 0) << chain[i] << " > " << chain[i - 1];
    }
    EXPECT_EQ(semver::compare(v("0.1.7+a.1"), v("0.1.7+a.1")), 0);
    EXPECT_EQ(semver::comparePrecedence(v("0.1.7+2"), v("0.1.7")), 0);
}

TEST(Semver, AgreesWithSharedVectors) {
    std::ifstream file(QUILLARY_UPDATER_FIXTURES "/semver_vectors.json");
    ASSERT_TRUE(file);
    auto data = nlohmann::json::parse(file);
    for (const auto& s : data["valid"]["items"]) EXPECT_TRUE(semver::parse(s.get<std::string>())) << s;
    // A "v" prefix and components beyond 64 bits are refused here.
    for (const auto& s : data["valid"]["not_strict"]) EXPECT_FALSE(semver::parse(s.get<std::string>())) << s;
    for (const auto& s : data["valid"]["valid_huge_numbers"]) EXPECT_FALSE(semver::parse(s.get<std::string>())) << s;
    for (const auto& s : data["invalid"]["items"]) EXPECT_FALSE(semver::parse(s.get<std::string>())) << s;

    const auto& chain = data["precedence_chain_ascending"]["items"];
    for (size_t i = 1; i < chain.size(); ++i)
        EXPECT_LT(semver::compare(v(chain[i - 1]), v(chain[i])), 0) << chain[i - 1] << " < " << chain[i];
    for (const auto& pair : data["greater_than_pairs"]["items"])
        EXPECT_GT(semver::compare(v(pair[0]), v(pair[1])), 0) << pair[0] << " > " << pair[1];
    for (const auto& pair : data["equal_precedence_pairs"]["items"]) {
        EXPECT_EQ(semver::comparePrecedence(v(pair[0]), v(pair[1])), 0) << pair;
        // Build metadata still separates them in the full order.
        EXPECT_NE(semver::compare(v(pair[0]), v(pair[1])), 0) << pair;
    }
}

}  // namespace
