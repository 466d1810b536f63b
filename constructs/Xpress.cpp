#include "constructs/Xpress.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace talq {

namespace {

// Decode table: 2^11 primary entries indexed by the next 11 bits; codes longer than 11 bits go
// through a 16-entry subtable indexed by the following 4 bits. An entry is
// symbol << 8 | code length (the low byte is the shift itself), or subtableFlag | index << 8.
constexpr unsigned maxCodeLength = 15;
constexpr unsigned primaryBits = 11;
constexpr unsigned subBits = maxCodeLength - primaryBits;
constexpr std::uint32_t subtableFlag = 0x80000000u;
constexpr std::size_t tableEntries = (std::size_t{1} << primaryBits) + 512 * (std::size_t{1} << subBits);
constexpr std::size_t codeTableBytes = 256;
constexpr std::size_t huffmanBlockOutput = 65536;

using Entry = std::uint32_t;

// Builds the canonical code of the 512 four-bit lengths (even symbols in the low nibble).
// Codes are given out by length, then by symbol; the code must be complete.
bool buildTable(const std::uint8_t* lengthBytes, Entry* table)
{
    std::uint8_t lengths[512];
    unsigned counts[maxCodeLength + 1] = {};
    for (unsigned i = 0; i < 256; ++i) {
        lengths[2 * i] = lengthBytes[i] & 15u;
        lengths[2 * i + 1] = lengthBytes[i] >> 4;
        ++counts[lengths[2 * i]];
        ++counts[lengths[2 * i + 1]];
    }
    unsigned offsets[maxCodeLength + 2] = {};
    for (unsigned len = 1; len <= maxCodeLength; ++len)
        offsets[len + 1] = offsets[len] + counts[len];
    std::uint16_t sorted[512];
    for (unsigned symbol = 0; symbol < 512; ++symbol)
        if (lengths[symbol] != 0)
            sorted[offsets[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);

    // Walk the code space in units of 2^-15; each symbol of length L takes 2^(15 - L) units.
    std::uint32_t position = 0;
    std::size_t nextSubtable = std::size_t{1} << primaryBits;
    unsigned total = 0;
    for (unsigned len = 1; len <= maxCodeLength; ++len)
        total += counts[len];
    for (unsigned k = 0; k < total; ++k) {
        unsigned symbol = sorted[k];
        unsigned len = lengths[symbol];
        std::uint32_t span = 1u << (maxCodeLength - len);
        if (position + span > (1u << maxCodeLength))
            return false;
        auto entry = static_cast<Entry>((symbol << 8) | len);
        if (len <= primaryBits) {
            Entry* first = table + (position >> subBits);
            std::fill(first, first + (span >> subBits), entry);
        } else {
            std::size_t slot = position >> subBits;
            if ((position & ((1u << subBits) - 1)) == 0) {
                table[slot] = static_cast<Entry>(subtableFlag | (nextSubtable << 8));
                nextSubtable += std::size_t{1} << subBits;
            }
            Entry* first = table + ((table[slot] & ~subtableFlag) >> 8) + (position & ((1u << subBits) - 1));
            std::fill(first, first + span, entry);
        }
        position += span;
    }
    return position == (1u << maxCodeLength);
}

std::uint16_t load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t load32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t load64(const std::uint8_t* p)
{
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        x = __builtin_bswap64(x);
    return x;
}

// The bit stream of one Huffman block: 16-bit little-endian words read most significant bit
// first, with the extra match-length bytes stored between them. The reference decoder holds
// two words ahead: after C bits are consumed it has read max(2, ceil(C / 16) + 1) words, and
// extra bytes and the next block's table start right after those. This reader may read ahead
// further and steps back to that position when it needs the byte stream.
struct BitReader {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;     // bytes of the whole stream
    std::size_t start = 0;    // first word of the block
    std::size_t position = 0; // next word to load (may pass the end: zero words)
    std::size_t words = 0;    // words loaded in this block
    std::size_t extra = 0;    // extra bytes taken in this block
    std::uint64_t bits = 0;   // unread bits, most significant first
    unsigned count = 0;       // number of unread bits

    void begin(std::size_t at)
    {
        start = position = at;
        words = extra = 0;
        bits = 0;
        count = 0;
    }

    // Leaves at least 49 bits.
    void refill()
    {
        unsigned n = (64 - count) >> 4;
        if (position + 8 <= size) {
            std::uint64_t x = load64(data + position);
            // Word order: the first word ends up in the top 16 bits.
            std::uint64_t y = (x << 48) | ((x & 0xffff0000u) << 16) | ((x >> 16) & 0xffff0000u) | (x >> 48);
            bits |= (y >> (64 - 16 * n)) << (64 - count - 16 * n); // n is 2..4 here
            count += 16 * n;
            position += 2 * n;
            words += n;
            return;
        }
        while (count <= 48) {
            std::uint64_t w = position + 2 <= size ? load16(data + position) : 0;
            bits |= w << (48 - count);
            count += 16;
            position += 2;
            ++words;
        }
    }

    std::uint64_t consumed() const { return 16 * static_cast<std::uint64_t>(words) - count; }

    // Words the reference decoder holds after the bits consumed so far.
    std::uint64_t referenceWords() const { return std::max<std::uint64_t>(2, (consumed() + 15) / 16 + 1); }

    // Steps back to the reference position; the unread bits are those of its words.
    void resync()
    {
        std::uint64_t n = referenceWords();
        while (words < n) { // the reference decoder reads eagerly: catch up with it
            std::uint64_t w = position + 2 <= size ? load16(data + position) : 0;
            bits |= w << (48 - count);
            count += 16;
            position += 2;
            ++words;
        }
        std::uint64_t drop = words - n;
        count -= static_cast<unsigned>(16 * drop);
        bits &= ~std::uint64_t{0} << (64 - count);
        position -= 2 * drop;
        words = n;
    }

    bool byte(std::uint32_t& value)
    {
        if (position >= size)
            return false;
        value = data[position];
        position += 1;
        extra += 1;
        return true;
    }
    bool half(std::uint32_t& value)
    {
        if (position > size || size - position < 2)
            return false;
        value = load16(data + position);
        position += 2;
        extra += 2;
        return true;
    }
    bool word(std::uint32_t& value)
    {
        if (position > size || size - position < 4)
            return false;
        value = load32(data + position);
        position += 4;
        extra += 4;
        return true;
    }

    // True when every consumed bit came from the stream rather than past its end.
    bool withinStream() const { return start + extra + 2 * ((consumed() + 15) / 16) <= size; }

    // Where the next block's table starts.
    std::size_t blockEnd() const { return start + extra + 2 * referenceWords(); }
};

void copyMatch(std::uint8_t* out, std::size_t offset, std::size_t length, std::size_t room)
{
    const std::uint8_t* from = out - offset;
    if (room >= length + 16) {
        std::uint8_t* end = out + length;
        if (offset >= 16) {
            // Whole 16-byte steps: each read only touches bytes written before it; the tail
            // past length is rewritten by later output.
            do {
                std::memcpy(out, from, 16);
                out += 16;
                from += 16;
            } while (out < end);
            return;
        }
        if (offset >= 8) {
            do {
                std::memcpy(out, from, 8);
                out += 8;
                from += 8;
            } while (out < end);
            return;
        }
    }
    if (offset == 1) {
        std::memset(out, *from, length);
        return;
    }
    for (std::size_t i = 0; i < length; ++i)
        out[i] = from[i];
}

// Decodes symbols until the output reaches blockEnd (a match may run past it, up to outEnd).
// The bit state lives in locals in the loop: output stores could otherwise alias it.
bool decodeBlock(BitReader& in, const Entry* table, std::uint8_t* const base, std::uint8_t*& outRef,
                 std::uint8_t* const blockEnd, std::uint8_t* const outEnd)
{
    std::uint8_t* out = outRef;
    // Fast refills read 8 bytes: only while the next word is at least 8 bytes from the end.
    // Positions are pointers here; the reader keeps offsets (which may pass the end).
    const std::uint8_t* const data = in.data;
    const std::uint8_t* const fastLimit = in.size >= 8 ? data + (in.size - 8) : data;
    const bool fastAllowed = in.size >= 8;
    std::uint64_t bits = in.bits;
    unsigned count = in.count;
    const std::uint8_t* next = data + std::min(in.position, in.size);
    std::size_t beyond = in.position - static_cast<std::size_t>(next - data); // zero words past the end
    auto store = [&] {
        in.bits = bits;
        in.count = count;
        in.position = static_cast<std::size_t>(next - data) + beyond;
        in.words = (in.position - in.start - in.extra) / 2;
    };
    auto load = [&] {
        bits = in.bits;
        count = in.count;
        next = data + std::min(in.position, in.size);
        beyond = in.position - static_cast<std::size_t>(next - data);
    };
    auto refill = [&] {
        if (next <= fastLimit && fastAllowed) [[likely]] {
            std::uint64_t x = load64(next);
            // Word order: the first word ends up in the top 16 bits.
            std::uint64_t y = (x << 48) | ((x & 0xffff0000u) << 16) | ((x >> 16) & 0xffff0000u) | (x >> 48);
            unsigned n = (64 - count) >> 4; // 2..4 when count < 32
            bits |= (y >> (64 - 16 * n)) << (64 - count - 16 * n);
            count += 16 * n;
            next += 2 * n;
        } else {
            store();
            in.refill();
            load();
        }
    };
    auto decodeSymbol = [&] {
        Entry entry = table[bits >> (64 - primaryBits)];
        if (entry & subtableFlag) [[unlikely]]
            entry = table[((entry & ~subtableFlag) >> 8) + ((bits >> (64 - maxCodeLength)) & ((1u << subBits) - 1))];
        bits <<= (entry & 63u); // the code length: symbol bits start at bit 8
        count -= entry & 15u;
        return static_cast<unsigned>(entry >> 8);
    };
    while (out < blockEnd) {
        if (count < 32)
            refill();
        unsigned symbol = decodeSymbol();
        if (symbol < 256) {
            *out++ = static_cast<std::uint8_t>(symbol);
            // At least 17 bits remain: enough for a second symbol.
            if (out >= blockEnd)
                break;
            symbol = decodeSymbol();
            if (symbol < 256) {
                *out++ = static_cast<std::uint8_t>(symbol);
                continue;
            }
            if (count < maxCodeLength) // room for the offset bits
                refill();
        }
        symbol -= 256;
        std::size_t length = symbol & 15u;
        const unsigned offsetBits = symbol >> 4;
        if (length == 15) [[unlikely]] {
            store();
            in.resync();
            std::uint32_t value = 0;
            if (!in.byte(value))
                return false;
            if (value < 255) {
                length = 15 + value;
            } else {
                if (!in.half(value))
                    return false;
                if (value == 0 && !in.word(value))
                    return false;
                if (value < 15)
                    return false;
                length = value;
            }
            load();
        }
        length += 3;
        std::size_t offset = (std::size_t{1} << offsetBits) |
                             static_cast<std::size_t>((bits >> (64 - maxCodeLength)) >> (maxCodeLength - offsetBits));
        bits <<= offsetBits;
        count -= offsetBits;
        std::size_t room = static_cast<std::size_t>(outEnd - out);
        if (offset > static_cast<std::size_t>(out - base) || length > room) [[unlikely]]
            return false;
        copyMatch(out, offset, length, room);
        out += length;
    }
    store();
    outRef = out;
    return true;
}

} // namespace

bool decodeLz77Huffman(std::span<const std::uint8_t> stream, std::span<std::uint8_t> output, std::size_t begin)
{
    if (begin > output.size())
        return false;
    Entry table[tableEntries];
    std::uint8_t* const base = output.data();
    std::uint8_t* out = base + begin;
    std::uint8_t* const outEnd = base + output.size();
    BitReader in;
    in.data = stream.data();
    in.size = stream.size();
    std::size_t tableAt = 0;
    while (out < outEnd) {
        if (tableAt > in.size || in.size - tableAt < codeTableBytes)
            return false;
        if (!buildTable(in.data + tableAt, table))
            return false;
        in.begin(tableAt + codeTableBytes);
        std::uint8_t* const blockEnd =
            out + std::min<std::size_t>(huffmanBlockOutput, static_cast<std::size_t>(outEnd - out));
        if (!decodeBlock(in, table, base, out, blockEnd, outEnd))
            return false;
        if (!in.withinStream())
            return false;
        tableAt = in.blockEnd();
    }
    return true;
}

bool decodeXpressBuffer(std::span<const std::uint8_t> stored, std::span<std::uint8_t> output)
{
    static constexpr std::uint8_t magic[4] = {0x0A, 0x51, 0xE5, 0xC0};
    constexpr std::size_t headerSize = 24;
    if (stored.size() < headerSize || std::memcmp(stored.data(), magic, 4) != 0)
        return false;
    const std::uint8_t* p = stored.data();
    if (load16(p + 4) != headerSize || p[7] != 4)
        return false;
    std::uint64_t total = load64(p + 8);
    std::uint64_t blockSize = load64(p + 16);
    if (total != output.size())
        return false;
    std::size_t at = headerSize;
    std::size_t done = 0;
    while (done < output.size()) {
        if (blockSize == 0)
            return false;
        std::size_t block = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, output.size() - done));
        if (stored.size() - at < 4)
            return false;
        std::size_t size = load32(p + at);
        at += 4;
        if (size > stored.size() - at)
            return false;
        if (size == block)
            std::memcpy(output.data() + done, p + at, block);
        else if (!decodeLz77Huffman(stored.subspan(at, size), output.first(done + block), done))
            return false;
        at += size;
        done += block;
    }
    return at == stored.size();
}

} // namespace talq
