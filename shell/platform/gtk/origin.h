#pragma once
// The origin of an address as the shell compares origins: scheme, host and
// port, with scheme and host in lower case (hosts compare case-insensitively,
// also for the app's own scheme, whose host the URL parser leaves as written).
#include <glib.h>

#include <string>

namespace quillary::platform {

inline std::string originOf(const char* uri) {
    if (!uri) return {};
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return {};
    std::string origin = g_uri_get_scheme(parsed);
    origin += "://";
    if (const char* host = g_uri_get_host(parsed)) origin += host;
    for (char& c : origin) c = g_ascii_tolower(c);
    if (int port = g_uri_get_port(parsed); port > 0) origin += ":" + std::to_string(port);
    g_uri_unref(parsed);
    return origin;
}

// The bridge's message between the web process and the shell.
inline constexpr const char* kInvokeMessage = "quillary-invoke";

}  // namespace quillary::platform
