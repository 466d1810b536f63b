/*
 * Builds LZ77+Huffman streams and sample data for exercising a decoder. encodeLz77Huffman drives
 * the work: tokenise cuts the data into literals and matches, then each block gets its symbol
 * counts, its code lengths from lengthsFor or flatLengths, its canonical codes and finally its
 * bits through a BitWriter. frameBuffer puts the outer header and the block sizes around finished
 * blocks, and compressBuffer does both steps for one block. A BitWriter appends to the caller's
 * vector, so begin() must precede the first bits() and end() must follow the last.
 */
#pragma once
// Test-only LZ77+Huffman writer and sample data. The writer follows the format's own writing
// rule, independent of the decoder: two 16-bit slots are reserved ahead of the bits being
// written, a slot is filled when a 17th pending bit arrives, and extra match-length bytes go
// straight to the end of the output after the reserved slots.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace talq::testing {

using Bytes = std::vector<std::uint8_t>;
using CodeLengths = std::array<std::uint8_t, 512>;

struct Token {
    std::uint32_t literal = 0; // used when length is 0
    std::size_t length = 0;    // match length, 3 or more
    std::size_t offset = 0;    // 1..65535
    std::size_t position = 0;  // output position of the token
};

// The symbol joins the capped length and the position of the offset's highest set bit. Length 10
// at offset 300 gives 7 for the length and 8 for the bits (256 <= 300 < 512), so 256 + 7 + 128 =
// 391.
inline std::uint32_t matchSymbol(const Token& t)
{
    std::uint32_t bits = 0;
    while ((std::size_t{2} << bits) <= t.offset)
        ++bits;
    return 256 + static_cast<std::uint32_t>(std::min<std::size_t>(t.length - 3, 15)) + (bits << 4);
}

// Greedy tokens; matchLimit 0 gives literals only.
inline std::vector<Token> tokenise(const Bytes& data, std::size_t matchLimit, std::size_t maxOffset = 65535)
{
    std::vector<Token> tokens;
    // Holds the latest position seen for each 16-bit hash, -1 for none. Colliding hashes do no
    // harm, because the bytes are compared before a match is taken.
    std::vector<std::int64_t> head(1 << 16, -1);
    auto hash = [&](std::size_t i) {
        return (data[i] * 2654435761u ^ data[i + 1] * 40503u ^ data[i + 2] * 97u) & 0xffffu;
    };
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t bestLength = 0, bestOffset = 0;
        if (matchLimit > 0 && i + 3 <= data.size()) {
            std::int64_t candidate = head[hash(i)];
            if (candidate >= 0 && i - static_cast<std::size_t>(candidate) <= maxOffset) {
                std::size_t c = static_cast<std::size_t>(candidate);
                std::size_t n = 0;
                // The source may run into the bytes being matched: 300 equal bytes become one
                // literal and one match of 299 at offset 1. A decoder therefore has to copy such a
                // match forwards, byte by byte.
                while (i + n < data.size() && n < matchLimit && data[c + n] == data[i + n])
                    ++n;
                if (n >= 3) {
                    bestLength = n;
                    bestOffset = i - c;
                }
            }
            head[hash(i)] = static_cast<std::int64_t>(i);
        }
        if (bestLength >= 3) {
            tokens.push_back({0, bestLength, bestOffset, i});
            // Positions inside the match are entered too, so later data can refer to them. The
            // bound keeps the three bytes that hash reads inside the data.
            for (std::size_t k = 1; k < bestLength && i + k + 3 <= data.size(); ++k)
                head[hash(i + k)] = static_cast<std::int64_t>(i + k);
            i += bestLength;
        } else {
            tokens.push_back({data[i], 0, 0, i});
            ++i;
        }
    }
    return tokens;
}

// A complete canonical code from symbol counts (lengths 1..15).
inline CodeLengths lengthsFor(std::array<std::uint64_t, 512> counts)
{
    int used = 0;
    for (auto c : counts)
        used += c > 0;
    // A complete code needs at least two symbols, so unused ones are given a count of 1 when the
    // block has fewer.
    if (used < 2) {
        for (std::size_t s = 0; s < 512 && used < 2; ++s)
            if (counts[s] == 0) {
                counts[s] = 1;
                ++used;
            }
    }
    std::uint64_t total = 0;
    for (auto c : counts)
        total += c;
    CodeLengths lengths{};
    for (std::size_t s = 0; s < 512; ++s) {
        if (counts[s] == 0)
            continue;
        // Takes the smallest length with count * 2^length >= total. Counts 5, 2 and 1 (total 8)
        // get lengths 1, 2 and 3; the filling loop below then shortens the last to 2, which makes
        // the code complete.
        unsigned len = 1;
        while (len < 15 && (counts[s] << len) < total)
            ++len;
        lengths[s] = static_cast<std::uint8_t>(len);
    }
    auto kraft = [&] {
        std::uint32_t k = 0;
        for (auto l : lengths)
            if (l)
                k += 1u << (15 - l);
        return k;
    };
    // Only the cap at 15 can overfill the code space. Lengthening the shortest code below 15 frees
    // the most space per step, and a pick is always found, since 512 codes of length 15 use just
    // 512 of the 32768 units.
    while (kraft() > 32768) {
        std::size_t pick = 512;
        for (std::size_t s = 0; s < 512; ++s)
            if (lengths[s] && lengths[s] < 15 && (pick == 512 || lengths[s] < lengths[pick]))
                pick = s;
        ++lengths[pick];
    }
    // Fill the code space: shorten the most frequent symbol that still fits (the deepest
    // symbol always fits, so this ends).
    for (std::uint32_t k = kraft(); k < 32768; k = kraft()) {
        std::size_t pick = 512;
        for (std::size_t s = 0; s < 512; ++s)
            if (lengths[s] > 1 && k + (1u << (15 - lengths[s])) <= 32768 && (pick == 512 || counts[s] > counts[pick]))
                pick = s;
        --lengths[pick];
    }
    return lengths;
}

inline CodeLengths flatLengths()
{
    // 512 codes of 9 bits fill the code space exactly, and the canonical code of each symbol
    // equals its number.
    CodeLengths l;
    l.fill(9);
    return l;
}

struct BitWriter {
    Bytes& out;
    // Slots are kept as indexes into out, not pointers, because the vector may reallocate as it
    // grows.
    std::size_t slot0 = 0;
    std::size_t slot1 = 0;
    std::uint32_t pending = 0;
    unsigned pendingBits = 0;

    void put16(std::size_t at, std::uint32_t v)
    {
        out[at] = static_cast<std::uint8_t>(v);
        out[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void begin()
    {
        slot0 = out.size();
        slot1 = slot0 + 2;
        out.resize(out.size() + 4, 0);
        pending = 0;
        pendingBits = 0;
    }
    void bits(std::uint32_t value, unsigned count)
    {
        // The value must fit in count bits. At most 16 bits wait between calls, so adding a code
        // of up to 15 still fits in 32. With 12 waiting and 9 added, the upper 16 of the 21 fill
        // slot0 and 5 stay pending.
        pending = (pending << count) | value;
        pendingBits += count;
        if (pendingBits > 16) {
            pendingBits -= 16;
            put16(slot0, pending >> pendingBits);
            pending &= (1u << pendingBits) - 1;
            slot0 = slot1;
            slot1 = out.size();
            out.resize(out.size() + 2, 0);
        }
    }
    void byte(std::uint32_t b) { out.push_back(static_cast<std::uint8_t>(b)); }
    // Left-aligns the remaining bits and pads with zeros; the slot reserved after it keeps its
    // zero bytes.
    void end() { put16(slot0, (pending << (16 - pendingBits)) & 0xffffu); }
};

struct EncodeOptions {
    std::size_t matchLimit = 1 << 20; // 0: literals only
    bool flatCode = false;            // all 512 symbols 9 bits
    bool endSymbol = true;            // symbol 256 after the data, as the platform writes it
};

// One LZ77+Huffman stream of the data: a table and its bits per 64 KiB of output.
inline Bytes encodeLz77Huffman(const Bytes& data, const EncodeOptions& options = {})
{
    std::vector<Token> tokens = tokenise(data, options.matchLimit);
    Bytes out;
    std::size_t first = 0;
    while (first < tokens.size() || (out.empty() && data.empty())) {
        // A block holds the tokens that start before its start + 65536.
        std::size_t blockStart = first < tokens.size() ? tokens[first].position : 0;
        // The 65536 are counted from the first token's own position, so a match that runs over a
        // block's end makes the next block start later.
        std::size_t last = first;
        while (last < tokens.size() && tokens[last].position < blockStart + 65536)
            ++last;
        bool final = last == tokens.size();
        std::array<std::uint64_t, 512> counts{};
        for (std::size_t t = first; t < last; ++t)
            ++counts[tokens[t].length ? matchSymbol(tokens[t]) : tokens[t].literal];
        // Symbol 256 also stands for a match of length 3 at offset 1, so both uses share one count
        // and one code.
        if (final && options.endSymbol)
            ++counts[256];
        CodeLengths lengths = options.flatCode ? flatLengths() : lengthsFor(counts);
        // Canonical codes: by length, then by symbol.
        std::array<std::uint32_t, 512> codes{};
        std::uint32_t code = 0;
        for (unsigned len = 1; len <= 15; ++len) {
            for (std::size_t s = 0; s < 512; ++s)
                if (lengths[s] == len)
                    codes[s] = code++;
            // Moving to the next length appends a zero bit: lengths 1, 2, 2 give the codes 0, 10,
            // 11.
            code <<= 1;
        }
        for (std::size_t i = 0; i < 256; ++i)
            out.push_back(static_cast<std::uint8_t>(lengths[2 * i] | (lengths[2 * i + 1] << 4)));
        BitWriter w{out};
        w.begin();
        for (std::size_t t = first; t < last; ++t) {
            const Token& k = tokens[t];
            if (k.length == 0) {
                w.bits(codes[k.literal], lengths[k.literal]);
                continue;
            }
            std::uint32_t symbol = matchSymbol(k);
            w.bits(codes[symbol], lengths[symbol]);
            // Length bytes must come after the symbol's bits and before the offset bits, because
            // writing bits can reserve another slot and so shift where the bytes land.
            std::size_t extra = k.length - 3;
            if (extra >= 15) {
                if (extra - 15 < 255) {
                    w.byte(static_cast<std::uint32_t>(extra - 15));
                } else {
                    w.byte(255);
                    // The longer forms store the whole of length - 3, without taking off 15:
                    // length 300 gives 255, then 297 as 0x29 0x01. This value is at least 270
                    // here, which leaves a zero u16 free to announce the 32-bit form.
                    if (extra <= 0xffff) {
                        w.byte(static_cast<std::uint32_t>(extra));
                        w.byte(static_cast<std::uint32_t>(extra >> 8));
                    } else {
                        w.byte(0);
                        w.byte(0);
                        for (int b = 0; b < 4; ++b)
                            w.byte(static_cast<std::uint32_t>(extra >> (8 * b)));
                    }
                }
            }
            unsigned offsetBits = (symbol - 256) >> 4;
            // The symbol already implies the top bit of the offset, so only the rest is written:
            // offset 300 sends 300 - 256 = 44 in 8 bits.
            if (offsetBits)
                w.bits(static_cast<std::uint32_t>(k.offset - (std::size_t{1} << offsetBits)), offsetBits);
        }
        if (final && options.endSymbol)
            w.bits(codes[256], lengths[256]);
        w.end();
        first = last;
        if (data.empty())
            break;
    }
    return out;
}

inline void appendU16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void appendU32(Bytes& b, std::uint32_t v)
{
    appendU16(b, v & 0xffff);
    appendU16(b, v >> 16);
}
inline void appendU64(Bytes& b, std::uint64_t v)
{
    appendU32(b, static_cast<std::uint32_t>(v));
    appendU32(b, static_cast<std::uint32_t>(v >> 32));
}

// Buffer-mode framing around already encoded blocks of blockSize unpacked bytes each.
inline Bytes frameBuffer(std::uint64_t total, std::uint64_t blockSize, const std::vector<Bytes>& blocks)
{
    Bytes out = {0x0A, 0x51, 0xE5, 0xC0};
    // The fields add up to this header size: 4 + 2 + 1 + 1 + 8 + 8 = 24 bytes.
    appendU16(out, 24);
    out.push_back(0x2D); // check byte: not verified
    out.push_back(4);
    appendU64(out, total);
    appendU64(out, blockSize);
    for (const Bytes& b : blocks) {
        appendU32(out, static_cast<std::uint32_t>(b.size()));
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// The whole data as one framed block, the form the packages hold.
inline Bytes compressBuffer(const Bytes& data, const EncodeOptions& options = {})
{
    return frameBuffer(data.size(), data.size(), {encodeLz77Huffman(data, options)});
}

// Compressible sample data: words from a small vocabulary mixed with record-like binary runs.
inline Bytes sampleData(std::size_t size, std::uint32_t seed)
{
    static const char* const words[] = {"box ",        "tube ",       "blob ", "lathe ", "panel ", "spindle ", "arc ",
                                        "Timberfall ", "Orbit Pier ", "0.25 ", "-1.5 ",  "\n",     "site ",    "shop "};
    Bytes out;
    out.reserve(size);
    std::uint32_t state = seed;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    while (out.size() < size) {
        std::uint32_t r = next();
        if ((r >> 28) < 11) {
            const char* w = words[(r >> 8) % (sizeof(words) / sizeof(words[0]))];
            for (; *w && out.size() < size; ++w)
                out.push_back(static_cast<std::uint8_t>(*w));
        } else {
            // If the three tested bits of r are not all zero, the run holds only values 0 to 7;
            // otherwise it holds full-range bytes.
            for (int i = 0; i < 12 && out.size() < size; ++i)
                out.push_back(static_cast<std::uint8_t>(next() >> ((r >> 24) & 7 ? 29 : 24)));
        }
    }
    return out;
}

} // namespace talq::testing
