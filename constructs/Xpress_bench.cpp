// Decode throughput of our XPRESS Huffman decoder against wimlib's on the same compressed data.

#include <chrono>
#include <cstring>

#include <benchmark/benchmark.h>

#include "constructs/Xpress.h"
#include "constructs/XpressTestStreams.h"

#ifdef TALQ_HAVE_WIMLIB
#include <wimlib.h>

namespace talq {
namespace {

using testing::Bytes;

// 16 MiB of element-list-like records and text, compressed by wimlib in 64 KiB chunks: each chunk
// is one LZ77+Huffman block, framed as one buffer-mode block each.
struct Corpus {
    Bytes data;
    std::vector<Bytes> chunks; // wimlib's output, or the raw bytes when it did not compress
    Bytes stream;
    // Owned by this object. corpus() hands out a reference to its single instance, so the handle
    // has one owner and is freed once.
    wimlib_decompressor* decompressor = nullptr;

    Corpus()
    {
        constexpr std::size_t size = 16 << 20;
        data = testing::sampleData(size, 77);
        std::uint32_t state = 1;
        // The step is 97 records of 84 bytes, so one record place in 97 is overwritten, each with
        // 21 floats.
        for (std::size_t at = 0; at + 84 <= size; at += 84 * 97) { // sprinkle Shape-like records
            for (std::size_t k = 0; k < 84; k += 4) {
                state = state * 1664525u + 1013904223u;
                // The top 12 bits give 0 to 4095, so the values run from 0 to 1023.75 in quarters,
                // which a float holds exactly.
                float v = static_cast<float>(state >> 20) * 0.25f;
                std::memcpy(data.data() + at + k, &v, 4);
            }
        }
        wimlib_compressor* compressor = nullptr;
        wimlib_create_compressor(WIMLIB_COMPRESSION_TYPE_XPRESS, 65536, 0, &compressor);
        wimlib_create_decompressor(WIMLIB_COMPRESSION_TYPE_XPRESS, 65536, &decompressor);
        for (std::size_t at = 0; at < size; at += 65536) {
            Bytes out(65536 + 1024);
            // The limit of 65535 keeps compressed output below the chunk size. A chunk of exactly
            // 65536 bytes is therefore always a raw one, which decodeWimlib relies on.
            std::size_t n = wimlib_compress(data.data() + at, 65536, out.data(), 65535, compressor);
            out.resize(n);
            // A result of 0 means the chunk did not fit the limit, and the raw bytes are kept. The
            // corpus is exactly 256 chunks long, so no chunk is short.
            chunks.push_back(n ? out : Bytes(data.begin() + at, data.begin() + at + 65536));
        }
        wimlib_free_compressor(compressor);
        stream = testing::frameBuffer(size, 65536, chunks);
    }
    ~Corpus() { wimlib_free_decompressor(decompressor); }

    bool decodeOurs(Bytes& out) const { return decodeXpressBuffer(stream, out); }
    bool decodeWimlib(Bytes& out) const
    {
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            // Each chunk decodes to its own 65536-byte place, so out must already have the full
            // size of the data.
            std::uint8_t* target = out.data() + i * 65536;
            if (chunks[i].size() == 65536)
                std::memcpy(target, chunks[i].data(), 65536);
            else if (wimlib_decompress(chunks[i].data(), chunks[i].size(), target, 65536, decompressor) != 0)
                return false;
        }
        return true;
    }
};

const Corpus& corpus()
{
    // Built on the first call and then shared. The benchmarks call corpus() before their timing
    // loops, so compression is not measured.
    static const Corpus c;
    return c;
}

void BM_XpressDecodeOurs(benchmark::State& state)
{
    const Corpus& c = corpus();
    Bytes out(c.data.size());
    for (auto _ : state) {
        if (!c.decodeOurs(out))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Compared after the loop, so that the check costs no measured time.
    if (out != c.data)
        state.SkipWithError("wrong output");
    // Counts unpacked bytes, so the reported rate is output per second whatever the compression
    // ratio.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.data.size()));
}

void BM_XpressDecodeWimlib(benchmark::State& state)
{
    const Corpus& c = corpus();
    Bytes out(c.data.size());
    for (auto _ : state) {
        if (!c.decodeWimlib(out))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.data.size()));
}

// Both decoders in turn in each iteration; ratio = wimlib's time / ours (above 1: ours is faster).
void BM_XpressDecodeRatio(benchmark::State& state)
{
    const Corpus& c = corpus();
    Bytes out(c.data.size());
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, theirs{};
    // Alternating the two decoders lets slow changes in machine speed affect both alike. The
    // results are tested only after t2, outside both timed spans.
    for (auto _ : state) {
        auto t0 = Clock::now();
        bool a = c.decodeOurs(out);
        auto t1 = Clock::now();
        bool b = c.decodeWimlib(out);
        auto t2 = Clock::now();
        if (!a || !b)
            state.SkipWithError("decode failed");
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    double bytes = static_cast<double>(state.iterations()) * static_cast<double>(c.data.size());
    state.counters["ours_MiB_per_s"] = bytes / (1 << 20) / std::chrono::duration<double>(ours).count();
    state.counters["wimlib_MiB_per_s"] = bytes / (1 << 20) / std::chrono::duration<double>(theirs).count();
    // If wimlib needs 6 ms where ours needs 4 ms, the ratio is 1.5.
    state.counters["ratio"] =
        std::chrono::duration<double>(theirs).count() / std::chrono::duration<double>(ours).count();
    state.counters["compressed_percent"] =
        100.0 * static_cast<double>(c.stream.size()) / static_cast<double>(c.data.size());
}

BENCHMARK(BM_XpressDecodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XpressDecodeWimlib)->Unit(benchmark::kMillisecond);
// The minimum covers both decoders together, since each iteration runs the pair.
BENCHMARK(BM_XpressDecodeRatio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
} // namespace talq

#endif
