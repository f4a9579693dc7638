// resolveAsset of the script bundle against a bare Brotli decode of the same
// stream into a fresh buffer; run.sh reports the ratio.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/resolve_asset.h"

namespace {

// The script the start document loads; the views' chunks beside it in the
// table are a few KB each and come first in its order.
const quillary::AssetEntry& bundle() {
  static const quillary::AssetEntry* found = [] {
    const auto page = quillary::resolveAsset(quillary::embeddedAssets(), "/index.html");
    if (!page) std::abort();
    const std::string_view html(reinterpret_cast<const char*>(page->data.get()), page->size);
    for (const auto& e : quillary::embeddedAssets().entries)
      if (e.key.starts_with("/assets/") && e.key.ends_with(".js") &&
          html.find("\"" + std::string(e.key) + "\"") != std::string_view::npos)
        return &e;
    std::abort();
  }();
  return *found;
}

void ResolveScriptBundle(benchmark::State& state) {
  const std::string path(bundle().key);
  for (auto _ : state) {
    auto asset = quillary::resolveAsset(quillary::embeddedAssets(), path);
    benchmark::DoNotOptimize(asset->data.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bundle().originalSize));
  state.SetLabel(std::string(bundle().key) + ", " + std::to_string(bundle().originalSize) + " bytes");
}

void BareBrotliDecode(benchmark::State& state) {
  const auto& e = bundle();
  const std::uint8_t* in = quillary::embeddedAssets().blob + e.offset;
  for (auto _ : state) {
    auto out = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[e.originalSize]);
    std::size_t size = e.originalSize;
    if (BrotliDecoderDecompress(e.size, in, &size, out.get()) != BROTLI_DECODER_RESULT_SUCCESS) std::abort();
    benchmark::DoNotOptimize(out.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * e.originalSize));
}

BENCHMARK(ResolveScriptBundle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareBrotliDecode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
