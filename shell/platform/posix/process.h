#pragma once
// Programs and threads of the shell's own, without the window toolkit: the
// updater and the window share this one way of handing work to the system.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/answer.h"

namespace quillary::platform {

struct Launch {
    std::vector<std::string> argv;  // argv[0] is found on PATH unless it holds a "/"
    bool quietOutput = false;       // standard output and error to /dev/null
    // Above 0: wait this long for the program to end; ending with a status
    // other than 0 is a refusal, still running counts as accepted.
    int answerWaitMs = 0;
};

// Starts the program; it is reaped on a thread of its own, so the caller
// never leaves a zombie behind. Null, or a failure whose text says why (the
// system's reason, or "<argv[0]> failed with status N").
Answer launch(const Launch& launch);

// Runs `work` on a new thread with a stack of `stackBytes` and waits for it.
// A failure with the system's reason when no such thread can be made.
Answer runOnNewThread(std::size_t stackBytes, const char* name, const std::function<void()>& work);

}  // namespace quillary::platform
