/*
 * Checks the XPRESS Huffman decoder from several sides: hand-made bit patterns, round trips
 * through the test writer, damaged tables and streams, the buffer framing and, where wimlib is
 * available, real wimlib output. Most tests build a stream, size the output vector to the expected
 * length and compare the decoder's result and bytes. The output size matters as input, because the
 * decoder is expected to fail when the stream cannot fill it exactly. Random data comes from fixed
 * seeds, so a failure can be repeated.
 */
#include "constructs/Xpress.h"

#include <cstring>

#include <gtest/gtest.h>

#include "constructs/XpressTestStreams.h"

#ifdef TALQ_HAVE_WIMLIB
#include <wimlib.h>
#endif

namespace talq {
namespace {

using testing::Bytes;

bool decodes(const Bytes& stream, Bytes& output) { return decodeLz77Huffman(stream, output, 0); }

// The parentheses select the constructor taking a count and a value; braces would make a two-byte
// list.
Bytes repeated(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

// A 256-byte length table giving the listed symbols the listed lengths.
Bytes lengthTable(std::initializer_list<std::pair<unsigned, unsigned>> lengths)
{
    // Length 0 marks a symbol without a code. Two symbols share each byte, the even one in the low
    // half: symbol 65 with length 1 sets byte 32 to 0x10, and symbol 256 sets byte 128 to 0x01.
    Bytes table(256, 0);
    for (auto [symbol, length] : lengths)
        table[symbol / 2] |= static_cast<std::uint8_t>(length << (symbol % 2 ? 4 : 0));
    return table;
}

TEST(Xpress, HandMadeStreamsFixBitOrderAndMatchSymbols)
{
    // 'A' (65) has code 0 and symbol 256 code 1, both one bit long.
    Bytes stream = lengthTable({{65, 1}, {256, 1}});
    Bytes literals = stream;
    // Each 16-bit word is stored low byte first and read from its top bit, so 00 08 is 0x0800 and
    // starts with 0000 1. The second word is the slot the format reserves ahead.
    literals.insert(literals.end(), {0x00, 0x08, 0x00, 0x00}); // bits 0000 1: four literals, then the end
    Bytes out(4);
    ASSERT_TRUE(decodes(literals, out));
    EXPECT_EQ(out, Bytes({'A', 'A', 'A', 'A'}));

    // Bits 0 1: a literal, then symbol 256 as a match of length 3 at offset 1.
    Bytes match = stream;
    match.insert(match.end(), {0x00, 0x40, 0x00, 0x00});
    ASSERT_TRUE(decodes(match, out));
    EXPECT_EQ(out, Bytes({'A', 'A', 'A', 'A'}));

    // Symbol 256 first has nothing to copy from.
    Bytes early = stream;
    early.insert(early.end(), {0x00, 0x80, 0x00, 0x00});
    EXPECT_FALSE(decodes(early, out));
}

TEST(Xpress, RoundTripsOfTheWriter)
{
    struct Case {
        const char* what;
        Bytes data;
        testing::EncodeOptions options;
    };
    std::uint32_t state = 9;
    // The copy below goes from 65 to 65600, a distance of exactly 65535, the largest offset the
    // tokeniser accepts.
    Bytes far(70000); // random bytes: the only match is at distance 65535, with an escaped length
    for (auto& b : far) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    std::memcpy(far.data() + 65600, far.data() + 65, 300);
    Bytes skewed(200000);
    for (auto& b : skewed) { // geometric byte counts give codes of 13 to 15 bits
        state = state * 1664525u + 1013904223u;
        // A count of n leading zeros is half as likely as n - 1, which makes some symbols very
        // rare. The largest value is 31 * 7 = 217, so it fits in a byte.
        b = static_cast<std::uint8_t>(std::countl_zero(state | 1) * 7);
    }
    // The inner braces set matchLimit, flatCode and endSymbol in that order. A limit of 17 keeps
    // length - 3 at 14 or less, so that case never writes extra length bytes.
    const Case cases[] = {
        {"one byte", {42}, {}},
        {"literals", testing::sampleData(5000, 1), {0, false, true}},
        {"short matches", testing::sampleData(20000, 2), {17, false, true}},
        {"byte lengths", repeated(300, 7), {}},   // 15 + byte
        {"u16 lengths", repeated(60000, 7), {}},  // 255, u16
        {"u32 lengths", repeated(300000, 7), {}}, // 255, 0, u32; crosses blocks
        {"far offsets", far, {}},
        {"several blocks", testing::sampleData(600000, 4), {}},
        {"several flat blocks", testing::sampleData(200000, 5), {1 << 20, true, true}},
        {"long codes", skewed, {0, false, true}},
        {"no end symbol", testing::sampleData(140000, 6), {1 << 20, false, false}},
        {"exact block", testing::sampleData(65536, 7), {}},
    };
    for (const Case& c : cases) {
        Bytes stream = testing::encodeLz77Huffman(c.data, c.options);
        // The filler makes bytes that the decoder leaves unwritten stand out from zeros.
        Bytes out(c.data.size(), 0xEE);
        EXPECT_TRUE(decodes(stream, out)) << c.what;
        EXPECT_EQ(out, c.data) << c.what;
        // The buffer framing around the same stream.
        Bytes framed = testing::compressBuffer(c.data, c.options);
        Bytes again(c.data.size());
        EXPECT_TRUE(decodeXpressBuffer(framed, again)) << c.what;
        EXPECT_EQ(again, c.data) << c.what;
    }
}

TEST(Xpress, TruncatedOrCorruptStreamsFail)
{
    // This is longer than one 64 KiB block, so the stream also holds later tables that a cut can
    // remove.
    Bytes data = testing::sampleData(150000, 8);
    Bytes good = testing::encodeLz77Huffman(data);
    Bytes out(data.size());
    // The undamaged stream has to decode first; otherwise the failures expected below would prove
    // nothing.
    ASSERT_TRUE(decodes(good, out));

    // Cut anywhere before the last few bytes: the bits or the next table run out.
    for (std::size_t cut :
         {std::size_t{0}, std::size_t{255}, std::size_t{256}, std::size_t{1000}, good.size() / 2, good.size() - 16})
        EXPECT_FALSE(decodes(Bytes(good.begin(), good.begin() + cut), out)) << cut;

    Bytes tooLong(data.size() + 1); // the stream ends before the output is full
    EXPECT_FALSE(decodes(good, tooLong));

    struct Table {
        const char* what;
        Bytes table;
    };
    // A valid table must fill the code space exactly. These fill 0, 1/2, 3/4 and 3/2 of it.
    const Table tables[] = {
        {"no symbols", lengthTable({})},
        {"one symbol", lengthTable({{65, 1}})},
        {"incomplete", lengthTable({{65, 1}, {66, 2}})},
        {"oversubscribed", lengthTable({{65, 1}, {66, 1}, {67, 1}})},
    };
    for (const Table& t : tables) {
        Bytes stream = t.table;
        // Zero bits follow the table so that the input does not simply run out. With symbol 65 on
        // code 0, a decoder that skipped the table check could produce all 8 bytes.
        stream.resize(stream.size() + 64, 0);
        Bytes small(8);
        EXPECT_FALSE(decodes(stream, small)) << t.what;
    }
}

TEST(Xpress, MatchesOutsideTheOutputFail)
{
    // All 512 symbols 9 bits long: the code of symbol s is s itself.
    Bytes table(256, 0x99);
    auto stream = [&](std::initializer_list<std::pair<std::uint32_t, unsigned>> fields, Bytes extra = {}) {
        Bytes out = table;
        testing::BitWriter w{out};
        w.begin();
        bool first = true;
        for (auto [value, bits] : fields) {
            w.bits(value, bits);
            if (first && !extra.empty())
                for (auto b : extra)
                    w.byte(b);
            first = value < 256 && first;
        }
        w.end();
        return out;
    };
    Bytes out(16);
    // literal, then length 3 offset 2 (symbol 256 + 16, one offset bit 0): one byte behind the start.
    EXPECT_FALSE(decodes(stream({{'x', 9}, {256 + 16, 9}, {0, 1}}), out));
    // literal, length 18 + 0 at offset 1: past the 16-byte output.
    EXPECT_FALSE(decodes(stream({{'x', 9}, {256 + 15, 9}}, {0}), out));
    // 255 then a u16 below 15 is not a valid length.
    Bytes big(400);
    // The 400-byte output would have room for 14 + 3 = 17 bytes, so the failure has to come from
    // the form of the length and not from its size.
    Bytes escaped = table;
    {
        testing::BitWriter w{escaped};
        w.begin();
        w.bits('x', 9);
        w.bits(256 + 15, 9);
        for (auto b : {255, 14, 0})
            w.byte(b);
        w.end();
    }
    EXPECT_FALSE(decodes(escaped, big));
    // The two 9-bit codes passed 16 bits, so a third slot was reserved ahead of the length bytes.
    // Removing 5 bytes takes the 3 length bytes and that slot.
    escaped.resize(escaped.size() - 5); // the length bytes themselves cut off
    EXPECT_FALSE(decodes(escaped, big));
}

TEST(Xpress, BufferFramingChecks)
{
    Bytes data = testing::sampleData(3000, 11);
    Bytes block = testing::encodeLz77Huffman(data);
    Bytes good = testing::frameBuffer(data.size(), data.size(), {block});
    Bytes out(data.size());
    ASSERT_TRUE(decodeXpressBuffer(good, out));

    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    };
    // The offsets follow the layout of frameBuffer, with the first block's size at 24. The total
    // 3000 is 0x0BB8, so 0xB9 makes it 3001, one more than the output holds.
    const Case cases[] = {{"magic", 0, 0x0B}, {"header size", 4, 23}, {"algorithm", 7, 3},
                          {"total", 8, 0xB9}, {"block size", 16, 0},  {"stored size", 24, 0xFF}};
    for (const Case& c : cases) {
        Bytes bad = good;
        bad[c.at] = c.value;
        // Clearing only the low byte of 3000 would leave 2816, a nonzero block size, so all eight
        // bytes are cleared.
        if (c.at == 16)
            std::memset(bad.data() + 16, 0, 8);
        EXPECT_FALSE(decodeXpressBuffer(bad, out)) << c.what;
    }
    Bytes checkByte = good; // the header check value is not verified
    checkByte[6] ^= 0x5A;
    EXPECT_TRUE(decodeXpressBuffer(checkByte, out));

    // The blocks must use up the input exactly: one byte too many, a header one byte short and a
    // block missing its last byte are all refused.
    Bytes trailing = good;
    trailing.push_back(0);
    EXPECT_FALSE(decodeXpressBuffer(trailing, out));
    EXPECT_FALSE(decodeXpressBuffer(Bytes(good.begin(), good.begin() + 23), out));
    EXPECT_FALSE(decodeXpressBuffer(Bytes(good.begin(), good.end() - 1), out));
    Bytes shorter(data.size() - 1);
    EXPECT_FALSE(decodeXpressBuffer(good, shorter));

    // Several blocks: compressed, stored as is (size equal to its unpacked size), compressed;
    // later blocks may copy from earlier ones.
    Bytes whole = testing::sampleData(2500, 12);
    // The last part is only 500 bytes; its unpacked size follows from the total of 2500 less the
    // two full blocks.
    Bytes a(whole.begin(), whole.begin() + 1000), b(whole.begin() + 1000, whole.begin() + 2000),
        c(whole.begin() + 2000, whole.end());
    Bytes multi =
        testing::frameBuffer(whole.size(), 1000, {testing::encodeLz77Huffman(a), b, testing::encodeLz77Huffman(c)});
    Bytes result(whole.size());
    ASSERT_TRUE(decodeXpressBuffer(multi, result));
    EXPECT_EQ(result, whole);
    // A block size of zero is accepted here because the total is zero too; with data to unpack it
    // was refused above.
    Bytes empty = testing::frameBuffer(0, 0, {});
    Bytes nothing;
    EXPECT_TRUE(decodeXpressBuffer(empty, nothing));
}

#ifdef TALQ_HAVE_WIMLIB

struct Wimlib {
    wimlib_compressor* compressor = nullptr;
    wimlib_decompressor* decompressor = nullptr;
    Wimlib()
    {
        // A constructor cannot use the ASSERT macros, because they return from the function, so
        // failures are recorded with EXPECT.
        EXPECT_EQ(wimlib_create_compressor(WIMLIB_COMPRESSION_TYPE_XPRESS, 65536, 0, &compressor), 0);
        EXPECT_EQ(wimlib_create_decompressor(WIMLIB_COMPRESSION_TYPE_XPRESS, 65536, &decompressor), 0);
    }
    ~Wimlib()
    {
        wimlib_free_compressor(compressor);
        wimlib_free_decompressor(decompressor);
    }
    // Copying is disabled because two owners would free the same handles.
    Wimlib(const Wimlib&) = delete;
    Wimlib& operator=(const Wimlib&) = delete;

    // One chunk of at most 64 KiB: exactly one LZ77+Huffman block. Empty when incompressible.
    Bytes compress(const std::uint8_t* data, std::size_t size)
    {
        Bytes out(size + 1024);
        std::size_t n = wimlib_compress(data, size, out.data(), out.size(), compressor);
        out.resize(n);
        return out;
    }
};

TEST(Xpress, DecodesWimlibStreamsLikeWimlib)
{
    Wimlib wim;
    for (std::size_t size :
         {std::size_t{300}, std::size_t{777}, std::size_t{4096}, std::size_t{65535}, std::size_t{65536}}) {
        for (std::uint32_t seed : {1u, 2u, 3u}) {
            Bytes data = testing::sampleData(size, seed);
            Bytes chunk = wim.compress(data.data(), data.size());
            ASSERT_FALSE(chunk.empty()) << size;
            Bytes theirs(size), ours(size);
            ASSERT_EQ(wimlib_decompress(chunk.data(), chunk.size(), theirs.data(), size, wim.decompressor), 0);
            ASSERT_TRUE(decodes(chunk, ours)) << size << " " << seed;
            EXPECT_EQ(ours, data);
            EXPECT_EQ(ours, theirs);
        }
    }
}

TEST(Xpress, DecodesWimlibChunksInBufferFraming)
{
    Wimlib wim;
    Bytes data = testing::sampleData(1000000, 21);
    std::vector<Bytes> blocks;
    for (std::size_t at = 0; at < data.size(); at += 65536) {
        // 1000000 bytes are 15 full chunks and a last one of 16960.
        std::size_t n = std::min<std::size_t>(65536, data.size() - at);
        Bytes chunk = wim.compress(data.data() + at, n);
        blocks.push_back(chunk.empty() ? Bytes(data.begin() + at, data.begin() + at + n) : chunk);
    }
    Bytes stream = testing::frameBuffer(data.size(), 65536, blocks);
    Bytes out(data.size());
    ASSERT_TRUE(decodeXpressBuffer(stream, out));
    EXPECT_EQ(out, data);
}

TEST(Xpress, MutatedWimlibStreamsNeverOverrun)
{
    Wimlib wim;
    Bytes data = testing::sampleData(30000, 31);
    Bytes chunk = wim.compress(data.data(), data.size());
    ASSERT_FALSE(chunk.empty());
    std::uint32_t state = 5;
    int failures = 0;
    for (int i = 0; i < 3000; ++i) {
        Bytes mutated = chunk;
        // Each round flips 1 to 4 bits; the top three bits of the state choose the bit and the
        // others the byte.
        for (int k = 0; k < 1 + i % 4; ++k) {
            state = state * 1664525u + 1013904223u;
            mutated[(state >> 8) % mutated.size()] ^= static_cast<std::uint8_t>(1u << (state >> 29));
        }
        Bytes out(data.size() + 64, 0xA5); // guard bytes after the output
        std::span<std::uint8_t> target(out.data(), data.size());
        // A mutated stream may still decode, for instance into other literals, so success is
        // allowed and only the guard bytes are checked in every round.
        if (!decodeLz77Huffman(mutated, target, 0))
            ++failures;
        for (std::size_t g = data.size(); g < out.size(); ++g)
            ASSERT_EQ(out[g], 0xA5) << "write past the output";
    }
    // At least one refusal shows that the mutations really reach the decoder's checks.
    EXPECT_GT(failures, 0);
}

#endif

} // namespace
} // namespace talq
