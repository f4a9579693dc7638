#pragma once
// The local backend's address the launcher hands to the window at start
// (each user has a port of their own). Only a loopback HTTP address with a
// port is taken; the document reads it before any of its own scripts run.
#include <optional>
#include <string>

namespace quillary {

// "http://127.0.0.1:PORT" (or localhost) as given, else nothing.
std::optional<std::string> loopbackBackendUrl(const char* given);

// The start script that tells the document the address (not writable by it).
std::string backendAddressScript(const std::string& url);

}  // namespace quillary
