// Start-up failures end the process with status 101 and one line on
// standard error, before any window exists.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// The parent's environment, copied and filtered for the child in runShell.
extern char** environ;

namespace {

struct Outcome {
    int status = -1;
    std::string err;
};

// Runs `program` with no display and the extra environment `extra`.
Outcome runShell(const char* program, std::vector<std::string> extra) {
    // Copies the parent environment without the display variables, so the shell can reach no
    // display, and without any QUILLARY_TEST_ variable, so only the case's own switch is set.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("QUILLARY_TEST_", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);

    // The child's standard error goes to the pipe's write end, its copy of the read end is closed,
    // and its standard output goes to /dev/null.
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid;
    Outcome out;
    int rc = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end before reading; otherwise read never sees end of file
    // and the loop blocks after the child exits.
    close(fds[1]);
    // If the spawn fails, status stays -1, which fails the 101 check.
    if (rc != 0) {
        close(fds[0]);
        return out;
    }
    char buf[4096];
    // Reads until end of file, which comes once the child and everything it started have closed
    // standard error.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.err.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal yields -1 rather than an exit status.
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

struct Case {
    const char* program;
    std::vector<std::string> env;
    // The start of the single line expected on standard error.
    const char* prefix;
};

TEST(StartFailure, ExitsWith101AndOneLine) {
    // QUILLARY_TEST_SHELL and QUILLARY_SHELL are program paths supplied by the build.
    const Case cases[] = {
        {QUILLARY_TEST_SHELL,
         {"QUILLARY_TEST_FAIL_CONTEXT=1"},
         "the generated application context panicked during creation: "},
        {QUILLARY_TEST_SHELL, {"QUILLARY_TEST_FAIL_THREAD=1"}, "unable to create thread with 8MiB stack: "},
        // The shipped build does not honour the test switch: it gets past the
        // context and fails only for want of a display.
        {QUILLARY_SHELL, {"QUILLARY_TEST_FAIL_CONTEXT=1"}, "error while running Quillary: "},
    };
    for (const Case& c : cases) {
        Outcome o = runShell(c.program, c.env);
        EXPECT_EQ(o.status, 101) << c.prefix << o.err;
        EXPECT_EQ(o.err.rfind(c.prefix, 0), 0u) << o.err;
        ASSERT_FALSE(o.err.empty());
        // The first newline must be the last byte, which means exactly one line ending in a
        // newline.
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
    }
}

}  // namespace
