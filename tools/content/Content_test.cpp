// The generator's own writers: the package container, the clips and the element accounting.
#include "tools/content/Content.h"

#include <gtest/gtest.h>

#include <cstring>

namespace talq {
namespace {

// Runs the generator's writers and reads their raw output back: a built World is packed, checked
// and then damaged, clips are parsed by byte offset, element lists are compared with fixed vertex
// counts, and the own maths with known values. The package tests go through the real builder of
// World 5, so the second build also fails the test if a builder or encoder stops being
// deterministic.
TEST(ContentPackage, BuiltWorldPassesTheReReadAndItsDigestLine)
{
    WorldContent content = buildWorld(5);
    std::vector<std::uint8_t> package = assemblePackage(content);
    EXPECT_NO_THROW(checkPackage(package, 5));
    // The head is 7 bytes of magic, 64 hex digits of digest and one more byte; the digest covers
    // everything from offset 72.
    ASSERT_GT(package.size(), 72u);
    EXPECT_EQ(std::string(package.begin(), package.begin() + 7), "TALQ/5\n");
    EXPECT_EQ(std::string(package.begin() + 7, package.begin() + 71),
              sha256Hex(package.data() + 72, package.size() - 72));
    // same bytes on a second build
    EXPECT_EQ(package, assemblePackage(buildWorld(5)));
}

TEST(ContentPackage, ReReadRefusesDamage)
{
    std::vector<std::uint8_t> package = assemblePackage(buildWorld(5));
    std::vector<std::uint8_t> flipped = package;
    // The last byte lies in the digested range, so one changed bit is enough.
    flipped.back() ^= 1;
    EXPECT_THROW(checkPackage(flipped, 5), std::runtime_error); // digest
    EXPECT_THROW(checkPackage(package, 4), std::runtime_error); // another World's entry list
    std::vector<std::uint8_t> trailing = package;
    trailing.push_back(0);
    EXPECT_THROW(checkPackage(trailing, 5), std::runtime_error);
}

TEST(ContentClips, EveryClipIsMono16BitWithOneDataChunk)
{
    std::vector<std::vector<std::uint8_t>> clips = synthesiseClips(SoundStyle{});
    ASSERT_EQ(clips.size(), 21u);
    for (const std::vector<std::uint8_t>& clip : clips) {
        // Offsets up to 43 are read below, so a shorter clip must stop the test here.
        ASSERT_GT(clip.size(), 44u);
        EXPECT_EQ(std::memcmp(clip.data(), "RIFF", 4), 0);
        // The top byte is widened to unsigned first, because 128 or more shifted by 24 as an int
        // would reach the sign bit. The RIFF size leaves out the 8 bytes of its own tag and size
        // field.
        std::uint32_t riff = clip[4] | clip[5] << 8 | clip[6] << 16 | static_cast<std::uint32_t>(clip[7]) << 24;
        EXPECT_EQ(riff + 8, clip.size());
        std::uint32_t data = clip[40] | clip[41] << 8 | clip[42] << 16 | static_cast<std::uint32_t>(clip[43]) << 24;
        EXPECT_EQ(data + 44, clip.size());
        EXPECT_EQ(data % 2, 0u);
        EXPECT_LE(clip.size(), 2097152u);
    }
}

TEST(ContentElements, VerticesAreCountedByKind)
{
    struct Case {
        const char* name;
        void (*add)(ElementList&);
        std::size_t vertices;
    };
    // Counts are three per triangle: the tube's 108 is 12 for each of 9 segments, the blob's 144
    // is 8 x 3 x 6.
    const Case cases[] = {
        {"triangle",
         [](ElementList& l) {
             l.triangle({}, {1, 0, 0}, {0, 0, 1}, {});
         },
         3},
        {"quad",
         [](ElementList& l) {
             l.quad({}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {});
         },
         6},
        {"box",
         [](ElementList& l) {
             l.block({}, {1, 1, 1}, {});
         },
         36},
        {"tube of 9",
         [](ElementList& l) {
             l.tube({}, {0, 1, 0}, 1, 1, 9, {});
         },
         108},
        {"blob 8 x 4",
         [](ElementList& l) {
             l.blob({}, {1, 1, 1}, 8, 4, 0, {});
         },
         144},
        {"arc of 5",
         [](ElementList& l) {
             l.arc({}, {1, 0, 0}, {0, 0, 1}, 1, 0.1, 5, 1, 0, {});
         },
         30},
        {"spindle", [](ElementList& l) { l.spindle({}, 1, {}); }, 30},
        {"panel",
         [](ElementList& l) {
             l.panel({}, {1, 0, 0}, {0, 1, 0}, 1, {});
         },
         24},
    };
    for (const Case& c : cases) {
        ElementList list;
        c.add(list);
        EXPECT_EQ(list.vertexCount, c.vertices) << c.name;
        // the expansion never makes more than the count reserves
        EXPECT_LE(expandElements(list).size() * 3, c.vertices) << c.name;
    }
}

TEST(ContentArithmetic, OwnTrigonometryMatchesKnownValues)
{
    EXPECT_NEAR(detSin(contentPi / 6), 0.5, 1e-15);
    EXPECT_NEAR(detCos(contentPi / 3), 0.5, 1e-15);
    EXPECT_NEAR(detExp(1.0), 2.718281828459045, 1e-14);
    EXPECT_NEAR(detAtan2(1.0, -1.0), 3 * contentPi / 4, 1e-14);
    EXPECT_NEAR(detAtan2(-2.0, 0.5), -1.3258176636680326, 1e-14);
}

} // namespace
} // namespace talq
