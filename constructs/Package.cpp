/*
 * Walks a package held in memory in one forward pass: past the header and digest line, callers ask
 * for entries by name in the order they are stored. The reader gets its bytes through take, which
 * checks the length and moves the cursor, so bad input ends in an exception and not in a short
 * result. entryView does the decoding; entry and readRecords build on it, and readShapeList builds
 * on readRecords. The reader's unpackBudget and the caller's vertexBudget shrink from call to
 * call, so they limit the sum of the entries as well as each one.
 */
#include "constructs/Package.h"

#include "geometry/FileBytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <openssl/evp.h>

#include "constructs/Xpress.h"

namespace talq {

namespace {

constexpr std::size_t maxPackageSize = 0x4000000;
constexpr std::size_t maxModelShapes = 200000;
constexpr std::size_t digestAt = 7;   // after "TALQ/5\n"
constexpr std::size_t entriesAt = 72; // after the 64 digits and their line end

std::uint32_t readU32(PackageReader& reader)
{
    // Little-endian: the bytes 04 03 02 01 give 0x01020304. Each byte is widened to unsigned
    // before its shift, because 0x80 or more shifted by 24 would not fit a signed int.
    auto b = reader.take(4);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Finite and within the (finite) limit: NaN fails the comparison and infinity exceeds the limit.
bool finiteWithin(float value, float limit) { return std::fabs(value) <= limit; }

bool integralWithin(float value, float low, float high)
{
    return value >= low && value <= high && std::floor(value) == value;
}

} // namespace

// Callers build the message even when the condition holds, which costs time inside a loop.
void constructCheck(bool condition, const std::string& what)
{
    if (!condition)
        throw std::runtime_error("Invalid Construct - " + what);
}

std::string sha256Hex(std::span<const std::uint8_t> bytes)
{
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (md == nullptr)
        throw std::runtime_error("SHA-256 unavailable");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    int ok = EVP_Digest(bytes.data(), bytes.size(), digest, &length, md, nullptr);
    // Freed before the result is tested, so the failure path releases it too.
    EVP_MD_free(md);
    if (ok != 1 || length != 32)
        throw std::runtime_error("SHA-256 failed");
    std::string hex(64, '0');
    static constexpr char digits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < 32; ++i) {
        // High half first: the byte 0xA7 becomes "a7".
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 15];
    }
    return hex;
}

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    const std::string cannotRead = "Cannot read " + std::string(utf8.begin(), utf8.end());
    std::vector<std::uint8_t> bytes;
    switch (readRegularFile(path, maxPackageSize, bytes)) {
    case FileRead::ok: break;
    case FileRead::failed: throw std::runtime_error("Incomplete Construct file");
    default: throw std::runtime_error(cannotRead); // missing, not a regular file, or oversize
    }
    if (bytes.empty())
        throw std::runtime_error(cannotRead);
    return bytes;
}

PackageReader PackageReader::open(std::span<const std::uint8_t> package)
{
    // Must come first: it proves that the 72 bytes before the entries exist, and checkDigest cuts
    // the package at those fixed offsets.
    PackageReader reader = openUnchecked(package);
    checkDigest(package);
    return reader;
}

PackageReader PackageReader::openUnchecked(std::span<const std::uint8_t> package)
{
    PackageReader reader;
    reader.unpackBudget = 0x6000000;
    constructCheck(package.size() <= maxPackageSize, "oversize file");
    reader.cursor = package.data();
    reader.remaining = package.size();
    reader.expect("TALQ/5\n");
    // The digits are only skipped here; nothing has compared them when this returns.
    reader.take(64);
    reader.expect("\n");
    return reader;
}

void PackageReader::checkDigest(std::span<const std::uint8_t> package)
{
    const std::span<const std::uint8_t> stored = package.subspan(digestAt, 64);
    const std::string actual = sha256Hex(package.subspan(entriesAt));
    // Compared as text, so a stored digest in capitals would fail against the lowercase one.
    constructCheck(std::equal(stored.begin(), stored.end(), actual.begin()), "checksum mismatch");
}

std::span<const std::uint8_t> PackageReader::take(std::size_t count)
{
    // Tested before the cursor moves, so a throw leaves the reader where it was.
    constructCheck(remaining >= count, "truncated data");
    std::span<const std::uint8_t> bytes(cursor, count);
    cursor += count;
    remaining -= count;
    return bytes;
}

void PackageReader::expect(std::string_view literal)
{
    // On a mismatch the cursor has already passed these bytes, so the same place cannot be tried
    // again with another literal.
    auto bytes = take(literal.size());
    constructCheck(std::equal(bytes.begin(), bytes.end(), literal.begin(),
                              [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); }),
                   "expected " + std::string(literal));
}

std::vector<std::uint8_t> PackageReader::entry(std::string_view name, std::size_t maxSize)
{
    std::vector<std::uint8_t> scratch;
    const std::span<const std::uint8_t> bytes = entryView(name, maxSize, scratch);
    // Equal pointers mean the entry was unpacked into scratch, which can be handed over whole. A
    // raw entry still lies in the package and has to be copied.
    if (bytes.data() == scratch.data())
        return scratch;
    return {bytes.begin(), bytes.end()};
}

std::span<const std::uint8_t> PackageReader::entryView(std::string_view name, std::size_t maxSize,
                                                       std::vector<std::uint8_t>& scratch)
{
    expect(name);
    // The line end makes the name match whole: asking for "ore-1" does not accept "ore-10".
    expect("\n");
    std::size_t unpacked = readU32(*this);
    std::size_t stored = readU32(*this);
    const std::string badLength = "bad length for " + std::string(name);
    // Including the budget in the limit keeps the subtraction below from wrapping. Raw entries are
    // charged as well as compressed ones.
    constructCheck(unpacked <= std::min(maxSize, unpackBudget), badLength);
    constructCheck(stored <= unpacked, badLength);
    constructCheck(stored != 0 || unpacked == 0, badLength);
    unpackBudget -= unpacked;
    auto bytes = take(stored);
    // Equal lengths mark a raw entry: 100 and 100 returns a view, while 100 unpacked and 40 stored
    // fills 100 bytes of scratch.
    if (stored == unpacked)
        return bytes;
    scratch.assign(unpacked, 0);
    constructCheck(decodeXpressBuffer(bytes, scratch), "bad compression in " + std::string(name));
    return scratch;
}

ShapeList readShapeList(PackageReader& reader, const std::string& name, std::size_t& vertexBudget, std::size_t limit)
{
    ShapeList list;
    list.shapes = reader.readRecords<Shape>("models/" + name, maxModelShapes);
    constructCheck(!list.shapes.empty(), "empty model " + name);
    for (const Shape& s : list.shapes) {
        // Every coordinate and parameter is tested without branching; the element's own error
        // comes before its parameters'.
        bool valid = s.kind <= 9 && s.material <= 24;
        for (Vec3 p : {s.p0, s.p1, s.p2, s.p3})
            valid &= finiteWithin(p.x, 4096.0f) & finiteWithin(p.y, 4096.0f) & finiteWithin(p.z, 4096.0f);
        if (!valid)
            throw std::runtime_error("Invalid Construct element in " + name);
        bool parameters = true;
        for (float p : s.param)
            parameters &= finiteWithin(p, 4096.0f);
        if (!parameters)
            throw std::runtime_error("Invalid model parameter");
        bool tessellated = true;
        auto kind = static_cast<ShapeKind>(s.kind);
        // Tested before shapeVertexCount sees the shape. A tube with 12 in param[2] passes; 12.5,
        // 2 or 257 throws.
        if (kind == ShapeKind::tube || kind == ShapeKind::arc)
            tessellated = integralWithin(s.param[2], 3.0f, 256.0f);
        else if (kind == ShapeKind::blob)
            tessellated = integralWithin(s.param[0], 3.0f, 32.0f) && integralWithin(s.param[1], 2.0f, 32.0f);
        if (!tessellated)
            throw std::runtime_error("Invalid Construct tessellation");
        list.vertexCount += shapeVertexCount(s);
    }
    // The smaller bound keeps the budget from wrapping: with 100 left and a limit of 60, a model
    // of 45 vertices passes and leaves 55. A throw leaves the budget unchanged.
    constructCheck(list.vertexCount <= std::min(vertexBudget, limit), "mesh too large " + name);
    vertexBudget -= list.vertexCount;
    return list;
}

} // namespace talq
