// Both commands end to end against a loopback HTTPS server that holds a
// certificate for the site host, made for this run. The test build reaches it
// under the site host's name through the library's test-only controls.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "updater/testing.h"
#include "updater/updater.h"

namespace {

namespace fs = std::filesystem;
using quillary::Answer;
using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// The build's site host: the name the test certificate is made for and the one the connect-to
// override sends to the loopback port.
const std::string kHost = QUILLARY_SITE_HOST;
const std::string kManifestPath = "/updates/linux.json";

// Hashes with OpenSSL's one-shot EVP call and writes each byte as two lower-case hex digits, so a
// SHA-256 gives 64 characters; buf holds two digits and the terminator.
std::string sha256Hex(const std::string& data) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), d, &n, EVP_sha256(), nullptr);
    std::string out;
    char buf[3];
    for (unsigned i = 0; i < n; ++i) snprintf(buf, sizeof buf, "%02x", d[i]), out += buf;
    return out;
}

std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class UpdaterCommands : public ::testing::Test {
protected:
    static inline fs::path root;

    static void SetUpTestSuite() {
        // mkdtemp rewrites the X's in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/quillary-updater-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // The certificate names the site host as subject and alternative name and lasts two days;
        // its key is unencrypted so the server loads it without a passphrase.
        std::string cmd =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
            " -subj /CN=" +
            kHost + " -addext subjectAltName=DNS:" + kHost + " -keyout " + (root / "key.pem").string() + " -out " +
            (root / "cert.pem").string() + " 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "openssl could not make the test certificate";
        // A stand-in for the desktop's opener that reports its arguments
        // through a FIFO the test reads.
        fs::create_directories(root / "bin");
        // Each argument goes on its own line into the FIFO; opening a FIFO for writing blocks
        // until a reader opens it, so the script waits for awaitLaunch.
        std::ofstream(root / "bin" / "xdg-open")
            << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (root / "launches").string() + "\"\n";
        fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
        ASSERT_EQ(mkfifo((root / "launches").c_str(), 0600), 0);
        const char* path = getenv("PATH");
        setenv("PATH", ((root / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    }

    static void TearDownTestSuite() { fs::remove_all(root); }

    void SetUp() override {
        // TMPDIR points at a per-test directory, where savedFile expects the installer and the
        // is_empty checks look for leftovers.
        tmp = root / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(tmp);
        setenv("TMPDIR", tmp.c_str(), 1);
        server = std::make_unique<httplib::SSLServer>((root / "cert.pem").c_str(), (root / "key.pem").c_str());
        ASSERT_TRUE(server->is_valid());
        // Every request is logged before routing, known path or not; the handler is copied out and
        // called without the lock, because a handler that calls stall takes the same non-recursive
        // mutex.
        server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex);
                requests.push_back(req.path + " " + req.get_header_value("User-Agent"));
            }
            Handler h;
            {
                std::lock_guard lock(mutex);
                auto it = routes.find(req.path);
                if (it != routes.end()) h = it->second;
            }
            if (h) {
                h(req, res);
            } else {
                // Unknown paths get a 404 with an HTML body, which the tests expect as
                // UPDATE_MANIFEST_NOT_AVAILABLE or UPDATE_DOWNLOAD_FAILED.
                res.status = 404;
                res.set_content("<html><body>Not found</body></html>", "text/html");
            }
        });
        // The OS picks a free loopback port, which connectTo below maps the site host's port 443
        // to.
        int port = server->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        serverThread = std::thread([this] {
            server->listen_after_bind();
            std::lock_guard lock(mutex);
            // Set when listening returns, so the wait below stops early if the server gave up
            // instead of running.
            listenEnded = true;
        });
        // Stopping a server that has not started running yet does nothing,
        // so wait until it runs (or has given up), for a bounded time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!server->is_running() && !listenHasEnded() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(server->is_running()) << "the test server did not start listening";
        // Reset first so nothing from an earlier test leaks in; the site host on 443 then goes to
        // this port, and the test certificate is the trusted CA.
        auto& o = quillary::updater::testing::overrides();
        o = {};
        o.caFile = (root / "cert.pem").string();
        o.connectTo = connectToServer = kHost + ":443:127.0.0.1:" + std::to_string(port);
    }

    void TearDown() override {
        {
            std::lock_guard lock(mutex);
            // Stalled handlers are released before stop, so they return and the server thread can
            // finish and be joined; overrides are cleared last for the next test.
            released = true;
        }
        wake.notify_all();
        if (server) server->stop();
        if (serverThread.joinable()) serverThread.join();
        quillary::updater::testing::overrides() = {};
    }

    bool listenHasEnded() {
        std::lock_guard lock(mutex);
        return listenEnded;
    }

    // Replaces the handler for a path; tests swap routes between requests to change what the
    // server does.
    void route(const std::string& path, Handler h) {
        std::lock_guard lock(mutex);
        routes[path] = std::move(h);
    }

    void serve(const std::string& path, std::string body, std::string type = "application/json") {
        route(path, [body = std::move(body), type](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, type);
        });
    }

    // Blocks a server thread until the test ends: a server that stalls.
    void stall() {
        // The predicate covers spurious wakeups; released is set only in TearDown.
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return released; });
    }

    size_t requestCount() {
        std::lock_guard lock(mutex);
        return requests.size();
    }

    // The launcher's arguments, once it has run (empty after 20 s without).
    static std::string awaitLaunch() {
        // A non-blocking open of a FIFO's read end succeeds with no writer yet, and it is what
        // lets the script's blocked open go on.
        int fd = open((root / "launches").c_str(), O_RDONLY | O_NONBLOCK);
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            // Stops when the 20 s deadline passes or poll times out or fails.
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[512];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) {
                got.append(buf, static_cast<size_t>(n));
            } else if (n == 0) {
                // End of file after data means the script wrote its lines and closed.
                if (!got.empty()) break;
                // No writer yet (or one that wrote nothing): wait for the next.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        close(fd);
        return got;
    }

    // The expected saved installer: the prefix, this process's id and .deb; with pid 4242 it is
    // tmp/Quillary-update-4242.deb.
    fs::path savedFile() const { return tmp / ("Quillary-update-" + std::to_string(getpid()) + ".deb"); }

    fs::path tmp;
    // The loopback mapping made in SetUp, kept so a test that changed connectTo can restore it.
    std::string connectToServer;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread serverThread;
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
    bool listenEnded = false;
    std::map<std::string, Handler> routes;
    std::vector<std::string> requests;
};

// Success reads as "ok " plus the value's JSON, so a download's null value gives "ok null"; a
// failure's value is the error code string.
std::string code(const Answer& o) { return o.ok ? "ok " + o.value.dump() : o.value.get<std::string>(); }

const std::string kSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kUrl = "https://" + kHost + "/downloads/Quillary-latest-amd64.deb";

// Builds the manifest text by hand; extra is pasted before the closing brace and must start with a
// comma, which lets rows add notes, wrong types or a repeated key.
std::string manifest(const std::string& version, const std::string& url = kUrl, const std::string& sha = kSha,
                     const std::string& extra = "") {
    return R"({"version":")" + version + R"(","url":")" + url + R"(","sha256":")" + sha + "\"" + extra + "}";
}

// The expected check answer; ordered_json keeps insertion order, so the dump matches the updater's
// text only with its keys in this order.
std::string info(bool available, const std::string& version, const std::string& notes = "n",
                 const std::string& url = kUrl, const std::string& sha = kSha) {
    nlohmann::ordered_json j;
    j["available"] = available;
    j["version"] = version;
    j["notes"] = notes;
    j["url"] = url;
    j["sha256"] = sha;
    j["platform"] = "linux";
    return "ok " + j.dump();
}

TEST_F(UpdaterCommands, CheckAnswersByTheManifest) {
    const std::string notes = R"(,"notes":"n")";
    struct Row {
        std::string body, current, expected;
    };
    const std::string upper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    // The first rows fix the comparison: a pre-release ranks below its release, 0.1.7+2 counts as
    // newer than 0.1.7 but not the reverse, surrounding tab or ideographic space is accepted while
    // the version is echoed untrimmed, absent or null notes give an empty string, and the digest
    // comes back lower-cased with no length check.
    const Row rows[] = {
        {manifest("0.1.7", kUrl, kSha, notes), "0.1.7", info(false, "0.1.7")},
        {manifest("0.1.8-beta.1", kUrl, kSha, notes), "0.1.7", info(true, "0.1.8-beta.1")},
        {manifest("0.1.7-beta.1", kUrl, kSha, notes), "0.1.7", info(false, "0.1.7-beta.1")},
        {manifest("0.1.7+2", kUrl, kSha, notes), "0.1.7", info(true, "0.1.7+2")},
        {manifest("0.1.7", kUrl, kSha, notes), "0.1.7+2", info(false, "0.1.7")},
        {manifest(" 0.1.8 ", kUrl, kSha, notes), "\t0.1.7\u3000", info(true, " 0.1.8 ")},
        {manifest("0.1.8"), "0.1.7", info(true, "0.1.8", "")},
        {manifest("0.1.8", kUrl, kSha, R"(,"notes":null)"), "0.1.7", info(true, "0.1.8", "")},
        {manifest("0.1.8", kUrl, upper, notes), "0.1.7", info(true, "0.1.8", "n", kUrl, kSha)},
        {manifest("0.1.8", kUrl, "ABC", notes), "0.1.7", info(true, "0.1.8", "n", kUrl, "abc")},
        {manifest("0.1.8", "HTTPS://QUILLARY.APP:443/downloads/x.deb", kSha, notes), "0.1.7",
         info(true, "0.1.8", "n", "HTTPS://QUILLARY.APP:443/downloads/x.deb")},
        {manifest("v0.1.8"), "0.1.7", "UPDATE_VERSION_INVALID"},
        {manifest("0.1.8"), "0.1", "CURRENT_VERSION_INVALID"},
        {manifest("v0.1.8"), "0.1", "CURRENT_VERSION_INVALID"},
        {R"({"version":"0.1.8","url":")" + kUrl + R"("})", "0.1.7", "UPDATE_MANIFEST_INVALID"},
        {manifest("0.1.8", kUrl, kSha, R"(,"version":"0.1.9")"), "0.1.7", "UPDATE_MANIFEST_INVALID"},
        {manifest("0.1.8", kUrl, kSha, R"(,"notes":1)"), "0.1.7", "UPDATE_MANIFEST_INVALID"},
        {"<!doctype html><title>Quillary</title>", "0.1.7", "UPDATE_MANIFEST_INVALID"},
        // The address is judged first, also when nothing newer is offered.
        {manifest("0.1.0", "http://" + kHost + "/downloads/x.deb"), "0.1.7", "UNTRUSTED_UPDATE_URL"},
        {manifest("0.1.0", "https://elsewhere.example/downloads/x.deb"), "0.1.7", "UNTRUSTED_UPDATE_URL"},
        {manifest("0.1.0", "https://" + kHost + ":8443/downloads/x.deb"), "0.1.7", "UNTRUSTED_UPDATE_URL"},
        {manifest("0.1.0", "https://" + kHost + "/files/x.deb"), "0.1.7", "UNTRUSTED_UPDATE_URL"},
        {manifest("v0.1.8", "https://" + kHost + "/files/x.deb"), "0.1", "UNTRUSTED_UPDATE_URL"},
        {manifest("0.1.8", "https://[::1"), "0.1.7", "INVALID_UPDATE_URL"},
    };
    // One request per row. The error rows show the order of checks: the download address before
    // either version, also when nothing newer is offered, then the current version before the
    // offered one.
    for (const auto& row : rows) {
        serve(kManifestPath, row.body);
        EXPECT_EQ(code(quillary::updater::checkForUpdate(row.current)), row.expected) << row.body;
    }
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(requests.front(), kManifestPath + " Quillary/0.1.7");
        // requests[5] is the whitespace row: the current version goes into the User-Agent
        // unchanged after the Quillary/ prefix.
        EXPECT_EQ(requests[5], kManifestPath + " Quillary/\t0.1.7\u3000");
    }
    const size_t sent = requestCount();
    // A current version carrying CR LF fails before any request; the unchanged count shows nothing
    // was sent.
    EXPECT_EQ(code(quillary::updater::checkForUpdate("0.1.7\r\nX-Injected: 1")), "UPDATE_CLIENT_FAILED");
    EXPECT_EQ(requestCount(), sent);
}

TEST_F(UpdaterCommands, CheckFollowsRedirectsAndReportsHttpFailures) {
    // The redirect stays on the site host, and the check follows it to the manifest.
    route(kManifestPath, [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/elsewhere.json"); });
    serve("/elsewhere.json", manifest("0.2.0", kUrl, kSha, R"(,"notes":"n")"));
    EXPECT_EQ(code(quillary::updater::checkForUpdate("0.1.7")), info(true, "0.2.0"));

    route(kManifestPath, [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    // A redirect to itself ends as UPDATE_CHECK_FAILED rather than a hang.
    route("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    EXPECT_EQ(code(quillary::updater::checkForUpdate("0.1.7")), "UPDATE_CHECK_FAILED");

    route(kManifestPath, [](const httplib::Request&, httplib::Response& res) {
        // A valid manifest behind a 503 still fails: an error status ends the fetch before the
        // body.
        res.status = 503;
        res.set_content(manifest("0.2.0"), "application/json");
    });
    EXPECT_EQ(code(quillary::updater::checkForUpdate("0.1.7")), "UPDATE_MANIFEST_NOT_AVAILABLE");
    {
        std::lock_guard lock(mutex);
        // Without the route, the fallback 404 gives the same code.
        routes.erase(kManifestPath);
    }
    EXPECT_EQ(code(quillary::updater::checkForUpdate("0.1.7")), "UPDATE_MANIFEST_NOT_AVAILABLE");
}

TEST_F(UpdaterCommands, CheckFailsWhenNothingAnswers) {
    // A port nobody listens on.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), len), 0);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    quillary::updater::testing::overrides().connectTo = kHost + ":443:127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    EXPECT_EQ(code(quillary::updater::checkForUpdate("0.1.7")), "UPDATE_CHECK_FAILED");

    // Our server, but a certificate the client does not trust.
    quillary::updater::testing::overrides().connectTo = connectToServer;
    // With no test CA the server's self-signed certificate is not trusted, and the check fails as
    // it does with no server.
    quillary::updater::testing::overrides().caFile.clear();
    EXPECT_EQ(code(quillary::updater::checkForUpdate("0.1.7")), "UPDATE_CHECK_FAILED");
}

TEST_F(UpdaterCommands, CheckTimeLimitCoversHeadAndBody) {
    // The limits as a test shell takes them from its environment.
    setenv("QUILLARY_UPDATER_TEST_CA", quillary::updater::testing::overrides().caFile.c_str(), 1);
    setenv("QUILLARY_UPDATER_TEST_CONNECT_TO", connectToServer.c_str(), 1);
    setenv("QUILLARY_UPDATER_TEST_CHECK_TIMEOUT_MS", "500", 1);
    // Reset first, so the values come only from the environment; the variables are unset right
    // after so later tests do not see them.
    quillary::updater::testing::overrides() = {};
    quillary::updater::testing::loadOverridesFromEnvironment();
    for (const char* name :
         {"QUILLARY_UPDATER_TEST_CA", "QUILLARY_UPDATER_TEST_CONNECT_TO", "QUILLARY_UPDATER_TEST_CHECK_TIMEOUT_MS"})
        unsetenv(name);
    // No response head within 500 ms: the check fails outright.
    route(kManifestPath, [this](const httplib::Request&, httplib::Response&) { stall(); });
    EXPECT_EQ(code(quillary::updater::checkForUpdate("0.1.7")), "UPDATE_CHECK_FAILED");

    route(kManifestPath, [this](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink& sink) {
            // Ten bytes of body, then nothing: the time limit still ends the check after the head
            // has arrived, and the expected code for that is UPDATE_MANIFEST_INVALID.
            sink.write("{\"version\"", 10);
            stall();
            return false;
        });
    });
    EXPECT_EQ(code(quillary::updater::checkForUpdate("0.1.7")), "UPDATE_MANIFEST_INVALID");
}

TEST_F(UpdaterCommands, DownloadRefusesBadArgumentsBeforeAnyRequest) {
    // 63 digits, 65 digits, 63 digits plus a non-hex letter, and nothing.
    const std::pair<std::string, std::string> rows[] = {
        {kSha.substr(1), "UPDATE_HASH_INVALID"},
        {kSha + "0", "UPDATE_HASH_INVALID"},
        {kSha.substr(1) + "g", "UPDATE_HASH_INVALID"},
        {"", "UPDATE_HASH_INVALID"},
    };
    for (const auto& [sha, expected] : rows)
        EXPECT_EQ(code(quillary::updater::downloadAndInstallUpdate(kUrl, sha)), expected) << sha;
    // A path under /updates/ on the site host is refused; the check rows show /files/ is too.
    EXPECT_EQ(code(quillary::updater::downloadAndInstallUpdate("https://" + kHost + "/updates/x.deb", kSha)),
              "UNTRUSTED_UPDATE_URL");
    EXPECT_EQ(code(quillary::updater::downloadAndInstallUpdate("https://" + kHost + "/downloads/x.deb", "xyz")),
              "UPDATE_HASH_INVALID");
    // An unparseable address is reported before a bad digest.
    EXPECT_EQ(code(quillary::updater::downloadAndInstallUpdate("not an address", "xyz")), "INVALID_UPDATE_URL");
    EXPECT_EQ(requestCount(), 0u);
}

TEST_F(UpdaterCommands, DownloadSavesVerifiedInstallerAndStartsLauncher) {
    const std::string body = "installer bytes \x00\x01\x02 end";
    route("/downloads/Quillary-latest-amd64.deb",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/storage/real.deb"); });
    serve("/storage/real.deb", body, "application/vnd.debian.binary-package");
    std::string digest = sha256Hex(body);
    // The digest goes in capitals with spaces and a newline around it, and the download still
    // accepts it.
    for (char& c : digest) c = static_cast<char>(toupper(c));

    auto outcome = quillary::updater::downloadAndInstallUpdate(kUrl, "  " + digest + "\n");
    EXPECT_EQ(code(outcome), "ok null");
    EXPECT_EQ(awaitLaunch(), savedFile().string() + "\n");
    EXPECT_EQ(readFile(savedFile()), body);
    EXPECT_EQ(fs::status(savedFile()).permissions() & fs::perms::others_write, fs::perms::none);
    {
        std::lock_guard lock(mutex);
        // The first request used the download User-Agent, and the redirect to /storage/ was
        // followed though that path is outside /downloads/.
        EXPECT_EQ(requests.at(0), "/downloads/Quillary-latest-amd64.deb Quillary-Updater");
    }

    // A second download replaces the file; a planted link is replaced, not followed.
    fs::remove(savedFile());
    std::ofstream(tmp / "victim") << "keep";
    // A symlink planted at the saved name, pointing to a file that must keep its content.
    fs::create_symlink(tmp / "victim", savedFile());
    EXPECT_EQ(code(quillary::updater::downloadAndInstallUpdate(kUrl, digest)), "ok null");
    awaitLaunch();
    EXPECT_EQ(readFile(tmp / "victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(savedFile()));
    EXPECT_EQ(readFile(savedFile()), body);
}

TEST_F(UpdaterCommands, DownloadWritesNothingUnlessTheDigestMatches) {
    const std::string body = "installer";
    serve("/downloads/Quillary-latest-amd64.deb", body);
    std::string digest = sha256Hex(body);
    // Changes one hex digit to another (a to b, anything else to a), so the digest stays valid hex
    // but is wrong.
    digest[10] = digest[10] == 'a' ? 'b' : 'a';
    EXPECT_EQ(code(quillary::updater::downloadAndInstallUpdate(kUrl, digest)), "UPDATE_HASH_MISMATCH");
    // Nothing is left in TMPDIR when verification fails.
    EXPECT_TRUE(fs::is_empty(tmp));

    {
        std::lock_guard lock(mutex);
        routes.erase("/downloads/Quillary-latest-amd64.deb");
    }
    // With the route gone, the 404 becomes UPDATE_DOWNLOAD_FAILED, again leaving nothing behind.
    EXPECT_EQ(code(quillary::updater::downloadAndInstallUpdate(kUrl, sha256Hex(body))), "UPDATE_DOWNLOAD_FAILED");
    EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(UpdaterCommands, DownloadReportsAMissingLauncher) {
    serve("/downloads/Quillary-latest-amd64.deb", "x");
    std::string path = getenv("PATH");
    // tmp holds no xdg-open, so the launcher cannot be found; PATH is restored straight after the
    // call for later tests.
    setenv("PATH", tmp.c_str(), 1);
    auto outcome = quillary::updater::downloadAndInstallUpdate(kUrl, sha256Hex("x"));
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(code(outcome), "UPDATE_INSTALLER_LAUNCH_FAILED");
    // The verified file stays saved though launching failed.
    EXPECT_EQ(readFile(savedFile()), "x");
}

TEST_F(UpdaterCommands, DownloadSizeLimit) {
    constexpr size_t kLimit = 104'857'600;
    // Declared one byte too long: refused from the head alone. The server
    // never sends the body, so reading it would run into the time limit.
    quillary::updater::testing::overrides().downloadTimeoutMs = 20'000;
    route("/downloads/declared.deb", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(kLimit + 1, "application/octet-stream", [this](size_t, size_t, httplib::DataSink&) {
            stall();
            return false;
        });
    });
    EXPECT_EQ(code(quillary::updater::downloadAndInstallUpdate("https://" + kHost + "/downloads/declared.deb", kSha)),
              "UPDATE_TOO_LARGE");

    const std::string exact(kLimit, 'q');
    // The digest of exactly kLimit bytes, used for both the chunked and the exact route.
    const std::string digest = sha256Hex(exact);
    route("/downloads/exact.deb", [&exact](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(exact.size(), "application/octet-stream",
                                 [&exact](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // Sends at most 1 MiB per call from the requested offset.
                                     return sink.write(exact.data() + offset, std::min<size_t>(length, 1 << 20));
                                 });
    });
    // Undeclared (chunked) and one byte too long.
    route("/downloads/chunked.deb", [&exact](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&exact](size_t offset, httplib::DataSink& sink) {
            if (offset > exact.size()) {
                sink.done();
                return true;
            }
            // Offsets 0 to 99 MiB send 1 MiB each, at 100 MiB n is 1, and the next offset is past
            // the size, so kLimit + 1 bytes go out with no declared length; every byte is q, so
            // reading at offset modulo 1 MiB gives the same data.
            size_t n = std::min<size_t>(1 << 20, exact.size() + 1 - offset);
            return sink.write(exact.data() + (offset % (1 << 20)), n);
        });
    });
    EXPECT_EQ(code(quillary::updater::downloadAndInstallUpdate("https://" + kHost + "/downloads/chunked.deb", digest)),
              "UPDATE_TOO_LARGE");
    EXPECT_TRUE(fs::is_empty(tmp));

    // Exactly kLimit bytes with the matching digest is accepted.
    EXPECT_EQ(code(quillary::updater::downloadAndInstallUpdate("https://" + kHost + "/downloads/exact.deb", digest)),
              "ok null");
    awaitLaunch();
    EXPECT_EQ(fs::file_size(savedFile()), kLimit);
}

TEST_F(UpdaterCommands, DownloadTimeLimitCoversTheWholeTransfer) {
    quillary::updater::testing::overrides().downloadTimeoutMs = 500;
    route("/downloads/head.deb", [this](const httplib::Request&, httplib::Response&) { stall(); });
    route("/downloads/body.deb", [this](const httplib::Request&, httplib::Response& res) {
        // Declares 100 bytes, sends 7, then stalls, so only a limit covering the body ends this
        // transfer.
        res.set_content_provider(100, "application/octet-stream", [this](size_t, size_t, httplib::DataSink& sink) {
            sink.write("partial", 7);
            stall();
            return false;
        });
    });
    for (const char* name : {"head.deb", "body.deb"})
        EXPECT_EQ(code(quillary::updater::downloadAndInstallUpdate("https://" + kHost + "/downloads/" + name, kSha)),
                  "UPDATE_DOWNLOAD_FAILED")
            << name;
    // Neither timed-out download leaves a file.
    EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace
