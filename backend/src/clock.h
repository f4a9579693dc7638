// The wall clock every expiry, session and billing rule reads. Tests move it
// forward instead of waiting.
#pragma once
#include <cstdint>
#include <string>

namespace qb {

// Milliseconds since the Unix epoch: the system clock plus the test offset.
int64_t now_ms();

// Test seam: from now on now_ms() adds the whole number of milliseconds
// written in `path` (read at each call; a missing or empty file adds none).
// Only a test install turns this on (serve --test-clock with --test-checkout).
void use_clock_file(std::string path);

// Test seam for in-process tests: a fixed offset in milliseconds.
void set_clock_offset(int64_t ms);

}  // namespace qb
