// Starting programs and threads through the platform layer, and the texts a
// refusal carries to the document.
#include "platform/platform.h"
#include "platform/posix/process.h"

#include <gtest/gtest.h>

#include <atomic>

namespace quillary::platform {
namespace {

// Each Launch is written as {argv, quietOutput, answerWaitMs}, so {{"false"}, true, 5000} runs
// false quietly and waits up to five seconds for it.
TEST(Launch, ReportsStartAndRefusal) {
    struct Case {
        Launch launch;
        bool ok;
        std::string text;  // the failure's text, or its start when it ends with "*"
    };
    // With answerWaitMs 0 the exit status is never looked at, so "false" is accepted. With 5000
    // its status 1 becomes the refusal text. An empty argv is refused before anything starts.
    const Case cases[] = {
        {{{"true"}, true, 0}, true, ""},
        {{{"true"}, true, 5000}, true, ""},
        {{{"false"}, true, 0}, true, ""},  // not waited for: started is enough
        {{{"false"}, true, 5000}, false, "false failed with status 1"},
        {{{"sh", "-c", "exit 4"}, true, 5000}, false, "sh failed with status 4"},
        {{{"/bin/sh", "-c", "exit 0"}, false, 5000}, true, ""},  // a path is started as it is
        {{{"quillary-no-such-program"}, true, 0}, false, "*"},
        {{{}, true, 0}, false, "no program to start"},
    };
    for (const auto& c : cases) {
        Answer a = launch(c.launch);
        // The last argument labels the case in failure messages, for example "exit 4" for the sh
        // cases.
        const std::string name = c.launch.argv.empty() ? "(none)" : c.launch.argv.back();
        EXPECT_EQ(a.ok, c.ok) << name;
        if (c.ok) {
            EXPECT_TRUE(a.value.is_null()) << name;
        } else if (c.text == "*") {
            EXPECT_FALSE(a.text().empty()) << name;
        } else {
            EXPECT_EQ(a.text(), c.text) << name;
        }
    }
}

TEST(Launch, StillRunningCountsAsAccepted) {
    // sleep 2 outlives the 200 ms wait, so launch returns while it is still running and counts it
    // as accepted.
    Answer a = launch({{"sleep", "2"}, true, 200});
    EXPECT_TRUE(a.ok);
}

TEST(OpenWithSystem, RefusesProgramsThatAreNoNames) {
    // An empty name, an absolute path and a relative path are all refused with the same message,
    // quoting the program as given.
    for (const char* program : {"", "/usr/bin/xdg-open", "./opener"}) {
        Answer a = openWithSystem("https://quillary.app/", std::string(program));
        ASSERT_FALSE(a.ok) << program;
        EXPECT_EQ(a.text(), "cannot open https://quillary.app/ with \"" + std::string(program) +
                                "\": give a program name found on PATH");
    }
}

TEST(OpenWithSystem, AFailingHandlerRefuses) {
    Answer refused = openWithSystem("mailto:a@b.example", std::string("false"));
    ASSERT_FALSE(refused.ok);
    // The refusal puts "cannot open <url>: " before launch's own status text.
    EXPECT_EQ(refused.text(), "cannot open mailto:a@b.example: false failed with status 1");
    Answer accepted = openWithSystem("mailto:a@b.example", std::string("true"));
    EXPECT_TRUE(accepted.ok);
    EXPECT_TRUE(accepted.value.is_null());
}

TEST(RunOnNewThread, RunsTheWorkOrSaysWhyNot) {
    std::atomic<int> ran{0};
    // An 8 MiB stack (8 << 20 bytes). runOnNewThread waits for the work, so ran is already 1 when
    // it returns.
    Answer a = runOnNewThread(std::size_t(8) << 20, "quillary-test", [&] { ran = 1; });
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(ran.load(), 1);

    // A 2^60-byte stack cannot be made. The text carries the system's reason with "(os error ",
    // and the work never runs, so ran stays 1.
    Answer refused = runOnNewThread(std::size_t(1) << 60, "quillary-test", [&] { ran = 2; });
    ASSERT_FALSE(refused.ok);
    EXPECT_NE(refused.text().find("(os error "), std::string::npos) << refused.text();
    EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace quillary::platform
