/*
 * Starts programs through GLib and reaps each child itself, opens addresses with xdg-open or
 * another program found on PATH, and runs work on a new thread with a chosen stack size. launch
 * either returns at once or waits up to answerWaitMs for the child to end, so that a quick
 * non-zero exit becomes a failure. openWithSystem builds on launch with a five-second wait.
 */
#include "platform/posix/process.h"

#include <glib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/platform.h"

namespace quillary::platform {

Answer launch(const Launch& l) {
    if (l.argv.empty()) return Answer::failure("no program to start");
    // The copy gives g_spawn_async the mutable gchar* pointers it takes, and args is not resized
    // afterwards, so those pointers stay valid.
    std::vector<std::string> args = l.argv;
    std::vector<gchar*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // GLib does not reap the child with this flag, so every path below ends in a waitpid, either
    // detached or direct.
    auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD);
    if (l.quietOutput) flags = GSpawnFlags(flags | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    GPid pid = 0;
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, &pid, &error)) {
        std::string text = error->message;
        g_error_free(error);
        return Answer::failure(std::move(text));
    }
    // A detached thread blocks in waitpid, retrying on EINTR, so the child is reaped however long
    // it runs.
    auto reapLater = [pid] {
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return Answer::success();
    };
    if (l.answerWaitMs <= 0) return reapLater();
    // The program usually answers at once; one that stays (a browser it
    // started in the foreground) has accepted.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    // If pidfd_open fails, the child counts as exited and the waitpid below blocks until it ends.
    bool exited = true;
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        exited = poll(&p, 1, l.answerWaitMs) > 0;
        close(pidfd);
    }
    if (!exited) return reapLater();
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return Answer::success();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Answer::success();
    // A child killed by a signal reports -1; an exit code of 2 from xdg-open gives "xdg-open
    // failed with status 2".
    return Answer::failure(l.argv[0] + " failed with status " +
                           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
}

Answer openWithSystem(const std::string& uri, const std::optional<std::string>& program) {
    std::string launcher = program.value_or("xdg-open");
    // Only bare program names are accepted, so the launcher is always looked up on PATH.
    if (launcher.empty() || launcher.find('/') != std::string::npos)
        return Answer::failure("cannot open " + uri + " with \"" + launcher + "\": give a program name found on PATH");
    Answer opened = launch({{launcher, uri}, /*quietOutput=*/true, /*answerWaitMs=*/5000});
    if (!opened.ok) return Answer::failure("cannot open " + uri + ": " + opened.text());
    return opened;
}

namespace {
void* runWork(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}
}  // namespace

Answer runOnNewThread(std::size_t stackBytes, const char* name, const std::function<void()>& work) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, stackBytes);
    pthread_t thread{};
    // Passing the address of work is possible because pthread_join below returns only after the
    // thread has finished with it.
    if (rc == 0) rc = pthread_create(&thread, &attr, runWork, const_cast<std::function<void()>*>(&work));
    pthread_attr_destroy(&attr);
    if (rc != 0) return Answer::failure(std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")");
    pthread_setname_np(thread, name);
    pthread_join(thread, nullptr);
    return Answer::success();
}

}  // namespace quillary::platform
