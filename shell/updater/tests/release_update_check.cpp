// A published release as the window's updater meets it: the release folder
// served as the site's root by a loopback HTTPS server with a certificate for
// the site host (made for this run), reached under that name through the
// library's test-only controls. From an older version the check must offer
// the release's version; from the release's own version nothing; the offered
// installer must download, verify against the manifest's digest, arrive byte
// for byte and reach the desktop's opener.
//   quillary-release-update-check RELEASE_DIR VERSION
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "updater/settings.h"
#include "updater/testing.h"
#include "updater/updater.h"

namespace {

namespace fs = std::filesystem;
using quillary::Answer;

int failures = 0;
void expect(bool ok, const std::string& what) {
    if (!ok) {
        ++failures;
        std::cerr << "FAIL: " << what << "\n";
    }
}

std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string show(const Answer& o) { return (o.ok ? "ok " : "error ") + o.value.dump(); }

// Waits (up to 20 s) for a file to be there with content.
bool awaitFile(const fs::path& p) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        if (fs::file_size(p, ec) > 0 && !ec) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " RELEASE_DIR VERSION\n";
        return 2;
    }
    const fs::path site = fs::absolute(argv[1]);
    const std::string version = argv[2];
    const std::string host(quillary::updater::kSiteHost);

    char pattern[] = "/tmp/quillary-release-check-XXXXXX";
    if (!mkdtemp(pattern)) return perror("mkdtemp"), 1;
    const fs::path work = pattern;
    struct Cleanup {
        fs::path dir;
        ~Cleanup() { fs::remove_all(dir); }
    } cleanup{work};

    const std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj /CN=" +
        host + " -addext subjectAltName=DNS:" + host + " -keyout " + (work / "key.pem").string() + " -out " +
        (work / "cert.pem").string() + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        std::cerr << "openssl could not make the test certificate\n";
        return 1;
    }
    // The desktop's opener, replaced by one that records its arguments
    // (written whole under another name first, so the wait sees all of it).
    fs::create_directories(work / "bin");
    fs::create_directories(work / "tmp");
    const fs::path launches = work / "launches";
    std::ofstream(work / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + launches.string() +
                                                    ".part' && mv '" + launches.string() + ".part' '" +
                                                    launches.string() + "'\n";
    fs::permissions(work / "bin" / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    setenv("PATH", ((work / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    setenv("TMPDIR", (work / "tmp").c_str(), 1);

    // The release folder as a static host serves it.
    httplib::SSLServer server((work / "cert.pem").c_str(), (work / "key.pem").c_str());
    if (!server.is_valid() || !server.set_mount_point("/", site.string())) {
        std::cerr << "the test server cannot serve " << site << "\n";
        return 1;
    }
    std::mutex mutex;
    std::vector<std::string> requests;
    server.set_logger([&](const httplib::Request& req, const httplib::Response& res) {
        std::lock_guard lock(mutex);
        requests.push_back(req.path + " " + std::to_string(res.status) + " " + req.get_header_value("User-Agent"));
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return std::cerr << "the test server cannot listen\n", 1;
    std::thread serving([&] { server.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto& o = quillary::updater::testing::overrides();
    o.caFile = (work / "cert.pem").string();
    o.connectTo = host + ":443:127.0.0.1:" + std::to_string(port);

    if (server.is_running()) {
        // From the lowest version there is, the release is offered.
        const Answer offer = quillary::updater::checkForUpdate("0.0.0-0");
        expect(offer.ok && offer.value["available"] == true, "the release is offered: " + show(offer));
        if (offer.ok) {
            expect(offer.value["version"] == version, "the offer is version " + version + ": " + show(offer));
            expect(!offer.value["notes"].get<std::string>().empty(), "the offer has release notes: " + show(offer));
            expect(offer.value["platform"] == quillary::updater::kPlatform.name, "the platform: " + show(offer));
        }
        // From the release's own version, nothing.
        const Answer same = quillary::updater::checkForUpdate(version);
        expect(same.ok && same.value["available"] == false, "nothing is offered to " + version + ": " + show(same));

        if (offer.ok) {
            const std::string url = offer.value["url"];
            const std::string sha256 = offer.value["sha256"];
            // The release writes plain names, so the address's path is the file's.
            const size_t hostEnd = url.find('/', url.find("://") + 3);
            const fs::path published = site / url.substr(hostEnd == std::string::npos ? url.size() : hostEnd + 1);
            const Answer download = quillary::updater::downloadAndInstallUpdate(url, sha256);
            expect(download.ok, "the offered installer downloads and verifies: " + show(download));
            const fs::path saved = work / "tmp" /
                                   ("Quillary-update-" + std::to_string(getpid()) +
                                    std::string(quillary::updater::kPlatform.installerExtension));
            if (download.ok) {
                expect(readFile(saved) == readFile(published) && fs::file_size(saved) > 0,
                       "the saved installer " + saved.string() + " is the published " + published.string());
                expect(awaitFile(launches) && readFile(launches) == saved.string() + "\n",
                       "the opener got the saved installer: \"" + readFile(launches) + "\"");
            }
        }
    } else {
        expect(false, "the test server did not start listening");
    }

    server.stop();
    serving.join();
    {
        std::lock_guard lock(mutex);
        std::string seen;
        bool manifest = false;
        bool installer = false;
        for (const auto& r : requests) {
            seen += "  " + r + "\n";
            if (r.rfind(std::string(quillary::updater::kPlatform.manifestPath) + " 200 Quillary/", 0) == 0)
                manifest = true;
            if (r.rfind("/downloads/", 0) == 0 && r.find(" 200 Quillary-Updater") != std::string::npos)
                installer = true;
        }
        expect(manifest && installer, "the manifest and the installer were served from the release:\n" + seen);
    }
    if (failures == 0) std::cout << "release " << version << " offered, downloaded and verified by the updater\n";
    return failures == 0 ? 0 : 1;
}
