/*
 * Performs one HTTPS GET with libcurl for the updater and sorts the result into a FetchOutcome.
 * fetch sets up a Transfer and configure points both callbacks at it. During curl_easy_perform,
 * onHeader inspects each response head and onBody collects the body up to maxBodyBytes; either one
 * can abort the transfer after recording why in stop. Afterwards a recorded stop wins over curl's
 * code, a clean finish hands over the body, and other failures are split by whether a final head
 * arrived.
 */
#include "updater/http.h"

#include <curl/curl.h>

#include <mutex>
#include <string_view>

#include "updater/settings.h"
#include "updater/testing.h"

namespace quillary::updater {
namespace {

// Shared by both callbacks of one transfer and read by fetch afterwards; it lives on fetch's stack
// for the whole perform.
struct Transfer {
    CURL* curl = nullptr;
    std::uint64_t maxBodyBytes = 0;
    bool headDone = false;  // the final response head has arrived
    // Reset at each status line, so it tells only whether the current head carries a Location
    // field.
    bool sawLocation = false;
    FetchOutcome stop = FetchOutcome::Complete;  // why a callback ended the transfer
    std::string body;
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    // Once the final head is done, further header lines are trailers and pass through.
    if (t->headDone) return n;  // trailers
    // A status line starts a new head, as happens for each redirect and each interim answer.
    if (line.rfind("HTTP/", 0) == 0) {
        t->sawLocation = false;
        return n;
    }
    // Field names compare without regard to letter case, so "Location:" and "LOCATION:" both
    // count.
    if (line.size() >= 9 && curl_strnequal(line.data(), "location:", 9)) t->sawLocation = true;
    // Only the blank line that ends a head goes on to the status checks.
    if (line != "\r\n" && line != "\n") return n;

    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return n;                                     // interim answer
    if (status >= 300 && status < 400 && t->sawLocation) return n;  // redirect to follow
    t->headDone = true;
    // Returning 0, fewer bytes than curl gave, aborts the transfer; stop records the reason
    // because curl's own code would not tell it apart.
    if (status >= 400 && status <= 599) {
        t->stop = FetchOutcome::ErrorStatus;
        return 0;
    }
    curl_off_t declared = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    // A declared length of 0 or an unknown one (-1) passes here, leaving onBody's limit. For
    // example, 5,000,000 declared against a 1,000,000 limit stops before any body byte arrives.
    if (declared > 0 && static_cast<std::uint64_t>(declared) > t->maxBodyBytes) {
        t->stop = FetchOutcome::DeclaredTooLarge;
        return 0;
    }
    return n;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // The chunk is counted before it is appended, so the body never exceeds maxBodyBytes; a body
    // of exactly the limit is kept.
    if (t->body.size() + n > t->maxBodyBytes) {
        t->stop = FetchOutcome::BodyTooLarge;
        return CURL_WRITEFUNC_ERROR;
    }
    t->body.append(data, n);
    return n;
}

bool configure(CURL* curl, const FetchRequest& request, Transfer& t, curl_slist*& connectTo) {
    // Only https is allowed, for the first URL and for every redirect, with peer and host
    // verification on. NOSIGNAL keeps libcurl's timeouts from relying on signals, which matters
    // off the main thread. The && chain stops at the first option that fails.
    bool ok = curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str()) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMs) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t) == CURLE_OK;
#ifdef QUILLARY_UPDATER_TESTING
    // Test builds only: a CA file and a connect-to mapping can be supplied. The list is handed
    // back through connectTo because curl uses it during perform, and fetch frees it afterwards.
    const auto& o = testing::overrides();
    if (ok && !o.caFile.empty()) ok = curl_easy_setopt(curl, CURLOPT_CAINFO, o.caFile.c_str()) == CURLE_OK;
    if (ok && !o.connectTo.empty()) {
        connectTo = curl_slist_append(nullptr, o.connectTo.c_str());
        ok = connectTo && curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo) == CURLE_OK;
    }
#else
    (void)connectTo;
#endif
    return ok;
}

}  // namespace

FetchResult fetch(const FetchRequest& request) {
    // curl_global_init runs once per process through call_once; if it fails, every fetch returns a
    // default FetchResult.
    static std::once_flag globalInit;
    static bool globalOk = false;
    std::call_once(globalInit, [] { globalOk = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    FetchResult result;
    if (!globalOk) return result;

    Transfer t;
    t.curl = curl_easy_init();
    if (!t.curl) return result;
    t.maxBodyBytes = request.maxBodyBytes;
    curl_slist* connectTo = nullptr;
    // On a setup failure the handle and any connect-to list are freed and the default result is
    // returned.
    if (!configure(t.curl, request, t, connectTo)) {
        curl_easy_cleanup(t.curl);
        curl_slist_free_all(connectTo);
        return result;
    }
    CURLcode code = curl_easy_perform(t.curl);
    // The status is read before cleanup frees the handle; it also keeps an error status when
    // onHeader aborted.
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_cleanup(t.curl);
    // The list is freed only after cleanup, since the handle refers to it until then.
    curl_slist_free_all(connectTo);

    if (t.stop != FetchOutcome::Complete) {
        result.outcome = t.stop;
    } else if (code == CURLE_OK) {
        result.outcome = FetchOutcome::Complete;
        result.body = std::move(t.body);
    } else {
        // After a final head, the failure happened in the body, for example a timeout partway
        // through; before one, no usable response arrived.
        result.outcome = t.headDone ? FetchOutcome::BodyFailed : FetchOutcome::NoResponse;
    }
    return result;
}

}  // namespace quillary::updater
