// The URL parser against the Web Platform Tests' URL parsing cases.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "updater/url.h"

namespace {

using quillary::url::Url;

// The JSON holds lone UTF-16 surrogate escapes that a JavaScript string
// would carry and a UTF-8 reader refuses; browsers turn them into U+FFFD
// before parsing, so the loader does the same.
std::string replaceLoneSurrogates(const std::string& text) {
    auto surrogateAt = [&](size_t i, bool high) {
        if (i + 6 > text.size() || text[i] != '\\' || (text[i + 1] != 'u' && text[i + 1] != 'U')) return false;
        unsigned v = std::stoul(text.substr(i + 2, 4), nullptr, 16);
        return high ? (v >= 0xD800 && v <= 0xDBFF) : (v >= 0xDC00 && v <= 0xDFFF);
    };
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += "\\\\";
            i += 2;
        } else if (surrogateAt(i, true) && surrogateAt(i + 6, false)) {
            out += text.substr(i, 12);
            i += 12;
        } else if (surrogateAt(i, true) || surrogateAt(i, false)) {
            out += "\\uFFFD";
            i += 6;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string hostOf(const Url& u) {
    std::string h = u.host.value_or("");
    if (u.port) h += ":" + std::to_string(*u.port);
    return h;
}

TEST(UrlParser, AgreesWithWebPlatformTests) {
    std::ifstream file(QUILLARY_UPDATER_FIXTURES "/urltestdata.json");
    ASSERT_TRUE(file) << "fixture missing";
    std::stringstream raw;
    raw << file.rdbuf();
    auto cases = nlohmann::json::parse(replaceLoneSurrogates(raw.str()));

    int checked = 0;
    for (const auto& c : cases) {
        if (!c.is_object()) continue;  // comments
        const std::string input = c["input"];
        SCOPED_TRACE("input: " + input);
        std::optional<Url> base;
        if (!c["base"].is_null()) {
            base = quillary::url::parse(c["base"].get<std::string>());
            ASSERT_TRUE(base) << "base does not parse: " << c["base"];
        }
        auto parsed = quillary::url::parse(input, base ? &*base : nullptr);
        ++checked;
        if (c.value("failure", false)) {
            EXPECT_FALSE(parsed) << "parsed as " << parsed->href();
            continue;
        }
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->href(), c["href"].get<std::string>());
        EXPECT_EQ(parsed->scheme + ":", c["protocol"].get<std::string>());
        EXPECT_EQ(parsed->username, c["username"].get<std::string>());
        EXPECT_EQ(parsed->password, c["password"].get<std::string>());
        EXPECT_EQ(hostOf(*parsed), c["host"].get<std::string>());
        EXPECT_EQ(parsed->host.value_or(""), c["hostname"].get<std::string>());
        EXPECT_EQ(parsed->port ? std::to_string(*parsed->port) : "", c["port"].get<std::string>());
        EXPECT_EQ(parsed->pathname(), c["pathname"].get<std::string>());
        EXPECT_EQ(parsed->query && !parsed->query->empty() ? "?" + *parsed->query : "", c["search"].get<std::string>());
        EXPECT_EQ(parsed->fragment && !parsed->fragment->empty() ? "#" + *parsed->fragment : "",
                  c["hash"].get<std::string>());
    }
    EXPECT_GT(checked, 500);
}

}  // namespace
