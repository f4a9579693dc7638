// quillary-backend: the local backend server and its admin commands.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "auth.h"
#include "functions.h"
#include "http_util.h"
#include "server.h"
#include "storage.h"
#include "util.h"

using namespace qb;

namespace {

// Used when neither --publishable-key nor QUILLARY_BACKEND_PUBLISHABLE_KEY is given.
constexpr const char* kDefaultKey = "sb_publishable_quillary-local-backend-default0";

// Lists the built-in commands, then every registered command in the registry's map order (sorted
// by its words), each followed by [--data DIR].
void usage(const CommandRegistry& commands) {
  std::fprintf(stderr,
               "usage:\n"
               "  quillary-backend serve [--listen HOST:PORT] [--data DIR] [--publishable-key KEY] [--site DIR]\n"
               "                         [--site-url URL] [--test-checkout [--test-clock FILE]]\n"
               "                         [--admin-id ID] [--admin-email EMAIL] [--require-email-confirmation]\n"
               "                         [--engine builtin|llm|test] [--llm-url URL] [--llm-model NAME]\n"
               "                         [--llm-tasks TASK,...] [--llm-timeout-ms MS] [--llm-max-tokens N]\n"
               "                         [--refresh-reuse-grace-ms MS] [--database URL] [--database-pool N]\n"
               "                         [--image-url URL] [--image-model NAME] [--image-size WxH]\n"
               "                         [--image-timeout-ms MS]\n"
               "  quillary-backend user create --email E [--password P] [--id UUID] [--name N] [--data DIR]\n");
  for (const auto& [words, e] : commands.all())
    std::fprintf(stderr, "  quillary-backend %s %s [--data DIR]\n", words.c_str(), e.usage.c_str());
  std::fprintf(stderr,
               "Every serve flag can also come from the environment: QUILLARY_BACKEND_LISTEN, QUILLARY_BACKEND_DATA,\n"
               "QUILLARY_BACKEND_PUBLISHABLE_KEY, QUILLARY_BACKEND_SITE, QUILLARY_BACKEND_ADMIN_ID,\n"
               "QUILLARY_BACKEND_ADMIN_EMAIL, QUILLARY_BACKEND_REQUIRE_EMAIL_CONFIRMATION=1, QUILLARY_BACKEND_ENGINE,\n"
               "QUILLARY_BACKEND_SITE_URL, QUILLARY_BACKEND_TEST_CHECKOUT=1, QUILLARY_BACKEND_TEST_CLOCK, "
               "QUILLARY_BACKEND_LLM_URL,\n"
               "QUILLARY_BACKEND_LLM_MODEL, QUILLARY_BACKEND_LLM_TASKS, QUILLARY_BACKEND_LLM_TIMEOUT_MS,\n"
               "QUILLARY_BACKEND_LLM_MAX_TOKENS, QUILLARY_BACKEND_DATABASE, QUILLARY_BACKEND_DATABASE_POOL.\n"
               "The model server's API key is read only from the environment: QUILLARY_BACKEND_LLM_API_KEY.\n"
               "The image service (frames): QUILLARY_BACKEND_IMAGE_URL, QUILLARY_BACKEND_IMAGE_MODEL,\n"
               "QUILLARY_BACKEND_IMAGE_SIZE, QUILLARY_BACKEND_IMAGE_TIMEOUT_MS; its key only from the environment:\n"
               "QUILLARY_BACKEND_IMAGE_API_KEY.\n"
               "--database postgresql://USER@HOST:PORT/NAME keeps the data in PostgreSQL (several processes may\n"
               "share it, with one --data folder for keys and stored files); without it, SQLite in --data.\n"
               "Give a password in the environment (QUILLARY_BACKEND_DATABASE or PGPASSWORD), not as a flag.\n"
               "Started by a service manager with a listening socket (LISTEN_FDS=1, LISTEN_PID), serve\n"
               "answers on that socket and --listen is not used.\n");
}

// An unset variable and an empty one both read as "", so callers treat the two alike.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Works like mkdir -p. It tries each prefix ending at a slash, then the whole path, so "a/b" tries
// "a" and then "a/b". A prefix that stat finds is left alone, and the empty prefix before a
// leading "/" is skipped. Under the umask of 077 the new folders get mode 0700.
bool make_dirs(const std::string& path) {
  std::string cur;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!cur.empty()) {
        struct stat st {};
        if (::stat(cur.c_str(), &st) != 0 && ::mkdir(cur.c_str(), 0700) != 0) return false;
      }
    }
    if (i < path.size()) cur += path[i];
  }
  return true;
}

// words are the positional arguments that name the command; flags maps a flag name without its
// leading dashes to its value; error keeps the last problem found.
struct Cli {
  std::vector<std::string> words;
  std::map<std::string, std::string> flags;
  std::string error;
};

// "--name=value" and "--name value" both set flags[name], and the next argument is taken as the
// value even when it starts with "--". The three switches take no value and are set to "1", and a
// repeated flag keeps its last value. A positional argument counts as a command word only before
// the first flag and is an error after one, so "user create --email E" gives words {user, create}
// and flags {email: E}.
Cli parse_cli(int argc, char** argv) {
  static const std::set<std::string> switches = {"--require-email-confirmation", "--test-checkout", "--help"};
  Cli c;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) == 0) {
      auto eq = a.find('=');
      if (eq != std::string::npos) {
        c.flags[a.substr(2, eq - 2)] = a.substr(eq + 1);
      } else if (switches.count(a)) {
        c.flags[a.substr(2)] = "1";
      } else if (i + 1 < argc) {
        c.flags[a.substr(2)] = argv[++i];
      } else {
        c.error = "missing value for " + a;
      }
    } else if (c.flags.empty()) {
      c.words.push_back(a);
    } else {
      c.error = "unexpected argument " + a;
    }
  }
  return c;
}

// A flag wins even when it is empty ("--name="). Only an unset or empty environment variable falls
// back to dflt.
std::string flag_or_env(const Cli& c, const char* flag, const char* env_name, const std::string& dflt = "") {
  auto it = c.flags.find(flag);
  if (it != c.flags.end()) return it->second;
  std::string e = env(env_name);
  return e.empty() ? dflt : e;
}

// Folders made before the umask was set may let others in: the folder
// becomes the owner's alone, and so do the files at its top.
bool tighten_data_dir(const std::string& dir, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // replace sets the mode to exactly rwx for the owner, 0700.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) {
    error = "cannot make the data folder " + dir + " private to its owner: " + ec.message();
    return false;
  }
  // Only entries at the top level lose their group and other bits. Symlinks are skipped so their
  // targets keep their modes. An error on one entry is ignored, and a folder that cannot be listed
  // leaves the loop empty without failing.
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::error_code ignored;
    if (e.is_symlink(ignored)) continue;
    fs::permissions(e.path(), fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove, ignored);
  }
  return true;
}

// SQLite data is served by one process per folder: a second one would keep
// its own memory of ended sessions and limits. The lock lasts as long as the
// process (closing the descriptor or exiting releases it).
bool hold_serve_lock(const std::string& dir, std::string& error) {
  std::string path = dir + "/serve.lock";
  // O_CLOEXEC keeps the descriptor, and with it the lock, from passing to a program started by
  // exec.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // LOCK_NB makes a second process fail at once instead of waiting until the first one exits.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    error = "another quillary-backend is already serving the data folder " + dir +
            "; stop it first (several processes can share one database only with --database postgresql://...)";
    return false;
  }
  return true;  // the descriptor stays open until exit
}

// XDG_DATA_HOME takes precedence, then HOME. With neither set, the folder is
// ./.local/share/quillary-backend under the working directory.
std::string default_data_dir() {
  std::string xdg = env("XDG_DATA_HOME");
  if (!xdg.empty()) return xdg + "/quillary-backend";
  std::string home = env("HOME");
  return (home.empty() ? std::string(".") : home) + "/.local/share/quillary-backend";
}

}  // namespace

// The order is: register the commands, parse the command line, build Settings from flags and the
// environment with the flag taking precedence, then prepare and lock the data folder. After that
// main opens the store and runs user create, a registered command or serve.
int main(int argc, char** argv) {
  ::umask(077);  // the database, keys and stored objects are the owner's alone
  Extensions ext;
#ifdef QUILLARY_HAVE_FUNCTIONS
  // Without the module, ext stays empty. Every use of it below is guarded or adds nothing.
  register_extensions(ext);
#endif
  CommandRegistry commands;
  // Reads the whole file into memory and stores it through Storage::put, which returns either an
  // ApiError or a string that is printed on stdout. The exit status is 2 for missing arguments and
  // 1 for a refusal or an exception.
  commands.add("storage put", "--bucket B --path P --file F [--user UUID] [--content-type T]",
               [](Services& s, const std::map<std::string, std::string>& f) {
                 // f is const, so at() is used after count(). A flag that is absent reads as "".
                 auto get = [&](const char* k) { return f.count(k) ? f.at(k) : std::string(); };
                 std::ifstream in(get("file"), std::ios::binary);
                 if (get("bucket").empty() || get("path").empty() || !in) {
                   std::fprintf(stderr, "quillary-backend: storage put needs --bucket, --path and a readable --file\n");
                   return 2;
                 }
                 std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                 std::string failed;
                 try {
                   auto id = s.storage.put(get("bucket"), get("path"), get("user"), get("content-type"), bytes);
                   if (auto* e = std::get_if<ApiError>(&id))
                     failed = e->message;
                   else
                     std::printf("%s\n", std::get<std::string>(id).c_str());
                 } catch (const std::exception& e) {
                   failed = e.what();  // the disk or the database
                 }
                 if (failed.empty()) return 0;
                 std::fprintf(stderr, "quillary-backend: %s\n", failed.c_str());
                 return 1;
               });
  // Extension commands are added after storage put, so one registered with the same words replaces
  // it.
  if (ext.commands) ext.commands(commands);

  Cli cli = parse_cli(argc, argv);
  // Asking for help exits 0 only when parsing also succeeded. A parse error or a missing command
  // prints the usage and exits 2.
  if (!cli.error.empty() || cli.words.empty() || cli.flags.count("help")) {
    if (!cli.error.empty()) std::fprintf(stderr, "quillary-backend: %s\n", cli.error.c_str());
    usage(commands);
    return cli.flags.count("help") && cli.error.empty() ? 0 : 2;
  }
  std::string words;
  // The words are joined with single spaces to match the registry's keys: {"storage", "put"}
  // becomes "storage put".
  for (const auto& w : cli.words) words += (words.empty() ? "" : " ") + w;
  const CommandRegistry::Entry* extra = commands.find(words);
  if (words != "serve" && words != "user create" && !extra) {
    std::fprintf(stderr, "quillary-backend: unknown command \"%s\"\n", words.c_str());
    usage(commands);
    return 2;
  }

  Settings settings;
  settings.data_dir = flag_or_env(cli, "data", "QUILLARY_BACKEND_DATA", default_data_dir());
  settings.publishable_key = flag_or_env(cli, "publishable-key", "QUILLARY_BACKEND_PUBLISHABLE_KEY", kDefaultKey);
  settings.site_dir = flag_or_env(cli, "site", "QUILLARY_BACKEND_SITE");
  settings.admin_id = flag_or_env(cli, "admin-id", "QUILLARY_BACKEND_ADMIN_ID");
  settings.admin_email = flag_or_env(cli, "admin-email", "QUILLARY_BACKEND_ADMIN_EMAIL");
  settings.engine = flag_or_env(cli, "engine", "QUILLARY_BACKEND_ENGINE", "builtin");
  // Refused before anything is opened, so nothing in the data folder is touched.
  if (cli.flags.count("llm-api-key")) {
    // A flag would show the key in the process list and shell history.
    std::fprintf(stderr, "quillary-backend: the model API key is read only from QUILLARY_BACKEND_LLM_API_KEY\n");
    return 2;
  }
  settings.llm_url = flag_or_env(cli, "llm-url", "QUILLARY_BACKEND_LLM_URL");
  settings.llm_model = flag_or_env(cli, "llm-model", "QUILLARY_BACKEND_LLM_MODEL");
  settings.llm_api_key = env("QUILLARY_BACKEND_LLM_API_KEY");
  settings.llm_tasks = flag_or_env(cli, "llm-tasks", "QUILLARY_BACKEND_LLM_TASKS");
  // Refused for the same reason as --llm-api-key.
  if (cli.flags.count("image-api-key")) {
    std::fprintf(stderr, "quillary-backend: the image service key is read only from QUILLARY_BACKEND_IMAGE_API_KEY\n");
    return 2;
  }
  settings.image_url = flag_or_env(cli, "image-url", "QUILLARY_BACKEND_IMAGE_URL");
  while (!settings.image_url.empty() && settings.image_url.back() == '/') settings.image_url.pop_back();
  settings.image_model = flag_or_env(cli, "image-model", "QUILLARY_BACKEND_IMAGE_MODEL");
  settings.image_api_key = env("QUILLARY_BACKEND_IMAGE_API_KEY");
  std::string image_size = flag_or_env(cli, "image-size", "QUILLARY_BACKEND_IMAGE_SIZE");
  if (!image_size.empty()) {
    unsigned w = 0, h = 0;
    char tail = 0;
    // sscanf returns 3 when anything follows the height, so only exactly WIDTHxHEIGHT passes:
    // "1024x576" passes, while "1024x576px" or a trailing space is refused. A minus sign read by
    // %u wraps to a huge value, which fails the 4096 bound.
    if (std::sscanf(image_size.c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w < 64 || h < 64 || w > 4096 || h > 4096) {
      std::fprintf(stderr, "quillary-backend: --image-size must be WIDTHxHEIGHT, each 64 to 4096, got \"%s\"\n",
                   image_size.c_str());
      return 2;
    }
    settings.image_size = image_size;
  }
  // A call may last at most half an hour: a reservation held much longer would
  // be taken for one left by a stopped process.
  for (auto [flag, env_name, out, most] :
       {std::tuple{"llm-timeout-ms", "QUILLARY_BACKEND_LLM_TIMEOUT_MS", 0, 1'800'000L},
        std::tuple{"llm-max-tokens", "QUILLARY_BACKEND_LLM_MAX_TOKENS", 1, 1'000'000L},
        std::tuple{"database-pool", "QUILLARY_BACKEND_DATABASE_POOL", 2, 1'000L},
        std::tuple{"image-timeout-ms", "QUILLARY_BACKEND_IMAGE_TIMEOUT_MS", 3, 1'800'000L}}) {
    // Each tuple holds the flag, its environment variable, which setting to fill (0 to 3) and the
    // largest value allowed. An empty value keeps the default from Settings.
    std::string v = flag_or_env(cli, flag, env_name);
    if (v.empty()) continue;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    // A non-empty *end refuses trailing text such as "60s", and a value with no digits stops at
    // its first character, so it is refused too. On overflow strtol saturates at LONG_MAX, which
    // still exceeds most. For llm-timeout-ms, "1800000" is accepted and "1800001" is refused.
    if (*end != '\0' || n <= 0 || n > most) {
      std::fprintf(stderr, "quillary-backend: --%s must be a whole number from 1 to %ld, got \"%s\"\n", flag, most,
                   v.c_str());
      return 2;
    }
    // The int settings have bounds of 1'000'000 and 1'000, so the casts cannot overflow.
    if (out == 0)
      settings.llm_timeout_ms = n;
    else if (out == 1)
      settings.llm_max_tokens = static_cast<int>(n);
    else if (out == 2)
      settings.database_pool = static_cast<int>(n);
    else
      settings.image_timeout_ms = n;
  }
  std::string confirm = flag_or_env(cli, "require-email-confirmation", "QUILLARY_BACKEND_REQUIRE_EMAIL_CONFIRMATION");
  // Any value other than "", "0" or "false" turns the option on, so both the switch's "1" and
  // "yes" enable it. The same test applies to test_checkout below.
  settings.require_email_confirmation = !confirm.empty() && confirm != "0" && confirm != "false";
  std::string test_checkout = flag_or_env(cli, "test-checkout", "QUILLARY_BACKEND_TEST_CHECKOUT");
  settings.test_checkout = !test_checkout.empty() && test_checkout != "0" && test_checkout != "false";
  // A clock that tests move forward: only for a test install, never a real one.
  std::string test_clock = flag_or_env(cli, "test-clock", "QUILLARY_BACKEND_TEST_CLOCK");
  if (!test_clock.empty()) {
    // This depends on test_checkout having been parsed just above.
    if (!settings.test_checkout) {
      std::fprintf(stderr, "quillary-backend: --test-clock is only accepted together with --test-checkout\n");
      return 2;
    }
    use_clock_file(test_clock);
  }
  settings.database = flag_or_env(cli, "database", "QUILLARY_BACKEND_DATABASE");
  // Both URI schemes that PostgreSQL's client accepts pass, and anything else, such as a file
  // path, is refused. An empty value selects SQLite in the data folder.
  if (!settings.database.empty() && settings.database.rfind("postgresql://", 0) != 0 &&
      settings.database.rfind("postgres://", 0) != 0) {
    std::fprintf(stderr, "quillary-backend: --database must be a postgresql:// address\n");
    return 2;
  }
  settings.site_url = flag_or_env(cli, "site-url", "QUILLARY_BACKEND_SITE_URL");
  while (!settings.site_url.empty() && settings.site_url.back() == '/') settings.site_url.pop_back();
  if (!settings.site_url.empty() && settings.site_url.rfind("http://", 0) != 0 &&
      settings.site_url.rfind("https://", 0) != 0) {
    std::fprintf(stderr, "quillary-backend: --site-url must start with http:// or https://\n");
    return 2;
  }
  std::string grace = flag_or_env(cli, "refresh-reuse-grace-ms", "QUILLARY_BACKEND_REFRESH_REUSE_GRACE_MS");
  // An empty value keeps the default of 10'000 ms.
  if (!grace.empty()) settings.refresh_reuse_grace_ms = std::atoll(grace.c_str());
  std::string listen = flag_or_env(cli, "listen", "QUILLARY_BACKEND_LISTEN", "127.0.0.1:54321");
  // Splitting at the last colon leaves the port as whatever follows it, so "[::1]:8080" gives the
  // host "[::1]". colon > 0 refuses a missing host such as ":8080".
  auto colon = listen.rfind(':');
  bool listen_ok = colon != std::string::npos && colon > 0;
  if (listen_ok) {
    settings.listen_host = listen.substr(0, colon);
    std::string port = listen.substr(colon + 1);
    // errno is cleared first so that ERANGE reflects this call alone.
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(port.c_str(), &end, 10);
    listen_ok = end != port.c_str() && *end == '\0' && errno != ERANGE && n >= 0 && n <= 65535;
    settings.listen_port = static_cast<int>(n);
  }
  if (!listen_ok) {
    std::fprintf(stderr, "quillary-backend: --listen must be HOST:PORT, got \"%s\"\n", listen.c_str());
    return 2;
  }
  // stat follows symlinks, so a link to a folder is accepted.
  if (!settings.site_dir.empty()) {
    struct stat st {};
    if (::stat(settings.site_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      std::fprintf(stderr, "quillary-backend: --site %s is not a folder\n", settings.site_dir.c_str());
      return 2;
    }
  }
  if (!make_dirs(settings.data_dir)) {
    std::fprintf(stderr, "quillary-backend: cannot create the data folder %s\n", settings.data_dir.c_str());
    return 1;
  }
  {
    std::string error;
    // The lock is taken only when serving from SQLite. Admin commands and PostgreSQL servers skip
    // it. Because of short-circuiting, a failure to tighten the folder skips the lock, and both
    // failures report through the same error text.
    if (!tighten_data_dir(settings.data_dir, error) ||
        (words == "serve" && settings.database.empty() && !hold_serve_lock(settings.data_dir, error))) {
      std::fprintf(stderr, "quillary-backend: %s\n", error.c_str());
      return 1;
    }
  }

  try {
    // Core steps come first and extension steps after. The one list is rendered for whichever
    // dialect the chosen store uses.
    std::vector<std::string> steps = core_migration_names();
    steps.insert(steps.end(), ext.migrations.begin(), ext.migrations.end());
    // The pool size applies only to PostgreSQL. SQLite uses quillary.db in the data folder.
    auto store =
        settings.database.empty()
            ? open_sqlite_store(settings.data_dir + "/quillary.db", rendered_migrations(steps, Dialect::Sqlite))
            : open_postgres_store(settings.database, rendered_migrations(steps, Dialect::Postgres),
                                  settings.database_pool);
    std::string secret = load_or_create_secret(settings.data_dir);
    Auth auth(*store, settings, secret);
    Storage storage(*store, settings.data_dir + "/storage", secret);
    // services holds references to the objects above, so they must stay in scope for as long as it
    // is used.
    Services services{*store, storage, auth, settings};

    if (words == "user create") {
      // cli.flags is not const here. Calling count() first keeps operator[] from inserting empty
      // entries.
      std::string email = cli.flags.count("email") ? cli.flags["email"] : "";
      std::string password = cli.flags.count("password") ? cli.flags["password"] : "";
      if (email.empty()) {
        std::fprintf(stderr, "quillary-backend: user create needs --email\n");
        return 2;
      }
      if (password.empty()) std::getline(std::cin, password);  // keeps it out of the process list
      // An absent --id or --name is passed as "". The result is either an ApiError or a string
      // printed on stdout.
      auto r = auth.create_user(email, password, cli.flags.count("id") ? cli.flags["id"] : "",
                                cli.flags.count("name") ? cli.flags["name"] : "");
      if (auto* e = std::get_if<ApiError>(&r)) {
        std::fprintf(stderr, "quillary-backend: %s\n", e->message.c_str());
        return 1;
      }
      std::printf("%s\n", std::get<std::string>(r).c_str());
      return 0;
    }
    // A registered command gets every parsed flag, including any meant for serve, and its return
    // value becomes the exit status.
    if (extra) return extra->handler(services, cli.flags);

    // serve
    sigset_t set;
    // SIGINT and SIGTERM are blocked before any other thread starts. Each thread created later
    // inherits the mask, so only sigwait in the waiter receives these signals.
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // With SIGPIPE ignored, writing to a connection the peer has closed returns an error instead
    // of ending the process.
    signal(SIGPIPE, SIG_IGN);

    FunctionRegistry functions;
    // Functions are registered before the Server is built with the registry.
    if (ext.functions) ext.functions(services, functions);
    Server server(services, functions);
    std::string err;
    if (!server.bind(err)) {
      std::fprintf(stderr, "quillary-backend: %s\n", err.c_str());
      return 1;
    }
    // The values the server reports after binding replace the configured ones, so the startup line
    // below shows the address actually served.
    settings.listen_host = server.host();
    settings.listen_port = server.port();
    // The thread waits for one of the blocked signals, then stops the server. _Exit skips
    // destructors and atexit handlers, so nothing else runs after the pause.
    std::thread waiter([&] {
      int sig = 0;
      sigwait(&set, &sig);
      server.stop();
      // Idle keep-alive connections would hold the shutdown for their whole
      // timeout; every commit is already durable, so leave promptly.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      std::_Exit(0);
    });
    // Detached because this thread ends the process itself and is never joined.
    waiter.detach();
    std::printf("quillary-backend listening on %s\n", settings.base_url().c_str());
    // stdout is fully buffered when it is not a terminal. The flush lets a parent reading through
    // a pipe see the line at once.
    std::fflush(stdout);
    server.run();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillary-backend: %s\n", e.what());
    return 1;
  }
}
