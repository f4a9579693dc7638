#pragma once

namespace quillary {

// The whole program: builds the context, opens the window "main" and runs
// the event loop until the application ends. Start-up failures end the
// process with status 101.
int run();

}  // namespace quillary
