#pragma once
// One HTTPS GET with the updater's rules: https only (also for redirects),
// a whole-request time limit, and early stops once the response head shows
// an error status or a declared length above the caller's limit.
#include <cstdint>
#include <string>

namespace quillary::updater {

struct FetchRequest {
    std::string url;
    std::string userAgent;
    long timeoutMs = 0;
    std::uint64_t maxBodyBytes = 0;
};

enum class FetchOutcome {
    ClientFailed,      // the client could not be built
    NoResponse,        // no final response head arrived
    ErrorStatus,       // the final status was 400-599; the body was not read
    DeclaredTooLarge,  // Content-Length above the limit; the body was not read
    BodyFailed,        // the body could not be read in full
    BodyTooLarge,      // the body grew past the limit
    Complete,
};

struct FetchResult {
    FetchOutcome outcome = FetchOutcome::ClientFailed;
    long status = 0;
    std::string body;
};

FetchResult fetch(const FetchRequest& request);

}  // namespace quillary::updater
