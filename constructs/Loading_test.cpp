/*
 * Drives loadConstruct with small hand-made packages and compares either the record it fills or
 * the exact text of the error it throws. Most tests start from a valid package of one World,
 * change its entries or its definition, and seal it only afterwards, so that the digest matches
 * the changed bytes and the check under test is reached. Refusals sit in one table that a single
 * parameterised test runs through, while the nearest accepted values sit in a separate test; the
 * two together hold several limits from both sides. A changed package must still pass whatever is
 * checked before its target, or an earlier error takes its place.
 */
#include "constructs/Loading.h"

#include "constructs/PackageBuilder_test.h"
#include "constructs/SpatialQueries.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using namespace talq;
using namespace talq::packagetest;

namespace {

// Turns the outcome of a load into text, so that success and failure can be compared in the same
// way. The brackets keep "(loaded)" apart from any package error. An exception that is not a
// std::runtime_error escapes and fails the test that called.
std::string failureOf(const Bytes& package, World world)
{
    try {
        WorldAssets out;
        loadConstruct(out, package, world);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(loaded)";
}

// Seals at the moment of the call, so edits made to the package before it are covered by the
// digest.
std::string failureOf(const TestPackage& p) { return failureOf(p.seal(), p.world); }

// For packages expected to load: an error is not caught here and ends the test with its exception.
WorldAssets loaded(const TestPackage& p)
{
    WorldAssets out;
    loadConstruct(out, p.seal(), p.world);
    return out;
}

constexpr World allWorlds[] = {World::Schematic,    World::BigMarket,      World::Timberfall, World::OrbitPier,
                               World::CrownFoundry, World::StarberryWorks, World::Bounceback};

// The other tests edit these same packages. If one of them no longer loads unedited, the failure
// cases of its World report the wrong check, so look at this test first.
TEST(LoadConstruct, EveryHandMadeWorldLoads)
{
    for (World world : allWorlds) {
        SCOPED_TRACE(static_cast<int>(world));
        EXPECT_EQ(failureOf(validPackage(world)), "(loaded)");
    }
}

TEST(LoadConstruct, FillsTheRecordFromTheEntries)
{
    WorldAssets market = loaded(validPackage(World::BigMarket));
    EXPECT_EQ(market.definition.title, "Big Market");
    EXPECT_EQ(market.models.size(), 32u);
    // The vertex counts of 3 here and below are the single triangle of the default test model.
    EXPECT_EQ(market.marketProps[4].size(), 3u);
    EXPECT_EQ(market.definition.hall.hallVolumes.size(), 1u);
    EXPECT_EQ(market.surfaceJpeg.size(), 101u);
    EXPECT_EQ(market.preview.size(), previewImage().size());
    // The samples come back as signed values: -2 is stored as the bytes FE FF and must not turn
    // into 65534.
    EXPECT_EQ(market.clips[20], (std::vector<std::int16_t>{1, -2}));
    EXPECT_EQ(market.landscape.vertexCount, 3u);
    // Normals are smooth in some Worlds only; Bounceback, at the end of this test, is the opposite
    // case.
    EXPECT_FALSE(market.landscape.smoothNormals);

    WorldAssets forest = loaded(validPackage(World::Timberfall));
    ASSERT_EQ(forest.treeModels.size(), 2u);
    EXPECT_EQ(forest.treeModels[1].nearCrown.size(), 3u);
    EXPECT_EQ(forest.ores[2].size(), 3u);
    EXPECT_EQ(forest.leaves[0][0].colour, 0xe3792cu);
    EXPECT_EQ(forest.leaves[1][2].colour, 0xeed65fu);

    WorldAssets hub = loaded(validPackage(World::Schematic));
    EXPECT_EQ(hub.shuttle.size(), 3u);
    EXPECT_EQ(hub.definition.deckLayout.deckTriangles.size(), 2u);
    EXPECT_EQ(hub.definition.deckLayout.deckGrid.size(), 1024u);
    // A query from just above the floor must find the deck face at height 0, which shows that the
    // grid was filled and not merely sized to its 1,024 cells.
    EXPECT_EQ(groundHeightAt(hub.definition.deckLayout, Vec3{5.0f, 0.1f, 5.0f}, 0.32f), 0.0f);

    // The remaining Worlds are checked by the counts of what only their own entries supply.
    EXPECT_EQ(loaded(validPackage(World::OrbitPier)).models.size(), 7u);
    EXPECT_EQ(loaded(validPackage(World::CrownFoundry)).definition.foundry.floors.size(), 10u);
    EXPECT_EQ(loaded(validPackage(World::StarberryWorks)).models.size(), 8u);
    WorldAssets clinic = loaded(validPackage(World::Bounceback));
    EXPECT_EQ(clinic.models.size(), 30u);
    EXPECT_TRUE(clinic.landscape.smoothNormals);
    EXPECT_EQ(clinic.definition.care.partitions.size(), 30u);
}

TEST(LoadConstruct, AFailedLoadLeavesTheRecordAlone)
{
    // The title is set beforehand so that a partly written record would show: a load that filled
    // the record as it went would have replaced it long before the failure.
    WorldAssets out;
    out.definition.title = "kept";
    TestPackage p = validPackage(World::Timberfall);
    // The preview comes after the models and clips, so by the time its missing byte is noticed
    // nearly the whole package has been read. This makes it a stricter test than a fault near the
    // start.
    p.set("preview.bgra", previewImage(313599));
    EXPECT_THROW(loadConstruct(out, p.seal(), p.world), std::runtime_error);
    EXPECT_EQ(out.definition.title, "kept");
    EXPECT_TRUE(out.treeModels.empty());
}

// The entries are read while the digest is computed aside: whatever else is wrong with a
// package whose digest does not match, the mismatch is the error.
TEST(LoadConstruct, AChecksumMismatchComesBeforeEveryOtherFault)
{
    // The first case has no other fault and shows that the altered digest alone is refused. The
    // others add a fault which, with a matching digest, would give its own error.
    struct Mismatch {
        const char* what;
        std::function<void(TestPackage&)> change;
    } cases[] = {
        {"nothing else", [](TestPackage&) {}},
        {"preview size", [](TestPackage& p) { p.set("preview.bgra", previewImage(313599)); }},
        {"empty landscape", [](TestPackage& p) { p.set("models/landscape", Bytes{}); }},
        {"definition", [](TestPackage& p) { p.editDefinition("room", "rooms"); }},
    };
    for (const Mismatch& c : cases) {
        TestPackage p = validPackage(World::Timberfall);
        c.change(p);
        // The header is "TALQ/5" and a newline (7 bytes), 64 hexadecimal digits and another
        // newline, 72 bytes in all. Swapping 0 and 1 at index 7 keeps the header well formed and
        // makes only its value wrong.
        Bytes package = p.seal();
        package[7] = package[7] == '0' ? '1' : '0'; // the digest's first digit
        EXPECT_EQ(failureOf(package, p.world), "Invalid Construct - checksum mismatch") << c.what;
        // The reader now runs out of bytes while the digest is still being computed. Its error has
        // to be held back until the digest is known, otherwise "truncated data" or the like would
        // be reported.
        Bytes cut(package.begin(), package.end() - 100); // the entries cut short as well
        EXPECT_EQ(failureOf(cut, p.world), "Invalid Construct - checksum mismatch") << c.what;
    }
}

TEST(LoadConstruct, UnknownWorldFailsBeforeThePackageIsOpened)
{
    // Three bytes cannot hold a header, so getting the destination error proves that the World is
    // tested first. The values 7 and -1 lie just outside the seven Worlds, numbered 0 to 6.
    EXPECT_EQ(failureOf(Bytes{1, 2, 3}, static_cast<World>(7)), "Invalid Construct - unknown destination");
    EXPECT_EQ(failureOf(Bytes{1, 2, 3}, static_cast<World>(-1)), "Invalid Construct - unknown destination");
}

// One refusal: the World to start from, the single change to make and the full error text. The
// description also becomes the test's name, so it must stay unique once its punctuation has been
// replaced.
struct Case {
    const char* what;
    World world;
    std::function<void(TestPackage&)> change;
    std::string expected;
};

// Gives a braced list its element type, so the cases can write obstacles as bare numbers.
std::vector<Obstacle> obstacles(std::initializer_list<Obstacle> list) { return list; }

class LoadFailure : public testing::TestWithParam<Case> {};

// Compares the whole message, so a case fails if an earlier check catches its package first.
// Several cases share one message, such as "unsafe entry"; for those the test cannot tell which
// condition fired.
TEST_P(LoadFailure, ReportsItsCheck)
{
    TestPackage p = validPackage(GetParam().world);
    GetParam().change(p);
    EXPECT_EQ(failureOf(p), GetParam().expected);
}

// Objects in one source file are initialised from top to bottom. The table below copies this
// string while it is being built, so the string has to stay above it.
const std::string prefix = "Invalid Construct - ";

// A Schematic with landmarks and 324 districts, or `districts` of them.
void districtLayout(TestPackage& p, std::size_t districts)
{
    // The definition and the entries have to change together. This text drops the decks and the
    // shuttle and adds a landmark; the removals that follow take out the entries the old text
    // called for.
    p.editDefinition(
        "landmarks 0\ndecks 7 -42 -27 -12 0 12 27 42\nshuttle 34 0 0 3.6 2.8 4.1\n"
        "return -49.5\noverview 32 9 -49 0 0 0\n",
        "landmarks 1\nsite \"Gate\" 5 0 5\n");
    p.remove("collision/decks").remove("collision/garden").remove("models/shuttle");
    p.set("districts", recordBytes(std::vector<District>(districts, District{1.0f, 2.0f, 3.0f})));
    // Each model goes directly before "collision" and so after the one inserted before it. That
    // leaves district-0, district-1 and so on in rising order, which the fixed entry order
    // requires.
    for (std::size_t n = 0; n < districts; ++n)
        p.insertBefore("collision", {"models/district-" + std::to_string(n), modelBytes()});
}

void setTrack(TestPackage& p, const std::vector<TrackPoint>& track) { p.set("rides/track", recordBytes(track)); }

// Each row changes a valid package just enough to reach one check. A row may need several edits
// for that, because checks that come earlier in the load must still pass.
const Case cases[] = {
    // Head of every World.
    {"wrong World's definition", World::OrbitPier,
     [](TestPackage& p) { p.set("construct.def", textBytes(definitionText(World::Timberfall))); },
     prefix + "room identity"},
    {"short atlas", World::Timberfall, [](TestPackage& p) { p.set("surface.jpg", jpegBytes(100)); },
     prefix + "material atlas"},
    {"atlas not a JPEG", World::Timberfall, [](TestPackage& p) { p.at("surface.jpg").content[1] = 0xD9; },
     prefix + "material atlas"},
    {"atlas above 1 MiB", World::Timberfall, [](TestPackage& p) { p.set("surface.jpg", jpegBytes(1048577)); },
     prefix + "bad length for surface.jpg"},
    {"district outside the Schematic", World::Bounceback,
     [](TestPackage& p) { p.set("districts", recordBytes(std::vector<District>(1))); }, prefix + "district count"},
    {"district with decks", World::Schematic,
     [](TestPackage& p) { p.set("districts", recordBytes(std::vector<District>(1))); }, prefix + "district count"},
    {"323 districts", World::Schematic, [](TestPackage& p) { districtLayout(p, 323); }, prefix + "district count"},
    {"district far out", World::Schematic,
     [](TestPackage& p) {
         // All 324 districts are present, so the count is accepted and the position is reached.
         // The bad one is the eighth, which a check of the first record alone would miss.
         districtLayout(p, 324);
         std::vector<District> d(324, District{1.0f, 2.0f, 3.0f});
         d[7].y = 576.5f;
         p.set("districts", recordBytes(d));
     },
     prefix + "district position"},
    {"obstacle reaching the spawn from far above", World::Timberfall,
     [](TestPackage& p) {
         // Height does not save the obstacle: at 500 up it still blocks the spawn. EdgesThatPass
         // loads the same obstacle at x 1.03, so the required clearance is crossed within those 3
         // cm.
         p.set("collision", recordBytes(obstacles({{1.0f, 500.0f, 0.0f, 0.7f}})));
     },
     prefix + "obstacle or blocked spawn"},
    {"obstacle of radius 0", World::Timberfall,
     [](TestPackage& p) {
         // It stands 20 m out on x, away from the spawn, so that the zero radius is what gets
         // refused.
         p.set("collision", recordBytes(obstacles({{20.0f, 0.0f, 0.0f, 0.0f}})));
     },
     prefix + "obstacle or blocked spawn"},
    {"obstacle beyond 1024", World::Timberfall,
     [](TestPackage& p) {
         p.set("collision", recordBytes(obstacles({{20.0f, 1025.0f, 0.0f, 1.0f}})));
     },
     prefix + "obstacle or blocked spawn"},
    {"collision not whole records", World::Timberfall, [](TestPackage& p) { p.set("collision", Bytes(17)); },
     prefix + "malformed collision"},
    {"200,007 grid cells", World::Timberfall,
     [](TestPackage& p) {
         // An obstacle of radius 16 here covers 9 grid cells, and identical obstacles are counted
         // again each time: 22,223 * 9 = 200,007. One obstacle fewer gives 199,998, which
         // EdgesThatPass loads.
         p.set("collision", recordBytes(std::vector<Obstacle>(22223, Obstacle{100.0f, 0.0f, 100.0f, 16.0f})));
     },
     prefix + "collision grid"},
    {"entries out of order", World::OrbitPier,
     [](TestPackage& p) { std::swap(p.at("models/cabin"), p.at("models/wheel")); }, prefix + "expected models/wheel"},
    {"model budget spent", World::BigMarket,
     [](TestPackage& p) {
         // 1,166 boxes count 41,976 vertices; twenty of them exceed the 800,000 of the model budget.
         Shape box = triangleShape();
         // Nineteen offers take 19 * 41,976 = 797,544 vertices and leave at most 2,456, so the
         // shared budget runs out at the twentieth. The message therefore names offer-19, although
         // its content equals that of offer-0.
         box.kind = static_cast<std::uint32_t>(ShapeKind::box);
         const Bytes offer = recordBytes(std::vector<Shape>(1166, box));
         for (int n = 0; n < 20; ++n)
             p.set("models/offer-" + std::to_string(n), offer);
     },
     prefix + "mesh too large offer-19"},
    // The Schematic with decks.
    {"no decks", World::Schematic, [](TestPackage& p) { p.set("collision/decks", {}); }, prefix + "no decks"},
    {"thin deck", World::Schematic,
     [](TestPackage& p) {
         auto decks = schematicDecks();
         decks[1].thickness = 0.01f;
         p.set("collision/decks", recordBytes(decks));
     },
     prefix + "deck face"},
    {"steep deck", World::Schematic,
     [](TestPackage& p) {
         auto decks = schematicDecks();
         // Two corners are raised equally, which tilts the face as a plane without collapsing it,
         // so the slope is refused and not a missing area.
         decks[0].b.y = 60.0f; // |n.y| is .55 of |n|
         decks[0].c.y = 60.0f;
         p.set("collision/decks", recordBytes(decks));
     },
     prefix + "deck face"},
    {"deck corner outside the room", World::Schematic,
     [](TestPackage& p) {
         auto decks = schematicDecks();
         // The dense decks below have corners at -50 and get past this check, so half a metre more
         // is what makes the difference.
         decks[0].a.x = -50.5f;
         p.set("collision/decks", recordBytes(decks));
     },
     prefix + "deck face"},
    {"post without height", World::Schematic,
     [](TestPackage& p) {
         p.set("collision/garden", recordBytes(std::vector<GardenPost>{{{10.0f, 0.0f, 10.0f}, 0.5f, 0.0f}}));
     },
     prefix + "garden post"},
    {"post at the entry", World::Schematic,
     [](TestPackage& p) {
         // The spawn is at 0 0 0 and the post's near side at x 0.6 - 0.2 = 0.4. A gap of 40 cm is
         // still too little.
         p.set("collision/garden", recordBytes(std::vector<GardenPost>{{{0.6f, 0.0f, 0.0f}, 0.2f, 2.0f}}));
     },
     prefix + "unsafe entry"},
    {"entry at the deck edge", World::Schematic,
     [](TestPackage& p) { p.editDefinition("spawn 0 0 0", "spawn 19.5 0 0"); }, prefix + "unsafe entry"},
    {"entry off the decks", World::Schematic, [](TestPackage& p) { p.editDefinition("spawn 0 0 0", "spawn -30 0 0"); },
     prefix + "unsafe entry"},
    {"dense decks", World::Schematic,
     [](TestPackage& p) {
         std::vector<DeckTriangle> decks(533, schematicDecks()[0]);
         // Every triangle gets the same three corners, half of a 100 by 100 square. Each is valid
         // as a deck face, so the load gets as far as the density of the surfaces, whose message
         // lacks the common prefix.
         for (DeckTriangle& t : decks) {
             t.a = {-50.0f, 0.0f, -50.0f};
             t.b = {50.0f, 0.0f, -50.0f};
             t.c = {50.0f, 0.0f, 50.0f};
         }
         p.set("collision/decks", recordBytes(decks));
     },
     "Invalid Schematic surface density"},
    // Big Market.
    {"no hall volumes", World::BigMarket, [](TestPackage& p) { p.set("collision/volumes", {}); },
     prefix + "missing hall collision"},
    {"flat hall volume", World::BigMarket,
     [](TestPackage& p) {
         // The middle size is 0. The volume is well placed otherwise, so its dimensions are at
         // fault and not the entry, a pad or a lift.
         p.set("collision/volumes", recordBytes(std::vector<VolumeBox>{{{0.0f, 0.0f, 15.0f}, {2.0f, 0.0f, 2.0f}}}));
     },
     prefix + "volume dimensions"},
    {"volume over the entry", World::BigMarket,
     [](TestPackage& p) {
         p.set("collision/volumes", recordBytes(std::vector<VolumeBox>{{{4.0f, 0.0f, -16.0f}, {1.0f, 1.0f, 1.0f}}}));
     },
     prefix + "blocked entry"},
    {"volume on a pad", World::BigMarket,
     [](TestPackage& p) {
         // Shop 11's pad: (18.4, 7, -9.8) moved to z -8.65.
         p.set("collision/volumes", recordBytes(std::vector<VolumeBox>{{{18.4f, 7.0f, -8.0f}, {0.5f, 1.0f, 0.5f}}}));
     },
     prefix + "blocked pad"},
    {"volume in a lift shaft", World::BigMarket,
     [](TestPackage& p) {
         p.set("collision/volumes", recordBytes(std::vector<VolumeBox>{{{-18.4f, 7.0f, 0.7f}, {0.5f, 1.0f, 0.5f}}}));
     },
     prefix + "blocked lift"},
    // Timberfall.
    {"leaf of 147 vertices", World::Timberfall, [](TestPackage& p) { p.set("models/leaf", modelBytes(49)); },
     prefix + "leaf mesh"},
    {"crystals without their model", World::Timberfall,
     [](TestPackage& p) { p.editDefinition("trees 2", "crystal 1 0 1\ncrystal 2 0 2\ncrystal 3 0 3\ntrees 2"); },
     prefix + "expected models/crystal"},
    {"tree models in the near-first order", World::Timberfall,
     [](TestPackage& p) { std::swap(p.at("models/tree-0-far-crown"), p.at("models/tree-0-near-stump")); },
     prefix + "expected models/tree-0-far-crown"},
    {"ores without deposits", World::Timberfall,
     [](TestPackage& p) { p.editDefinition("ore 2\ndeposit 15 0 -21 0.916923\ndeposit 20 0 -21 0.5\n", ""); },
     prefix + "expected audio/open.wav"},
    // Orbit Pier.
    {"99 track points", World::OrbitPier, [](TestPackage& p) { setTrack(p, circleTrack(99)); }, prefix + "rail count"},
    {"track starting late", World::OrbitPier,
     [](TestPackage& p) {
         auto track = circleTrack();
         // The first point must be at time 0. This shares its message with the test of the number
         // of points.
         track[0].time = 0.001f;
         setTrack(p, track);
     },
     prefix + "rail count"},
    {"track below 3 m", World::OrbitPier,
     [](TestPackage& p) {
         auto track = circleTrack();
         track[50].position.y = 2.9f;
         setTrack(p, track);
     },
     prefix + "rail frame"},
    {"tangent not unit", World::OrbitPier,
     [](TestPackage& p) {
         auto track = circleTrack();
         // Scaling keeps the direction and makes the length 1.002, which is already outside the
         // tolerance for a unit vector.
         track[10].tangent = track[10].tangent * 1.002f;
         setTrack(p, track);
     },
     prefix + "rail frame"},
    {"track standing still", World::OrbitPier,
     [](TestPackage& p) {
         auto track = circleTrack();
         // Equal times are refused, not only falling ones: a segment lasting no time would have no
         // speed.
         track[10].time = track[9].time;
         setTrack(p, track);
     },
     prefix + "rail continuity"},
    {"distance not the chord", World::OrbitPier,
     [](TestPackage& p) {
         auto track = circleTrack();
         // Shifting all the points from the tenth index on breaks a single step, from point 9 to
         // point 10. Later differences stay as they were, so one bad step of 11 mm has to be
         // enough.
         for (std::size_t i = 10; i < track.size(); ++i)
             track[i].distance += 0.011f;
         setTrack(p, track);
     },
     prefix + "rail continuity"},
    {"circuit ending at 240 s", World::OrbitPier, [](TestPackage& p) { setTrack(p, circleTrack(241, 1.0f)); },
     prefix + "circuit closure"},
    {"circuit ending turned", World::OrbitPier,
     [](TestPackage& p) {
         auto track = circleTrack();
         // The sine and cosine of one angle give a unit vector, so the frame check passes and only
         // the turn of 0.1 radian at the end of the circuit is left to refuse.
         track.back().tangent = {std::sin(0.1f), 0.0f, std::cos(0.1f)};
         setTrack(p, track);
     },
     prefix + "circuit closure"},
    {"boarding point raised", World::OrbitPier,
     [](TestPackage& p) { p.editDefinition("-1.131371 0 -40.30509", "-1.131371 0.5 -40.30509"); },
     prefix + "boarding point"},
    {"boarding point near the centre", World::OrbitPier,
     [](TestPackage& p) { p.editDefinition("-1.131371 0 -40.30509", "-1.131371 0 -32.2"); }, prefix + "boarding point"},
    {"obstacle at a boarding point", World::OrbitPier,
     [](TestPackage& p) {
         // The obstacle is near a boarding point and away from the spawn, whose own check runs
         // earlier and would give another message.
         p.set("collision", recordBytes(obstacles({{-32.0f, 0.0f, -18.7f, 1.0f}})));
     },
     prefix + "blocked boarding point"},
    // Crown Foundry.
    {"nine floors", World::CrownFoundry,
     [](TestPackage& p) {
         auto floors = foundryFloors();
         // Ten floors are required, as the count in FillsTheRecordFromTheEntries shows.
         floors.pop_back();
         p.set("collision/decks", recordBytes(floors));
     },
     prefix + "missing deck collision"},
    {"seven solids", World::CrownFoundry,
     [](TestPackage& p) {
         auto solids = foundrySolids();
         solids.pop_back();
         p.set("collision/solids", recordBytes(solids));
     },
     prefix + "missing deck collision"},
    {"floor kind 3", World::CrownFoundry,
     [](TestPackage& p) {
         auto floors = foundryFloors();
         floors[5].kind = 3;
         p.set("collision/decks", recordBytes(floors));
     },
     prefix + "floor volume"},
    {"floor without width", World::CrownFoundry,
     [](TestPackage& p) {
         auto floors = foundryFloors();
         floors[5].x1 = floors[5].x0;
         p.set("collision/decks", recordBytes(floors));
     },
     prefix + "floor volume"},
    {"solid reaching above 80", World::CrownFoundry,
     [](TestPackage& p) {
         auto solids = foundrySolids();
         solids[2].base = 70.0f;
         // The top counts, not the base or the height alone: 70 + 10.5 = 80.5.
         solids[2].height = 10.5f;
         p.set("collision/solids", recordBytes(solids));
     },
     prefix + "solid volume"},
    {"entry floor raised", World::CrownFoundry,
     [](TestPackage& p) {
         auto floors = foundryFloors();
         // Even 2 cm above the expected level is refused at the entry.
         floors[0].height = 0.02f;
         p.set("collision/decks", recordBytes(floors));
     },
     prefix + "foundry entry"},
    {"solid at the entry", World::CrownFoundry,
     [](TestPackage& p) {
         auto solids = foundrySolids();
         solids[0] = {-0.5f, -39.8f, 0.5f, -38.5f, 0.0f, 2.0f};
         p.set("collision/solids", recordBytes(solids));
     },
     prefix + "foundry entry"},
    {"entry beside the East lift", World::CrownFoundry,
     [](TestPackage& p) { p.editDefinition("\"East lift\" 28 0 -17", "\"East lift\" 3 0 -40"); },
     prefix + "foundry entry"},
    {"solid on a post", World::CrownFoundry,
     [](TestPackage& p) {
         auto solids = foundrySolids();
         solids[0] = {-34.0f, -25.0f, -32.0f, -23.0f, 0.0f, 3.0f};
         p.set("collision/solids", recordBytes(solids));
     },
     prefix + "blocked foundry post"},
    {"upper post without its floor", World::CrownFoundry,
     [](TestPackage& p) {
         auto floors = foundryFloors();
         floors[2].x1 = 3.0f; // post W1 at x 4 loses the 56 m floor
         p.set("collision/decks", recordBytes(floors));
     },
     prefix + "blocked foundry post"},
    // Starberry Works.
    {"six ramps", World::StarberryWorks,
     [](TestPackage& p) {
         auto ramps = starberryGalleries();
         // Seven ramps are required.
         ramps.pop_back();
         p.set("collision/galleries", recordBytes(ramps));
     },
     prefix + "factory floor"},
    {"steep ramp", World::StarberryWorks,
     [](TestPackage& p) {
         auto ramps = starberryGalleries();
         ramps[4].rise = 5.6f;
         p.set("collision/galleries", recordBytes(ramps));
     },
     prefix + "gallery span"},
    {"machine without depth", World::StarberryWorks,
     [](TestPackage& p) {
         auto machines = starberryMachines();
         machines[3].halfSize.z = 0.0f;
         p.set("collision/machines", recordBytes(machines));
     },
     prefix + "machine volume"},
    {"machine at the entry", World::StarberryWorks,
     [](TestPackage& p) {
         auto machines = starberryMachines();
         machines[3].centre = {-7.0f, 0.5f, -19.5f};
         p.set("collision/machines", recordBytes(machines));
     },
     prefix + "factory entry"},
    {"entry on a gallery", World::StarberryWorks,
     [](TestPackage& p) {
         auto ramps = starberryGalleries();
         // The last number is the rise. At 0 the gallery is flat and passes the span check, so
         // what remains is its raised floor lying over the entry.
         ramps[5] = {-8.0f, -21.0f, -6.0f, -19.0f, 0.3f, 0.0f};
         p.set("collision/galleries", recordBytes(ramps));
     },
     prefix + "factory entry"},
    {"station without its gallery", World::StarberryWorks,
     [](TestPackage& p) {
         auto ramps = starberryGalleries();
         // The gallery now ends at x -23, half a metre short of those three stations, which are
         // left without a floor at their height.
         ramps[0] = {-30.0f, -4.0f, -23.0f, 8.0f, 6.0f, 0.0f}; // Mint, Berry and Honey stand at x -22.5
         p.set("collision/galleries", recordBytes(ramps));
     },
     prefix + "workstation height"},
    // Bounceback.
    {"29 partitions", World::Bounceback,
     [](TestPackage& p) {
         auto walls = clinicPartitions();
         walls.pop_back();
         p.set("collision/clinic", recordBytes(walls));
     },
     prefix + "clinic partitions"},
    {"partition through the outer wall", World::Bounceback,
     [](TestPackage& p) {
         auto walls = clinicPartitions();
         // Only the half-width changes: the centre remains inside, and the wall's end is what
         // reaches out.
         walls[0].halfX = 10.5f;
         p.set("collision/clinic", recordBytes(walls));
     },
     prefix + "clinic volume"},
    {"partition at the entrance", World::Bounceback,
     [](TestPackage& p) {
         auto walls = clinicPartitions();
         walls[0] = {0.0f, -37.5f, 2.0f, 0.5f};
         p.set("collision/clinic", recordBytes(walls));
     },
     prefix + "hospital entrance"},
    {"partition on a site", World::Bounceback,
     [](TestPackage& p) {
         auto walls = clinicPartitions();
         // A small partition is enough, spanning x 0.2 to 0.4. The message carries the name of the
         // blocked site, so renaming a site in the test definition changes the expected text.
         walls[0] = {0.3f, 0.0f, 0.1f, 0.1f};
         p.set("collision/clinic", recordBytes(walls));
     },
     prefix + "blocked Sun court"},
    {"raised site", World::Bounceback,
     [](TestPackage& p) { p.editDefinition("\"Reception\" 0 0 -30", "\"Reception\" 0 1 -30"); },
     prefix + "blocked Reception"},
    // Clips, preview and the end.
    {"stereo clip", World::Timberfall,
     [](TestPackage& p) {
         // The other format fields keep their defaults, so the channel count alone is wrong.
         WavFormat stereo;
         stereo.channels = 2;
         p.set("audio/hit.wav", wavBytes({1, 2}, stereo));
     },
     prefix + "expected mono 44.1 kHz 16-bit PCM"},
    {"clip at 48 kHz", World::Timberfall,
     [](TestPackage& p) {
         WavFormat rate;
         rate.rate = 48000;
         p.set("audio/hit.wav", wavBytes({1, 2}, rate));
     },
     prefix + "expected mono 44.1 kHz 16-bit PCM"},
    {"data chunk a byte short", World::Bounceback,
     [](TestPackage& p) {
         // Three samples take 6 bytes while the data chunk declares 5.
         p.set("audio/portal.wav", wavBytes({1, 2, 3}, {}, 5));
     },
     prefix + "PCM length"},
    {"odd data chunk", World::Bounceback,
     [](TestPackage& p) {
         // Built so that only the odd length is wrong: 44 header bytes and 4 of samples, less the
         // one removed, leave 47. The RIFF size of 39 is 47 - 8 and the data size of 3 is 47 - 44,
         // so both agree with the clip.
         Bytes clip = wavBytes({1, 2}, {}, 3, 39);
         clip.pop_back();
         p.set("audio/portal.wav", clip);
     },
     prefix + "PCM length"},
    {"empty data chunk", World::Bounceback, [](TestPackage& p) { p.set("audio/portal.wav", wavBytes({})); },
     prefix + "PCM length"},
    {"RIFF size off by one", World::Bounceback,
     [](TestPackage& p) {
         // This clip has 44 + 4 = 48 bytes and its RIFF size would be 40. The declared 39 is
         // refused before the data chunk is considered.
         p.set("audio/open.wav", wavBytes({1, 2}, {}, -1, 39));
     },
     prefix + "WAV length"},
    {"clip cut in its header", World::Bounceback,
     [](TestPackage& p) {
         Bytes clip = wavBytes();
         // The cut falls inside the format chunk: 12 bytes of RIFF header, 8 of chunk header and 2
         // of its content. Without the matching size below, the WAV length error would come first.
         clip.resize(22);
         clip[4] = 14; // RIFF size matches the cut clip
         p.set("audio/open.wav", clip);
     },
     prefix + "truncated data"},
    {"clip with a list chunk", World::Bounceback,
     [](TestPackage& p) {
         Bytes clip = wavBytes();
         // The data chunk's name starts at byte 36, after the 12-byte RIFF header and the 24-byte
         // format chunk. Another chunk is not skipped in search of the data.
         std::memcpy(clip.data() + 36, "LIST", 4);
         p.set("audio/open.wav", clip);
     },
     prefix + "expected data"},
    {"clip above 2 MiB", World::Bounceback,
     [](TestPackage& p) { p.set("audio/open.wav", wavBytes(std::vector<std::int16_t>(1048555))); },
     prefix + "bad length for audio/open.wav"},
    {"preview of 313,599 bytes", World::CrownFoundry,
     [](TestPackage& p) { p.set("preview.bgra", previewImage(313599)); }, prefix + "preview dimensions"},
    {"preview of 313,601 bytes", World::CrownFoundry,
     [](TestPackage& p) { p.set("preview.bgra", previewImage(313601)); }, prefix + "bad length for preview.bgra"},
    {"byte after the preview", World::CrownFoundry,
     [](TestPackage& p) {
         // The added entry has no content, but its own header already puts bytes after the
         // preview.
         p.entries.push_back({"x", {}});
     },
     prefix + "trailing bytes"},
};

// Test names may hold only letters, digits and underscores, so "200,007 grid cells" becomes
// 200_007_grid_cells.
INSTANTIATE_TEST_SUITE_P(Checks, LoadFailure, testing::ValuesIn(cases), [](const testing::TestParamInfo<Case>& info) {
    std::string name;
    // The cast is needed because std::isalnum is undefined for negative values other than EOF,
    // which a plain char can hold.
    for (const char* c = info.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

// The accepted side of limits that the table above tests from the refused side. When a limit
// moves, both tests have to move with it.
TEST(LoadConstruct, EdgesThatPass)
{
    TestPackage leaf = validPackage(World::Timberfall);
    leaf.set("models/leaf", modelBytes(48)); // 144 vertices
    EXPECT_EQ(failureOf(leaf), "(loaded)");

    TestPackage circuit = validPackage(World::OrbitPier);
    // 241 points make 240 steps. At 1.0 s each, the table's circuit ends at exactly 240 s and is
    // refused.
    setTrack(circuit, circleTrack(241, 0.999f)); // ends at 239.76 s
    EXPECT_EQ(failureOf(circuit), "(loaded)");

    TestPackage grid = validPackage(World::Timberfall);
    grid.set("collision", recordBytes(std::vector<Obstacle>(22222, Obstacle{100.0f, 0.0f, 100.0f, 16.0f})));
    EXPECT_EQ(failureOf(grid), "(loaded)"); // 199,998 cells

    TestPackage spawn = validPackage(World::Timberfall);
    spawn.set("collision", recordBytes(obstacles({{1.03f, 500.0f, 0.0f, 0.7f}})));
    EXPECT_EQ(failureOf(spawn), "(loaded)");

    TestPackage districts = validPackage(World::Schematic);
    districtLayout(districts, 324);
    // The record is kept here because loading is not enough: the districts must be filled while
    // the decks and the shuttle stay empty.
    WorldAssets hub = loaded(districts);
    EXPECT_EQ(hub.districtModels.size(), 324u);
    EXPECT_FALSE(hub.definition.deckLayout.present);
    EXPECT_TRUE(hub.shuttle.empty());

    TestPackage crystals = validPackage(World::Timberfall);
    crystals.editDefinition("trees 2", "crystal 1 0 1\ncrystal 2 0 2\ncrystal 3 0 3\ntrees 2");
    // The model is wanted as soon as the definition names crystals, and its place is directly
    // before the leaf. The table has the same definition without this entry.
    crystals.insertBefore("models/leaf", {"models/crystal", modelBytes(2)});
    EXPECT_EQ(failureOf(crystals), "(loaded)");

    TestPackage noOre = validPackage(World::Timberfall);
    // Without deposits the ore models must be absent too. Leaving them in makes the next expected
    // entry fail, as the table shows.
    noOre.editDefinition("ore 2\ndeposit 15 0 -21 0.916923\ndeposit 20 0 -21 0.5\n", "");
    for (const char* ore : {"models/ore-0", "models/ore-1", "models/ore-2"})
        noOre.remove(ore);
    EXPECT_TRUE(loaded(noOre).ores[0].empty());
}

TEST(LoadConstruct, TheSchematicCountsThirtyEntriesWithDecks)
{
    // Guards the test package itself: an entry added to or lost from the Schematic shows up here
    // as a plain number.
    EXPECT_EQ(validPackage(World::Schematic).entries.size(), 30u);
}

TEST(ReadWav, ReturnsTheSamples)
{
    // Includes both ends of the 16-bit range, where a mistake in sign or byte order would show.
    EXPECT_EQ(readWav(wavBytes({0, -32768, 32767, 5})), (std::vector<std::int16_t>{0, -32768, 32767, 5}));
    // The path is spelled with a z although the enumerator has an s. It must match the entry's
    // name in the package, so it cannot be derived from the enumerator.
    EXPECT_EQ(soundPath(Sound::Materialise), "audio/materialize.wav");
    EXPECT_EQ(soundPath(Sound::Open), "audio/open.wav");
}

// A hostile package never crashes the loader: every cut of a valid package, sealed again,
// fails with a package error.
TEST(LoadConstruct, EveryCutFailsCleanly)
{
    for (World world : {World::Schematic, World::OrbitPier, World::CrownFoundry}) {
        const Bytes whole = validPackage(world).seal();
        // Cuts stop 20 bytes short of the preview's size from the end, which avoids thousands of
        // nearly identical cuts inside its 313,600 bytes.
        const std::size_t tail = previewImage().size() + 20;
        // The first cut leaves the 72-byte header and an empty body. The step of 37 is one more
        // than a multiple of 4, so successive cuts fall at different offsets within 4-byte fields.
        for (std::size_t length = 72; length + tail < whole.size(); length += 37) {
            // Sealing again gives the shortened body a matching digest. Otherwise each cut would
            // end in the checksum error and say nothing about the reader.
            Bytes cut = resealed(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
            const std::string text = failureOf(cut, world);
            // Searching backwards from position 0 can match only at the start of the text.
            // "(loaded)" fails this as well, so a cut that loads is caught, and the message gives
            // the length to repeat it with.
            EXPECT_EQ(text.rfind("Invalid Construct", 0), 0u) << length << ": " << text;
        }
    }
}

} // namespace
