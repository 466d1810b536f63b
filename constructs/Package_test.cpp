/*
 * Checks the package reader from the outside: each package test assembles bytes with
 * PackageWriter, seals them, opens them with PackageReader and compares what comes back or the
 * exact error text. A package is a header line, a digest line and then entries, which a reader
 * consumes in the order they were written, so the order of the calls matters throughout. Readers
 * work on bytes the test keeps in a local variable for as long as the reader is used. The later
 * tests wrap Shape arrays in the same packages to exercise the element-list checks and the two
 * vertex limits.
 */
#include "constructs/Package.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "constructs/XpressTestStreams.h"

namespace talq {
namespace {

using testing::Bytes;

// Writes entries back to back and seals them with the header and digest.
struct PackageWriter {
    // Holds the entries without header or digest, so its size is what a freshly opened reader
    // reports as remaining. Tests may also assign it directly to form a damaged entry.
    Bytes body;

    // Equal unpacked and stored sizes are what mark an entry as a plain copy.
    PackageWriter& raw(std::string_view name, const Bytes& content)
    {
        return sized(name, static_cast<std::uint32_t>(content.size()), static_cast<std::uint32_t>(content.size()),
                     content);
    }
    // Entry layout is the name, a newline, the unpacked size, the stored size, then the content.
    // The two sizes are written as given and not compared with the bytes, which lets a test
    // declare lengths that do not fit.
    PackageWriter& sized(std::string_view name, std::uint32_t unpacked, std::uint32_t stored, const Bytes& bytes)
    {
        body.insert(body.end(), name.begin(), name.end());
        body.push_back('\n');
        testing::appendU32(body, unpacked);
        testing::appendU32(body, stored);
        body.insert(body.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // The stored size is the stream's own length; it has to differ from the unpacked size, or the
    // reader copies the stream instead of decoding it.
    PackageWriter& packed(std::string_view name, std::uint32_t unpacked, const Bytes& stream)
    {
        return sized(name, unpacked, static_cast<std::uint32_t>(stream.size()), stream);
    }
    // An empty digest asks for the correct one over the body. The body is left unchanged, so one
    // writer can be sealed again with another digest.
    Bytes seal(std::string_view digest = {}) const
    {
        std::string header = "TALQ/5\n" + (digest.empty() ? sha256Hex(body) : std::string(digest)) + "\n";
        Bytes out(header.begin(), header.end());
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};

// Compares the whole message, so a check that fails for a different reason than intended is
// noticed. An exception that is not a runtime_error passes through and fails the test by itself.
void expectFailure(const std::function<void()>& action, const std::string& text)
{
    try {
        action();
        ADD_FAILURE() << "no error, expected: " << text;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(Package, Sha256Hex)
{
    EXPECT_EQ(sha256Hex(text("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Package, OpenChecksHeaderAndDigest)
{
    PackageWriter w;
    w.raw("a", text("hello"));
    Bytes good = w.seal();
    PackageReader reader = PackageReader::open(good);
    // The header has been consumed by open: 7 bytes of magic, 64 hex digits and a newline, 72
    // bytes in all.
    EXPECT_EQ(reader.remaining, w.body.size());
    EXPECT_EQ(reader.unpackBudget, 0x6000000u);
    EXPECT_EQ(reader.entry("a", 10), text("hello"));
    EXPECT_EQ(reader.remaining, 0u);

    Bytes changed = good;
    // The last byte belongs to the entry's content, so the header still parses and the digest
    // comparison is what fails.
    changed.back() ^= 1;
    expectFailure([&] { PackageReader::open(changed); }, "Invalid Construct - checksum mismatch");

    // The same digest in capitals must be refused: the comparison is by character, not by value.
    std::string upper = sha256Hex(w.body);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    expectFailure([&] { PackageReader::open(w.seal(upper)); }, "Invalid Construct - checksum mismatch");

    Bytes magic = good;
    magic[5] = '4';
    expectFailure([&] { PackageReader::open(magic); }, "Invalid Construct - expected TALQ/5\n");
    Bytes separator = good;
    // Index 71 is the newline after the digest: 7 bytes of magic plus 64 digits put it there.
    separator[71] = ' ';
    expectFailure([&] { PackageReader::open(separator); }, "Invalid Construct - expected \n");
    // 40 bytes end inside the digest, and the 3 bytes below end inside the magic.
    expectFailure([&] { PackageReader::open(Bytes(good.begin(), good.begin() + 40)); },
                  "Invalid Construct - truncated data");
    expectFailure([&] { PackageReader::open(Bytes(good.begin(), good.begin() + 3)); },
                  "Invalid Construct - truncated data");

    // One byte more than 64 MiB. The zeros hold no valid magic either, so the expected message
    // shows that the size is checked first.
    Bytes oversize(0x4000001, 0);
    expectFailure([&] { PackageReader::open(oversize); }, "Invalid Construct - oversize file");
}

TEST(Package, EntryLengthsAndNames)
{
    struct Case {
        const char* what;
        std::uint32_t unpacked, stored;
        std::size_t maxSize;
        std::string error;
    };
    // The sizes are judged before the content is looked for: the third row declares 11 bytes where
    // 10 follow, yet must report a bad length because 11 exceeds its maximum of 10. The last row
    // passes the length checks and then runs out of bytes.
    const Case cases[] = {
        {"stored 0 of 5", 5, 0, 100, "Invalid Construct - bad length for a"},
        {"stored above unpacked", 5, 6, 100, "Invalid Construct - bad length for a"},
        {"above the maximum", 11, 11, 10, "Invalid Construct - bad length for a"},
        {"bytes missing", 50, 50, 100, "Invalid Construct - truncated data"},
    };
    for (const Case& c : cases) {
        PackageWriter w;
        w.sized("a", c.unpacked, c.stored, Bytes(10, 1));
        Bytes package = w.seal();
        PackageReader reader = PackageReader::open(package);
        expectFailure([&] { reader.entry("a", c.maxSize); }, c.error);
    }

    PackageWriter w;
    w.raw("models/landscape", text("xyz"));
    Bytes package = w.seal();
    PackageReader wrong = PackageReader::open(package);
    expectFailure([&] { wrong.entry("models/landmark", 10); }, "Invalid Construct - expected models/landmark");
    PackageReader longer = PackageReader::open(package);
    // The requested name has 32 characters, but the whole body has 28 bytes (16 of name, a
    // newline, 8 of sizes, 3 of content). Too few bytes for the comparison gives a truncation
    // error, not a name mismatch.
    expectFailure([&] { longer.entry("models/landscape/extra/long/name", 10); }, "Invalid Construct - truncated data");

    PackageWriter cut; // the package ends inside the entry name
    cut.body = text("models/lan");
    Bytes cutPackage = cut.seal();
    PackageReader inName = PackageReader::open(cutPackage);
    expectFailure([&] { inName.entry("models/landscape", 10); }, "Invalid Construct - truncated data");
}

TEST(Package, EmptyAndStoredEntries)
{
    // A real compressed stream is used as content, so a reader that wrongly tried to decode it
    // would return other bytes than those stored.
    Bytes stream = testing::compressBuffer(testing::sampleData(400, 1));
    PackageWriter w;
    w.raw("empty", {});
    w.raw("looks packed", stream); // stored size equals unpacked size: copied, never decoded
    Bytes package = w.seal();
    PackageReader reader = PackageReader::open(package);
    EXPECT_TRUE(reader.entry("empty", 0).empty());
    EXPECT_EQ(reader.unpackBudget, 0x6000000u);
    EXPECT_EQ(reader.entry("looks packed", stream.size()), stream);
    EXPECT_EQ(reader.unpackBudget, 0x6000000u - stream.size());
}

TEST(Package, CompressedEntries)
{
    Bytes data = testing::sampleData(200000, 2);
    Bytes stream = testing::compressBuffer(data);
    ASSERT_LT(stream.size(), data.size());
    Bytes corrupt = stream;
    // Flipping one byte leaves all the lengths intact, so the entry passes the length checks and
    // fails in the decoder.
    corrupt[24 + 4 + 300] ^= 0xFF;
    PackageWriter w;
    w.packed("models/props", static_cast<std::uint32_t>(data.size()), stream);
    w.packed("bad", static_cast<std::uint32_t>(data.size()), corrupt);
    w.packed("short", static_cast<std::uint32_t>(data.size() + 1), stream); // decodes to another size
    Bytes package = w.seal();
    PackageReader reader = PackageReader::open(package);
    EXPECT_EQ(reader.entry("models/props", data.size()), data);
    expectFailure([&] { reader.entry("bad", data.size()); }, "Invalid Construct - bad compression in bad");
    // This follows a failed read on the same reader, so it also requires that the reader has moved
    // past the corrupt entry.
    expectFailure([&] { reader.entry("short", data.size() + 1); }, "Invalid Construct - bad compression in short");
}

TEST(Package, UnpackBudgetIsSharedByEntries)
{
    // Two 48 MiB entries of zeros, each a single literal and one long match, use the whole budget.
    const std::uint32_t half = 0x3000000;
    Bytes zeros(half, 0);
    Bytes stream = testing::compressBuffer(zeros, {half, false, true});
    // Confirms that the entries are really compressed; otherwise they would take the copying path,
    // and two of them would exceed the package size limit.
    ASSERT_LT(stream.size(), 1000u);
    PackageWriter w;
    w.packed("a", half, stream).packed("b", half, stream).raw("c", text("x"));
    Bytes package = w.seal();
    PackageReader reader = PackageReader::open(package);
    EXPECT_EQ(reader.entry("a", half).size(), half);
    EXPECT_EQ(reader.entry("b", half).size(), half);
    EXPECT_EQ(reader.unpackBudget, 0u);
    // One byte is well within the maximum of 10, but the budget is at zero, and that is reported
    // as a bad length too.
    expectFailure([&] { reader.entry("c", 10); }, "Invalid Construct - bad length for c");
}

// Sixteen bytes mixing unsigned, signed and float fields, so a wrong offset or conversion shows up
// in the values.
struct Record16 {
    std::uint32_t a = 0;
    float b = 0;
    std::int32_t c = 0;
    std::uint32_t d = 0;
};

TEST(Package, RecordArrays)
{
    Bytes two;
    testing::appendU32(two, 7);
    testing::appendU32(two, 0x3f800000); // 1.0f
    testing::appendU32(two, 0xfffffffe); // -2
    testing::appendU32(two, 9);
    two.insert(two.end(), two.begin(), two.end());
    PackageWriter w;
    // 17 bytes is one more than a whole record, which makes the third entry malformed as an array
    // while it stays readable as plain bytes.
    w.raw("collision", two).raw("districts", {}).raw("collision/clinic", Bytes(17, 0)).raw("rides/track", two);
    Bytes package = w.seal();
    PackageReader reader = PackageReader::open(package);
    auto records = reader.readRecords<Record16>("collision", 30000);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].a, 7u);
    EXPECT_EQ(records[1].b, 1.0f);
    EXPECT_EQ(records[1].c, -2);
    EXPECT_EQ(records[1].d, 9u);
    EXPECT_TRUE(reader.readRecords<Record16>("districts", 324).empty());
    expectFailure([&] { reader.readRecords<Record16>("collision/clinic", 1500); },
                  "Invalid Construct - malformed collision/clinic");
    // Entries cannot be skipped, so a fresh reader has to consume the first three before it
    // reaches the last one.
    PackageReader again = PackageReader::open(package);
    again.entry("collision", 100);
    again.entry("districts", 0);
    again.entry("collision/clinic", 17);
    // The limit counts records, not bytes: one record allows 16 bytes and the entry holds 32.
    expectFailure([&] { again.readRecords<Record16>("rides/track", 1); },
                  "Invalid Construct - bad length for rides/track");
}

TEST(Package, ReadFileBytes)
{
    // The process id keeps test runs that overlap in time out of each other's directory.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("talq-package-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::path good = dir / "world.talq";
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // it is read back.
    std::ofstream(good, std::ios::binary) << "TALQ";
    EXPECT_EQ(readFileBytes(good), text("TALQ"));

    std::filesystem::path empty = dir / "empty.talq";
    std::ofstream(empty, std::ios::binary).flush();
    // An empty file is reported like a missing one, not returned as zero bytes.
    expectFailure([&] { readFileBytes(empty); }, "Cannot read " + empty.string());
    expectFailure([&] { readFileBytes(dir / "missing.talq"); }, "Cannot read " + (dir / "missing.talq").string());
    std::filesystem::path large = dir / "large.talq";
    std::ofstream(large, std::ios::binary).flush();
    std::filesystem::resize_file(large, 0x4000001); // sparse
    expectFailure([&] { readFileBytes(large); }, "Cannot read " + large.string());
    std::filesystem::remove_all(dir);
}

// Fills the parameters from index 0 and leaves the rest at their defaults. The count is not
// checked, so a caller must not pass more values than Shape has parameters.
Shape shapeOf(ShapeKind kind, std::initializer_list<float> params)
{
    Shape s;
    s.kind = static_cast<std::uint32_t>(kind);
    s.p1 = {1, 1, 1};
    int i = 0;
    for (float p : params)
        s.param[i++] = p;
    return s;
}

Bytes shapeBytes(const std::vector<Shape>& shapes)
{
    Bytes out(shapes.size() * sizeof(Shape));
    // An empty vector may hand out a null pointer, which memcpy must not receive even for zero
    // bytes.
    if (!shapes.empty())
        std::memcpy(out.data(), shapes.data(), out.size());
    return out;
}

// The entry is stored under "models/tree" while the reader is asked for "tree", so the prefix is
// added by readShapeList. The budget is passed by reference because the tests look at what is left
// of it.
ShapeList readShapes(const std::vector<Shape>& shapes, std::size_t& budget, std::size_t limit)
{
    PackageWriter w;
    w.raw("models/tree", shapeBytes(shapes));
    Bytes package = w.seal();
    PackageReader reader = PackageReader::open(package);
    return readShapeList(reader, "tree", budget, limit);
}

TEST(Package, ShapeListChecks)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Takes the shape by value, so the shared box stays valid for the next row.
    auto with = [](Shape s, const std::function<void(Shape&)>& change) {
        change(s);
        return s;
    };
    const Shape box = shapeOf(ShapeKind::box, {});
    struct Case {
        const char* what;
        Shape shape;
        std::string error;
    };
    const std::string element = "Invalid Construct element in tree";
    const Case cases[] = {
        {"kind 10", with(box, [](Shape& s) { s.kind = 10; }), element},
        {"material 25", with(box, [](Shape& s) { s.material = 25; }), element},
        {"coordinate 5000", with(box, [](Shape& s) { s.p3.y = 5000; }), element},
        {"coordinate NaN", with(box, [&](Shape& s) { s.p0.x = nan; }), element},
        {"parameter 5000", with(box, [](Shape& s) { s.param[5] = 5000; }), "Invalid model parameter"},
        {"parameter infinite", with(box, [](Shape& s) { s.param[0] = -INFINITY; }), "Invalid model parameter"},
        {"tube 2.5 segments", shapeOf(ShapeKind::tube, {1, 1, 2.5f}), "Invalid Construct tessellation"},
        {"tube 257 segments", shapeOf(ShapeKind::tube, {1, 1, 257}), "Invalid Construct tessellation"},
        {"arc 2 segments", shapeOf(ShapeKind::arc, {1, 1, 2}), "Invalid Construct tessellation"},
        {"blob 1 ring", shapeOf(ShapeKind::blob, {8, 1}), "Invalid Construct tessellation"},
        {"blob 33 segments", shapeOf(ShapeKind::blob, {33, 4}), "Invalid Construct tessellation"},
    };
    for (const Case& c : cases) {
        std::size_t budget = 1000;
        // A valid box precedes the bad shape, so checking the first element alone would not be
        // enough. The budget is renewed per row to keep the rows independent.
        expectFailure([&] { readShapes({box, c.shape}, budget, 1000); }, c.error);
    }
    std::size_t budget = 1000;
    expectFailure([&] { readShapes({}, budget, 1000); }, "Invalid Construct - empty model tree");
    // An element failure wins over a parameter failure of the same Shape.
    expectFailure(
        [&] {
            readShapes({with(box,
                             [](Shape& s) {
                                 s.kind = 12;
                                 s.param[0] = 5000;
                             })},
                       budget, 1000);
        },
        element);
}

TEST(Package, ShapeListCountsAndBudget)
{
    const std::vector<Shape> shapes = {shapeOf(ShapeKind::blob, {8, 4, 0.1f}), shapeOf(ShapeKind::tube, {1, 0.5f, 9}),
                                       shapeOf(ShapeKind::tube, {1, 1, 256, 0, 1}), shapeOf(ShapeKind::panel, {1})};
    // 144 for the blob, 12 per segment for the tubes (9 gives 108, 256 gives 3072) and 24 for the
    // panel: 3348 vertices.
    const std::size_t total = 144 + 108 + 12 * 256 + 24;
    std::size_t budget = total;
    // Budget and limit both equal the count exactly, so both bounds are inclusive.
    ShapeList list = readShapes(shapes, budget, total);
    EXPECT_EQ(list.vertexCount, total);
    EXPECT_EQ(budget, 0u);
    EXPECT_FALSE(list.smoothNormals);
    ASSERT_EQ(list.shapes.size(), 4u);
    EXPECT_EQ(list.shapes[1].param[2], 9.0f);

    std::size_t small = total - 1;
    expectFailure([&] { readShapes(shapes, small, total); }, "Invalid Construct - mesh too large tree");
    // A refused list must leave the budget as it was, or a failed model would use up room meant
    // for others.
    EXPECT_EQ(small, total - 1);
    std::size_t large = total * 2;
    // Here the budget is ample and the limit is one vertex short, which tests the second bound
    // separately.
    expectFailure([&] { readShapes(shapes, large, total - 1); }, "Invalid Construct - mesh too large tree");
}

} // namespace
} // namespace talq
