// Costs on the update path: judging an installer address, reading versions
// and the manifest, and the digest over a full-size installer.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

#include "updater/manifest.h"
#include "semver.h"
#include "updater/trust.h"

namespace {

// The ordinary case is an https address on the expected host with a plain path, timed for
// comparison with the hostile one below.
void TrustPlainAddress(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(quillary::updater::trustedUpdateUrl(
        "https://quillary.app/downloads/Quillary-latest-amd64.deb", "quillary.app"));
}
BENCHMARK(TrustPlainAddress);

// Same call on an address that stacks a leading blank, an upper-case scheme, backslashes,
// credentials, non-ASCII bytes, percent escapes, an explicit port, dot segments, a query and a
// fragment in one string.
void TrustHostileAddress(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(quillary::updater::trustedUpdateUrl(
        " HTTPS:\\\\user:pw@\xEF\xBD\x91uill%61ry.app:443\\downloads\\a\\%2e%2E\\..\\x.deb?q#f", "quillary.app"));
}
BENCHMARK(TrustHostileAddress);

// compare ends at precedence here: the core and "beta" tie, then 11 against 2 is compared as
// numbers. So a sorts after b, and the build suffix is parsed but never compared.
void ParseAndOrderVersions(benchmark::State& state) {
  for (auto _ : state) {
    auto a = quillary::semver::parse("0.1.8-beta.11+build.0042");
    auto b = quillary::semver::parse("0.1.8-beta.2");
    benchmark::DoNotOptimize(quillary::semver::compare(*a, *b));
  }
}
BENCHMARK(ParseAndOrderVersions);

void DecodeManifest(benchmark::State& state) {
  const std::string body =
      R"({"version":"0.1.8","notes":"Quillary 0.1.8 is ready.","url":"https://quillary.app/downloads/Quillary-latest-amd64.deb","sha256":")" +
      std::string(64, 'a') + "\"}";
  for (auto _ : state) benchmark::DoNotOptimize(quillary::updater::decodeManifest(body));
}
BENCHMARK(DecodeManifest);

void Sha256FullInstaller(benchmark::State& state) {
  // The buffer is 100 MiB (100 × 1024 × 1024 bytes), and with SetBytesProcessed the report shows
  // hashing throughput.
  const std::string body(104'857'600, 'q');
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  for (auto _ : state) EVP_Digest(body.data(), body.size(), digest, &len, EVP_sha256(), nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(Sha256FullInstaller)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
