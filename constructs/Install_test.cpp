/*
 * Tests package naming, World recognition, installation and the opening of Construct files. Most
 * packages are built in memory by the packagetest helpers, sealed and, where a path is needed,
 * written to a temporary folder. Failures are compared by their exact message, which also shows
 * which step refused the input first. Tests that touch the World tables use a fixture that clears
 * them before and after, because the tables outlive a single test. Some expectations depend on
 * whether the built-in packages are embedded in the test program.
 */
#include "constructs/Install.h"

#include "constructs/Loading.h"
#include "constructs/PackageBuilder_test.h"
#include "constructs/SpatialQueries.h"
#include "resources/Resources.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace talq;
using namespace talq::packagetest;

namespace {

// Turns an outcome into text: the message of a std::runtime_error, or "(done)" when nothing was
// thrown. Other exception types pass through and fail the test.
std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(done)";
}

// Asks findResource directly instead of embeddedPackage, so a test can choose its expectation
// without relying on the function it tests.
bool isEmbedded(World world) { return findResource(200 + static_cast<int>(world)).data() != nullptr; }

// Gives each test empty World tables and its own folder. The process id in the folder name keeps
// test processes running at the same time apart.
class Install : public testing::Test {
protected:
    std::filesystem::path folder;

    void SetUp() override
    {
        reset();
        folder = std::filesystem::temp_directory_path() / ("install-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        reset();
        std::filesystem::remove_all(folder);
    }
    static void reset()
    {
        for (std::size_t w = 0; w < worldCount; ++w) {
            definitionTable()[w] = ConstructDefinition();
            assetTable()[w] = WorldAssets();
            obstacleTable()[w].clear();
            // Rebuilt after the obstacles are cleared; otherwise spatial queries could still
            // answer from the previous test's grid.
            buildObstacleGrid(static_cast<World>(w));
        }
    }
    std::filesystem::path write(const std::string& name, const Bytes& bytes) const
    {
        const std::filesystem::path path = folder / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

TEST(PackageFileName, IsTheSlugWithItsExtension)
{
    EXPECT_EQ(packageFileName(World::Schematic), "schematic.talq");
    EXPECT_EQ(packageFileName(World::Bounceback), "bounceback.talq");
}

TEST(WorldOfConstruct, ReadsTheRoomId)
{
    EXPECT_EQ(worldOfConstruct(validPackage(World::OrbitPier).seal()), World::OrbitPier);
    EXPECT_EQ(worldOfConstruct(validPackage(World::CrownFoundry).seal()), World::CrownFoundry);
    // Only the first two tokens count: the rest may be anything.
    TestPackage p = validPackage(World::Bounceback);
    // Extraction skips leading blanks and the line break, so the tokens are still "room" and 1010.
    p.set("construct.def", textBytes("  room\n1010 whatever"));
    // Keeps just the first entry, construct.def: finding the World needs no other part of the
    // package, though loading it would.
    p.entries.resize(1);
    EXPECT_EQ(worldOfConstruct(p.seal()), World::Bounceback);

    // The refused texts cover an unknown id, a wrong first word, a missing number, no tokens at
    // all and a negative number that wraps to a huge unsigned one.
    for (const char* text : {"room 7 orbit-pier", "rooms 9", "room orbit-pier", "", "room -9", "room 9x"}) {
        SCOPED_TRACE(text);
        TestPackage q = validPackage(World::OrbitPier);
        q.set("construct.def", textBytes(text));
        const std::string failure = failureOf([&] { worldOfConstruct(q.seal()); });
        if (std::string(text) == "room 9x")
            EXPECT_EQ(failure, "(done)"); // the number ends where the digits end
        else
            EXPECT_EQ(failure, "Unrecognized Construct ID");
    }
    Bytes changed = validPackage(World::OrbitPier).seal();
    // Flips one bit after sealing, so the content no longer fits the stored digest and the id is
    // not even read.
    changed[200] ^= 1;
    EXPECT_EQ(failureOf([&] { worldOfConstruct(changed); }), "Invalid Construct - checksum mismatch");
}

TEST_F(Install, InstallWorldFillsTheTablesAndEmptiesTheRecord)
{
    TestPackage p = validPackage(World::Timberfall);
    p.set("collision", recordBytes(std::vector<Obstacle>{{10.0f, 0.0f, 0.0f, 1.0f}}));
    WorldAssets loaded;
    loadConstruct(loaded, p.seal(), World::Timberfall);
    installWorld(World::Timberfall, std::move(loaded));

    EXPECT_EQ(definitionOf(World::Timberfall).title, "Timberfall");
    EXPECT_EQ(obstacleTable()[worldIndex(World::Timberfall)].size(), 1u);
    EXPECT_EQ(obstaclesAt(World::Timberfall, Vec3{10.0f, 0.0f, 0.0f}).size(), 1u);
    // The spot is 0.5 along x from the obstacle placed at 10, so a false result shows that the
    // grid was rebuilt from the new obstacles.
    EXPECT_FALSE(isSpotFree(World::Timberfall, Vec3{10.5f, 0.0f, 0.0f}, 0.32f));
    EXPECT_EQ(assetTable()[worldIndex(World::Timberfall)].treeModels.size(), 2u);
    // The asset record still has its own trees, which proves that filling the definition table
    // copied the definition rather than moving it out.
    EXPECT_EQ(assetTable()[worldIndex(World::Timberfall)].definition.trees.size(), 2u);
    // These three checks read the record after the move on purpose: installWorld promises to leave
    // it empty.
    EXPECT_TRUE(loaded.treeModels.empty());
    EXPECT_TRUE(loaded.definition.title.empty());
    EXPECT_TRUE(loaded.obstacles.empty());
}

TEST_F(Install, TheInstalledSchematicKeepsItsDeckGrid)
{
    WorldAssets loaded;
    loadConstruct(loaded, validPackage(World::Schematic).seal(), World::Schematic);
    installWorld(World::Schematic, std::move(loaded));
    EXPECT_EQ(groundHeightAt(Vec3{5.0f, 0.1f, 5.0f}, 0.32f), 0.0f);
    EXPECT_TRUE(portalGroundClear(definitionOf(World::Schematic).deckLayout, definitionOf(World::Schematic).spawn));
    EXPECT_FALSE(isSpotFree(World::Schematic, Vec3{10.0f, 0.0f, 10.0f}, 0.3f)); // its garden post
}

TEST_F(Install, EmbeddedPackagesOrTheirAbsence)
{
    for (std::size_t w = 0; w < worldCount; ++w) {
        const World world = static_cast<World>(w);
        SCOPED_TRACE(packageFileName(world));
        if (isEmbedded(world)) {
            const auto bytes = embeddedPackage(world);
            // An assertion rather than an expectation, because the next line reads seven bytes:
            // six characters and the line break.
            ASSERT_GE(bytes.size(), 7u);
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 7), "TALQ/5\n");
        } else {
            EXPECT_EQ(failureOf([&] { embeddedPackage(world); }), "Missing " + packageFileName(world));
            // The name appears twice: embeddedPackage puts it in its own message and loadWorld
            // adds it as a prefix.
            EXPECT_EQ(failureOf([&] { loadWorld(world); }),
                      packageFileName(world) + " - Missing " + packageFileName(world));
            EXPECT_TRUE(definitionOf(world).title.empty());
        }
    }
}

TEST_F(Install, TheBuiltInPackagesLoad)
{
    // Entries of each built-in package.
    const std::size_t entryCounts[worldCount] = {30, 65, 223, 35, 43, 37, 58};
    for (std::size_t w = 0; w < worldCount; ++w) {
        const World world = static_cast<World>(w);
        SCOPED_TRACE(packageFileName(world));
        // Stops the test here, since the calls below would otherwise throw for an absent package.
        ASSERT_TRUE(isEmbedded(world)); // the build always embeds the seven packages
        EXPECT_EQ(failureOf([&] { loadWorld(world); }), "(done)");
        EXPECT_EQ(worldOfConstruct(embeddedPackage(world)), world);
        // Count the entries by walking the package.
        PackageReader reader = PackageReader::open(embeddedPackage(world));
        std::size_t entries = 0;
        // Each round consumes one entry: a name ending in a line break, eight bytes of sizes, then
        // the stored bytes. The walk ends when exactly nothing remains.
        while (reader.remaining > 0) {
            // The search is bounded by the remaining bytes, so a name without its line break gives
            // null and fails the assertion below.
            const auto* end = static_cast<const std::uint8_t*>(std::memchr(reader.cursor, '\n', reader.remaining));
            ASSERT_NE(end, nullptr);
            // The extra one takes the line break along with the name.
            reader.take(static_cast<std::size_t>(end - reader.cursor) + 1);
            auto sizes = reader.take(8);
            // The second size, low byte first, is the number of bytes that follow; bytes 0, 1, 0,
            // 0 would mean 256.
            const std::uint32_t stored = sizes[4] | (sizes[5] << 8) | (sizes[6] << 16) | (sizes[7] << 24);
            reader.take(stored);
            ++entries;
        }
        EXPECT_EQ(entries, entryCounts[w]);
    }
}

TEST_F(Install, OpenConstructFileTestsTheExtension)
{
    const Bytes pier = validPackage(World::OrbitPier).seal();
    // The content is a valid package, so the name alone causes the refusal. The names cover a
    // further suffix, no dot, one letter too few and one too many.
    for (const char* name : {"orbit-pier.talq.bak", "orbit-pier", "orbit-pier.tal", "orbit-pier.talqs"}) {
        SCOPED_TRACE(name);
        std::int32_t replaced = noReplacedWorld;
        EXPECT_EQ(failureOf([&] { openConstructFile(replaced, write(name, pier), false); }),
                  "Open a .talq Construct file.");
        // The extension is tested before anything is read, so the field keeps its starting value.
        EXPECT_EQ(replaced, noReplacedWorld);
    }
    std::int32_t replaced = noReplacedWorld;
    // Capitals in the extension are accepted, and the rest of the name plays no part in choosing
    // the World.
    EXPECT_EQ(failureOf([&] { openConstructFile(replaced, write("Orbit-Pier.TALQ", pier), false); }), "(done)");
    EXPECT_EQ(replaced, 3);
    EXPECT_EQ(definitionOf(World::OrbitPier).title, "Orbit Pier");
    EXPECT_EQ(assetTable()[worldIndex(World::OrbitPier)].models.size(), 7u);
}

TEST_F(Install, OpenConstructFileFailures)
{
    std::int32_t replaced = noReplacedWorld;
    const std::filesystem::path absent = folder / "absent.talq";
    EXPECT_EQ(failureOf([&] { openConstructFile(replaced, absent, false); }), "Cannot read " + absent.string());
    // An empty file gets the same message as an absent one, so it is refused at reading and not as
    // a malformed package.
    EXPECT_EQ(failureOf([&] { openConstructFile(replaced, write("empty.talq", {}), false); }),
              "Cannot read " + (folder / "empty.talq").string());
    // Only a regular file is read: a FIFO would block the open, a device would never end.
    const std::filesystem::path fifo = folder / "fifo.talq";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(folder / "folder.talq");
    std::filesystem::create_symlink("/dev/zero", folder / "zero.talq");
    // All three names end in ".talq" and pass the extension test, so the refusal comes from
    // reading. The link is judged by the device it points to.
    for (const std::filesystem::path& odd : {fifo, folder / "folder.talq", folder / "zero.talq"})
        EXPECT_EQ(failureOf([&] { openConstructFile(replaced, odd, false); }), "Cannot read " + odd.string());

    TestPackage bad = validPackage(World::Bounceback);
    // The surplus entry is sealed in, so the digest fits and the World is recognized;
    // loadConstruct is what refuses the package.
    bad.entries.push_back({"x", {}});
    EXPECT_EQ(failureOf([&] { openConstructFile(replaced, write("bad.talq", bad.seal()), false); }),
              "Invalid Construct - trailing bytes");
    EXPECT_EQ(replaced, 6); // set as soon as the World is known
    // The failed load did not reach installWorld, so the table still holds the empty definition
    // from reset.
    EXPECT_TRUE(definitionOf(World::Bounceback).title.empty());

    TestPackage unknown = validPackage(World::Bounceback);
    unknown.editDefinition("room 1010", "room 7");
    EXPECT_EQ(failureOf([&] { openConstructFile(replaced, write("unknown.talq", unknown.seal()), false); }),
              "Unrecognized Construct ID");
}

TEST_F(Install, ApprovedOnlyRequiresTheBuiltInPackage)
{
    // A hand-made Timberfall differs from the built-in one (or there is none to compare with).
    std::int32_t replaced = noReplacedWorld;
    const Bytes own = validPackage(World::Timberfall).seal();
    // With no built-in package to compare with, embeddedPackage throws first and its message
    // arrives without the prefix that loadWorld would add.
    const std::string expected =
        isEmbedded(World::Timberfall) ? "This Construct is outside the approved release." : "Missing timberfall.talq";
    EXPECT_EQ(failureOf([&] { openConstructFile(replaced, write("own.talq", own), true); }), expected);
    // The World is stored before the comparison, so a refused package still reports Timberfall, 2.
    EXPECT_EQ(replaced, 2);
    EXPECT_TRUE(definitionOf(World::Timberfall).title.empty());
    // Without the flag the same file opens.
    EXPECT_EQ(failureOf([&] { openConstructFile(replaced, write("own.talq", own), false); }), "(done)");
    EXPECT_EQ(definitionOf(World::Timberfall).title, "Timberfall");

    if (!isEmbedded(World::Timberfall))
        GTEST_SKIP() << "no built-in Timberfall";
    const auto builtIn = embeddedPackage(World::Timberfall);
    const Bytes copy(builtIn.begin(), builtIn.end());
    // Clears the Timberfall installed above, so the title checked below can only come from the
    // next call.
    reset();
    // The approved check compares content, so a copy under an unrelated name passes as long as the
    // extension fits.
    EXPECT_EQ(failureOf([&] { openConstructFile(replaced, write("any name.talq", copy), true); }), "(done)");
    EXPECT_EQ(definitionOf(World::Timberfall).title, "Timberfall");
    // One byte changed: with the digest line rewritten it is outside the release; without, the
    // digest check refuses it first.
    Bytes changed = copy;
    // Changes a byte near the end of the package and leaves the stored digest as it was; resealed
    // then supplies a fitting one for the first case.
    changed[changed.size() - 5] ^= 1;
    EXPECT_EQ(failureOf([&] { openConstructFile(replaced, write("changed.talq", resealed(changed)), true); }),
              "This Construct is outside the approved release.");
    // Finding the World already checks the digest, and that happens before the comparison with the
    // built-in package.
    EXPECT_EQ(failureOf([&] { openConstructFile(replaced, write("changed.talq", changed), true); }),
              "Invalid Construct - checksum mismatch");
    // The digest is checked without the flag too; the flag only adds the comparison.
    EXPECT_EQ(failureOf([&] { openConstructFile(replaced, write("changed.talq", changed), false); }),
              "Invalid Construct - checksum mismatch");
}

} // namespace
