/*
 * Looks up registered server functions and admin commands by name and runs them. handle checks
 * that the function exists and that the caller is signed in when required. It then builds the
 * FunctionCall, nests every wrapper around the handler and turns any exception that escapes into a
 * 500 answer. Read hooks are kept per table and run in the order they were added.
 */
#include "functions.h"

#include "http_util.h"

namespace qb {

void FunctionRegistry::add(const std::string& name, FunctionHandler handler, FunctionOptions options) {
  // Adding a name that is already there replaces both its handler and its options.
  entries_[name] = Entry{std::move(handler), options};
}

void FunctionRegistry::run_before_read(const std::string& table, const std::string& user_id) const {
  auto it = read_hooks_.find(table);
  if (it == read_hooks_.end()) return;
  for (const auto& hook : it->second) hook(user_id);
}

const FunctionOptions* FunctionRegistry::options(const std::string& name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second.options;
}

void FunctionRegistry::handle(const httplib::Request& req, httplib::Response& res, const std::string& name,
                              const std::string& sub_path, const Identity& who, Services& services) const {
  auto it = entries_.find(name);
  if (it == entries_.end())
    return send_json(res, 404, {{"ok", false}, {"error", "FUNCTION_NOT_FOUND"}, {"message", "Function not found"}});
  if (it->second.options.require_user && !who.signed_in())
    return send_json(res, 401, {{"ok", false}, {"error", "UNAUTHORIZED"}, {"message", "Sign in first"}});
  FunctionCall call{req, sub_path, std::nullopt, services};
  if (who.signed_in()) call.caller = who.caller;
  std::function<void()> run = [&] { it->second.handler(call, res); };
  // Walking the wrappers from last to first makes the first one added the outermost: with wrappers
  // A then B, run becomes A(call, B(call, handler)). The closures capture call, res and the
  // wrappers by reference, and these outlive run because it is called within this method.
  for (auto w = wrappers_.rbegin(); w != wrappers_.rend(); ++w)
    run = [&call, &wrapper = *w, next = std::move(run)] { wrapper(call, next); };
  try {
    run();
  } catch (const std::exception& e) {
    log_line("functions: " + name + " failed: " + e.what());
    send_json(res, 500, {{"ok", false}, {"error", "INTERNAL_ERROR"}});
  }
}

void CommandRegistry::add(const std::string& words, const std::string& usage, CommandHandler handler) {
  entries_[words] = Entry{usage, std::move(handler)};
}

const CommandRegistry::Entry* CommandRegistry::find(const std::string& words) const {
  auto it = entries_.find(words);
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace qb
