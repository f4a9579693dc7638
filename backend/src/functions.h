// Server functions (/functions/v1/<name>) and admin commands are added by
// modules outside this folder through these registries.
#pragma once
#include <httplib.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "context.h"
#include "schema.h"
#include "store.h"

namespace qb {

class Auth;
class Storage;

// Everything a function or command may use.
struct Services {
  Store& store;
  Storage& storage;
  Auth& auth;
  const Settings& settings;
};

struct FunctionCall {
  const httplib::Request& req;
  std::string sub_path;          // after the name: "" or "/terms"
  std::optional<Caller> caller;  // the signed-in user, when the request carries a valid token
  Services& services;
};

using FunctionHandler = std::function<void(const FunctionCall&, httplib::Response&)>;

// Runs before /rest/v1 reads a table for a signed-in user, outside any
// transaction: lets a module bring rows it keeps current lazily up to date.
using ReadHook = std::function<void(const std::string& user_id)>;

// Runs around every function call; `next` runs the call's handler.
using CallWrapper = std::function<void(const FunctionCall&, const std::function<void()>& next)>;

struct FunctionOptions {
  bool require_key = true;   // `apikey` header must be the publishable key
  bool require_user = true;  // a valid access token is required
};

class FunctionRegistry {
 public:
  void add(const std::string& name, FunctionHandler handler, FunctionOptions options = {});
  const FunctionOptions* options(const std::string& name) const;
  // Calls function `name`; `sub_path` is the path after its name ("" or "/terms").
  void handle(const httplib::Request& req, httplib::Response& res, const std::string& name, const std::string& sub_path,
              const Identity& who, Services& services) const;

  // Wrappers run in the order added, the first outermost.
  void around_calls(CallWrapper wrapper) { wrappers_.push_back(std::move(wrapper)); }

  void before_read(const std::string& table, ReadHook hook) { read_hooks_[table].push_back(std::move(hook)); }
  void run_before_read(const std::string& table, const std::string& user_id) const;

 private:
  struct Entry {
    FunctionHandler handler;
    FunctionOptions options;
  };
  std::map<std::string, Entry> entries_;
  std::vector<CallWrapper> wrappers_;
  std::map<std::string, std::vector<ReadHook>> read_hooks_;
};

// `quillary-backend <words...> [--flag value...]`; returns the exit status.
using CommandHandler = std::function<int(Services&, const std::map<std::string, std::string>& flags)>;

class CommandRegistry {
 public:
  void add(const std::string& words, const std::string& usage, CommandHandler handler);
  struct Entry {
    std::string usage;
    CommandHandler handler;
  };
  const Entry* find(const std::string& words) const;
  const std::map<std::string, Entry>& all() const { return entries_; }

 private:
  std::map<std::string, Entry> entries_;
};

// What a module outside this folder contributes. Its schema steps (by name,
// rendered for the store in use) run after the core ones; `functions` and
// `commands` are called once at start.
struct Extensions {
  std::vector<std::string> migrations;
  std::function<void(Services&, FunctionRegistry&)> functions;
  std::function<void(CommandRegistry&)> commands;
};

// Defined by backend/functions when that module is built in.
void register_extensions(Extensions& ext);

}  // namespace qb
