/*
 * Tests route, which checks a command name, its arguments and the calling window and origin, then
 * returns either a rejection or a deferred work function; it also tests encodeAnswer and
 * addressInOpenerScope. Every case builds a fresh Recorder whose Services lambdas log each call.
 * An empty log proves that a rejection did no work, and a granted command's log shows which
 * service ran and with which arguments. Failure texts are searched for key words rather than
 * matched whole.
 */
#include "core/bridge.h"
#include "core/opener_scope.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillary::bridge {
namespace {

using nlohmann::json;

// Services that record what reaches them.
struct Recorder {
    // One entry per service call, in the form "check v", "download url sha" or "open url [with
    // program]". RunsGrantedCommands compares the whole list.
    std::vector<std::string> calls;
    // When set, openWithSystem fails with exactly this text instead of succeeding, so
    // OpenerRefusalRejects can check that the text reaches the answer unchanged.
    std::optional<std::string> openerRefusal;
    // checkForUpdate returns this as it stands, so a test can put a full UpdateInfo here before
    // calling services().
    Answer updateResult{true, json{{"available", false}}};

    // The lambdas capture this, so the Recorder must outlive the Services and every work() call
    // made through them; each test keeps both in the same scope.
    Services services() {
        Services s;
        s.version = "0.1.7";
        s.localOrigin = "quillary://localhost";
        s.windowLabel = "main";
        // With only these two granted, plugin:window|close is refused as not allowed, while
        // check_for_update and download_and_install_update still route, as the cases below show.
        s.grantedCommands = {"plugin:app|version", "plugin:opener|open_url"};
        s.checkForUpdate = [this](const std::string& v) {
            calls.push_back("check " + v);
            return updateResult;
        };
        s.downloadAndInstallUpdate = [this](const std::string& url, const std::string& sha) {
            calls.push_back("download " + url + " " + sha);
            // The download stub always fails. Its granted case therefore expects ok false without
            // a rejection: a failing service answer comes out of work(), not out of routing.
            return Answer{false, json("UPDATE_HASH_MISMATCH")};
        };
        s.openWithSystem = [this](const std::string& url, const std::optional<std::string>& with) {
            calls.push_back("open " + url + (with ? " with " + *with : ""));
            return openerRefusal ? Answer::failure(*openerRefusal) : Answer::success();
        };
        return s;
    }
};

// The window label and origin that services() declares; every granted case calls as this caller.
const Caller kMain{"main", "quillary://localhost"};

struct Rejection {
    const char* command;
    json args;
    Caller caller;
    // Each word must appear somewhere in the rejection text; the order and the rest of the wording
    // are free.
    std::vector<std::string> mentions;  // the text names these
};

TEST(Bridge, RejectsBeforeAnyWork) {
    const Rejection cases[] = {
        {"no_such_command", json::object(), kMain, {"no_such_command", "not found"}},
        {"plugin:window|close", json::object(), kMain, {"plugin:window|close", "not allowed"}},
        {"check_for_update", json::object(), kMain, {"check_for_update", "missing", "currentVersion"}},
        {"check_for_update", json{{"currentVersion", 7}}, kMain, {"check_for_update", "currentVersion", "string"}},
        {"check_for_update", json{{"currentVersion", nullptr}}, kMain, {"currentVersion", "string"}},
        {"download_and_install_update",
         json{{"sha256", "ab"}},
         kMain,
         {"download_and_install_update", "missing", "url"}},
        {"download_and_install_update",
         json{{"url", "https://quillary.app/downloads/x"}, {"sha256", 5}},
         kMain,
         {"download_and_install_update", "sha256", "string"}},
        {"plugin:opener|open_url", json::object(), kMain, {"open_url", "missing", "url"}},
        {"plugin:opener|open_url", json{{"url", "https://x.example/"}, {"with", 3}}, kMain, {"with", "string"}},
        {"plugin:opener|open_url", json{{"url", "file:///etc/passwd"}}, kMain, {"file:///etc/passwd"}},
        {"plugin:opener|open_url", json{{"url", "javascript:alert(1)"}}, kMain, {"javascript:alert(1)"}},
        {"plugin:app|version", json::object(), {"main", "https://elsewhere.example"}, {"not allowed"}},
        {"check_for_update", json{{"currentVersion", "0.1.7"}}, {"main", "https://elsewhere.example"}, {"not allowed"}},
        {"plugin:app|version", json::object(), {"other", "quillary://localhost"}, {"not allowed"}},
        // No sending frame (a frame the web process would not vouch for), or a near miss of the local origin.
        {"plugin:app|version", json::object(), {"main", ""}, {"not allowed"}},
        {"plugin:app|version", json::object(), {"main", "quillary://localhost.evil"}, {"not allowed"}},
        {"plugin:app|version", json::object(), {"main", "quillary://localhost:8080"}, {"not allowed"}},
        {"plugin:app|version", json::object(), {"main", "http://localhost"}, {"not allowed"}},
    };
    // For each case: a rejection exists, it is not ok, its value is a string holding every
    // mention, and no service was called.
    for (const auto& c : cases) {
        Recorder rec;
        Services s = rec.services();
        Routed r = route(c.command, c.args, c.caller, s);
        ASSERT_TRUE(r.rejection) << c.command << " " << c.args;
        EXPECT_FALSE(r.rejection->ok);
        ASSERT_TRUE(r.rejection->value.is_string());
        const std::string text = r.rejection->value.get<std::string>();
        for (const auto& word : c.mentions) EXPECT_NE(text.find(word), std::string::npos) << text << " lacks " << word;
        // An empty log shows that the argument and caller checks finish before any service runs.
        EXPECT_TRUE(rec.calls.empty()) << c.command;
    }
}

struct Granted {
    const char* command;
    json args;
    bool ok;
    Value value;
    std::vector<std::string> calls;
};

TEST(Bridge, RunsGrantedCommands) {
    const Granted cases[] = {
        {"plugin:app|version", json::object(), true, json("0.1.7"), {}},
        {"plugin:app|version", json(nullptr), true, json("0.1.7"), {}},
        {"check_for_update", json{{"currentVersion", "0.1.7"}}, true, json{{"available", false}}, {"check 0.1.7"}},
        {"download_and_install_update",
         json{{"url", "https://u/x.dmg"}, {"sha256", "ab"}},
         false,
         json("UPDATE_HASH_MISMATCH"),
         {"download https://u/x.dmg ab"}},
        {"plugin:opener|open_url",
         json{{"url", "https://quillary.app/terms"}},
         true,
         json(nullptr),
         {"open https://quillary.app/terms"}},
        {"plugin:opener|open_url",
         json{{"url", "mailto:a@b.example"}, {"with", nullptr}},
         true,
         json(nullptr),
         {"open mailto:a@b.example"}},
        {"plugin:opener|open_url",
         json{{"url", "tel:+15551234"}, {"with", "firefox"}},
         true,
         json(nullptr),
         {"open tel:+15551234 with firefox"}},
    };
    for (const auto& c : cases) {
        Recorder rec;
        Services s = rec.services();
        Routed r = route(c.command, c.args, kMain, s);
        ASSERT_FALSE(r.rejection) << c.command << ": " << r.rejection->value;
        // work() runs only once routing has accepted the call, and its answer carries the
        // service's ok and value unchanged.
        Answer a = r.work();
        EXPECT_EQ(a.ok, c.ok) << c.command;
        EXPECT_EQ(a.value, c.value) << c.command;
        EXPECT_EQ(rec.calls, c.calls) << c.command;
    }
}

// Hosts and schemes compare without regard to letter case, as URLs compare them.
TEST(Bridge, LocalOriginIgnoresLetterCase) {
    for (const char* origin : {"quillary://LOCALHOST", "QUILLARY://LocalHost"}) {
        Recorder rec;
        Services s = rec.services();
        Routed r = route("plugin:app|version", json::object(), {"main", origin}, s);
        ASSERT_FALSE(r.rejection) << origin;
        EXPECT_EQ(r.work().value, Value("0.1.7"));
    }
}

TEST(Bridge, OpenerRefusalRejects) {
    Recorder rec;
    rec.openerRefusal = "cannot open https://x.example/: xdg-open failed with status 4";
    Services s = rec.services();
    // Routing accepts this URL; the refusal comes only from work(), with the service's text as the
    // value.
    Routed r = route("plugin:opener|open_url", json{{"url", "https://x.example/"}}, kMain, s);
    ASSERT_FALSE(r.rejection);
    Answer a = r.work();
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, Value(*rec.openerRefusal));
}

TEST(Bridge, AnswersAreEncodedForTheDocument) {
    // Encoded as compact JSON with "ok" before "value" and no spaces.
    EXPECT_EQ(encodeAnswer({true, Value("0.1.7")}), R"({"ok":true,"value":"0.1.7"})");
    EXPECT_EQ(encodeAnswer({false, Value("UPDATE_HASH_MISMATCH")}), R"({"ok":false,"value":"UPDATE_HASH_MISMATCH"})");
}

// An UpdateInfo reaches the document with its keys in the order the updater
// gave them, not sorted.
TEST(Bridge, UpdateInfoKeepsItsKeyOrderOnTheWire) {
    Recorder rec;
    // The keys are set in this order, which is not alphabetical. Sorted output would begin
    // available, notes, platform, so the expected text proves that insertion order survives; the
    // padded version and empty notes also pass through untouched.
    Value info;
    info["available"] = true;
    info["version"] = " 0.1.8 ";
    info["notes"] = "";
    info["url"] = "https://quillary.app/downloads/q.deb";
    info["sha256"] = std::string(64, 'a');
    info["platform"] = "linux";
    rec.updateResult = {true, info};
    Services s = rec.services();
    Routed r = route("check_for_update", json{{"currentVersion", "0.1.7"}}, kMain, s);
    ASSERT_FALSE(r.rejection);
    EXPECT_EQ(encodeAnswer(r.work()), R"({"ok":true,"value":{"available":true,"version":" 0.1.8 ","notes":"","url":)"
                                      R"("https://quillary.app/downloads/q.deb","sha256":")" +
                                          std::string(64, 'a') + R"(","platform":"linux"}})");
}

// Accepted addresses come back normalised: the scheme is lowered, the host keeps its case,
// surrounding whitespace is stripped and an inner tab is dropped. Other schemes, "https:" without
// "//", a missing host, relative paths, empty input and a control byte all give nullopt.
TEST(OpenerScope, AllowsOnlyTheFourSchemes) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"mailto:support@quillary.app", "mailto:support@quillary.app"},
        {"tel:+15551234", "tel:+15551234"},
        {"http://127.0.0.1:54321/x", "http://127.0.0.1:54321/x"},
        {"https://quillary.app/privacy?x=1#y", "https://quillary.app/privacy?x=1#y"},
        {"HTTPS://Quillary.app/", "https://Quillary.app/"},
        {"  https://quillary.app/\n", "https://quillary.app/"},
        {"ht\ttps://quillary.app/", "https://quillary.app/"},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"data:text/html,hi", std::nullopt},
        {"ftp://quillary.app/", std::nullopt},
        {"https:quillary.app", std::nullopt},
        {"https://", std::nullopt},
        {"quillary://localhost/index.html", std::nullopt},
        {"/relative/path", std::nullopt},
        {"", std::nullopt},
        {"https://quillary.app/\x01x", std::nullopt},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(addressInOpenerScope(url), expected) << url;
}

}  // namespace
}  // namespace quillary::bridge
