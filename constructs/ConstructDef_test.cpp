/*
 * Runs the construct.def parser over complete texts, one for each World, and checks either the
 * fields it fills or the exact message it throws. The text builders feed textOf, edited swaps one
 * fragment of such a text, and failureOf turns the parse into a string, so a good text and a
 * refused one are compared in the same way. The edits look for literal fragments, so the spelling,
 * spacing and numbers of the base texts are shared by the tests: rewording a line there can break
 * cases far below it. The tests keep no state between them, except that one replaces the global
 * locale for a moment and must put it back.
 */
#include "constructs/ConstructDef.h"

#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace talq;

namespace {

// Shared by the six texts that are put together from pieces; the Orbit Pier text spells out the
// same line itself. The numbers have no digit before the point, so they also show that the parser
// takes ".60" and "-.39". The closing newline keeps the next keyword off the last number.
const char* const commonSurface = "surface .60 .68 -.39 .24 .31 .39\n";

// The deck form of The Schematic. "landmarks 0" is what makes the decks, shuttle, return and
// overview lines due; with a landmark the text has to end after its sites, as SchematicDecks
// shows.
std::string schematicText()
{
    // The first piece is wrapped in std::string because + cannot join two character pointers; with
    // a string on the left, each further piece is appended to it. The other builders that add
    // commonSurface do the same.
    return std::string(
               "room 0 schematic \"The Schematic\" Schematic\n"
               "hint \"Summon a portal from your palm.\"\n"
               "bounds 100 Hub\n"
               "spawn 0 0 0\n"
               "access Safe 2 0\n"
               "sky 21 020d28 0d2855 102851 ffd69a 0.5\n") +
           commonSurface +
           "motes 40 ffd885\n"
           "landmarks 0\n"
           "decks 7 -42 -27 -12 0 12 27 42\n"
           "shuttle 34 0 0 3.6 2.8 4.1\n"
           "return -49.5\n"
           "overview 32 9 -49 0 0 0\n";
}

// The Big Market with every shop and offer the rules allow.
std::string bigMarketText()
{
    // The stream writes 18.4 and -9.0f in their shortest form, "18.4" and "-9", and the edits of
    // the shop lines count on that spelling. It also takes the global locale when it is built, so
    // under a comma locale this text would itself come out with commas; the locale test uses the
    // literal Orbit Pier text instead.
    std::ostringstream out;
    // The order of these lines is part of the format: hall, four levels, two lifts, stairs and
    // rotation come before the first shop. The fourth level is closed and gets no shops below.
    out << "room 4 big-market \"Big Market\" Shopping\n"
           "hint \"Hold a shelf to buy.\"\n"
           "bounds 100 Hall\n"
           "spawn 3.8 0 -17\n"
           "access Safe 2 0\n"
           "sky 9 101010 202020 303030 404040 0.2\n"
        << commonSurface
        << "motes 0 ffffff\n"
           "landmarks 0\n"
           "hall 1 36 22 5 8\n"
           "level B1 -9 \"Vehicles\" 36ddd9 open\n"
           "level G 0 \"Items\" ffc265 open\n"
           "level 01 7 \"High Market\" ff826c open\n"
           "level 02 14 \"Under construction\" ffb533 closed\n"
           "lift -18.4 0 0 2.45 1.56\n"
           "lift 18.4 0 0 2.45 1.56\n"
           "stairs 32.2 7.4 2.55\n"
           "rotation 0.16 0.28 -0.22\n";
    // Indexed by stock ID 0..7. The spelling matters to the parser, down to the case: a case below
    // turns "Energy pack" into "Energy Pack" and gets "stock details".
    static const char* const moduleNames[8] = {"Survey visor", "Shell armour", "Portal relay", "Item sorter",
                                               "Stride drive", "Energy pack",  "Shield coil",  "Inventory +1"};
    // Floor heights of the three open levels, indexed by i / 4. They must agree with the level
    // lines above, since a shop whose height is not that of its level is refused as "shop or
    // landing".
    static const float heights[3] = {-9.0f, 0.0f, 7.0f};
    for (int i = 0; i < 12; ++i) {
        // Shops 0..7 carry two offers and shops 8..11 carry four, so 8 x 2 + 4 x 4 = 32 fills each
        // stock slot exactly once.
        const int count = i < 8 ? 2 : 4;
        // Four shops to a level: odd ones stand at x 18.4 and even ones at -18.4, the first two of
        // a level at z 9.8 and the other two at -9.8. Shop 6, for example, is on level 1 at
        // (-18.4, 0, -9.8). The parser ties a shop's place to its turn, so swapping a sign here
        // gives "shop or landing".
        out << "shop " << i / 4 << " \"Shop " << i << "\" " << (i % 2 == 1 ? 18.4 : -18.4) << ' ' << heights[i / 4]
            << ' ' << (i % 4 <= 1 ? 9.8 : -9.8) << " 058e9a " << count << '\n';
        // The offers follow directly after their own shop line, as many as that line announced.
        for (int a = 0; a < count; ++a) {
            // The stock IDs do not run in shop order: shops 0..3 hold 8..15, shops 4..7 hold 0..7
            // and shops 8..11 hold 16..31. Shop 2 thus gets 2 x 2 + 8 = 12 and 13, shop 6 gets 4
            // and 5, and shop 11 gets 28..31.
            const int id = i < 4 ? 2 * i + 8 + a : (i < 8 ? 2 * (i - 4) + a : 4 * i - 16 + a);
            // Below 16 the quantity is 1. From 16 on it goes by the place in the group of four: 1,
            // 1, 3, 9, so stock 29 comes singly, 30 in threes and 31 in nines. Other quantities
            // are refused as "stock details", as the cases for stock 8 and stock 30 show.
            const int quantity = id < 16 || id % 4 <= 1 ? 1 : (id % 4 == 2 ? 3 : 9);
            // Stock 28 has to be free, while a price of 0 or 1000 for stock 8 is refused. The rest
            // get 10 + id, which makes each price predictable for the edits: stock 8 costs 18 and
            // stock 30 costs 40.
            const int price = id == 28 ? 0 : 10 + id;
            out << "offer " << id << " \"" << (id < 8 ? moduleNames[id] : "Stock " + std::to_string(id)) << "\" "
                << price << ' ' << quantity << '\n';
        }
    }
    return out.str();
}

// Two trees and two deposits are enough to try the spacing rules. The deposits stand 5 m apart; a
// case moves the second to x 16.5, 1.5 m from the first, to get "overlapping ore", and another
// puts the first 1 m from the first tree to get "ore intersects tree". The counts on the "trees"
// and "ore" lines must match the lines that follow them.
std::string timberfallText()
{
    return std::string(
               "room 5 timberfall \"Timberfall\" Work\n"
               "hint \"Cut pines with the axe and mine ore with the pickaxe.\"\n"
               "bounds 100 Forest\n"
               "spawn 0 0 0\n"
               "access Safe 2 0\n"
               "sky 18 101010 202020 303030 404040 0.2\n") +
           commonSurface +
           "motes 20 ffffff\n"
           "landmarks 0\n"
           "harvest 3 1 3 14 3.28 0.38\n"
           "leaves 51 e3792c eed65f\n"
           "gravity 6 2.25 13\n"
           "trees 2\n"
           "tree -9 0 -24 0.610403\n"
           "tree 10 0 10 0.5\n"
           "ore 2\n"
           "deposit 15 0 -21 0.916923\n"
           "deposit 20 0 -21 0.5\n";
}

// The built-in Orbit Pier text.
std::string orbitPierText()
{
    // The wheel, tower and swings lines give places before the parser turns them by 45 degrees, so
    // they differ from the defaults in OrbitLayout. The site and spawn lines are stored as
    // written.
    return "room 9 orbit-pier \"Orbit Pier\" Entertainment\n"
           "hint \"Hold a glowing hand pad to board.\"\n"
           "bounds 100 Park\n"
           "spawn -24.536605 0 -24.536605\n"
           "access Safe 2 0\n"
           "sky 22 020d28 0d2855 102851 ffd69a 0.0023\n"
           "surface .60 .68 -.39 .24 .31 .39\n"
           "motes 112 ffd885\n"
           "landmarks 4\n"
           "site \"Moon Loop\" -32.17336 0 -18.73833\n"
           "site \"Sun Wheel\" -32.88046 0 24.39518\n"
           "site \"Rocket Drop\" 32.17336 0 -18.73833\n"
           "site \"Tide Swings\" -1.131371 0 -40.30509\n"
           "wheel -42 15.5 1 12.45\n"
           "tower 35 0 17\n"
           "swings 34 0 -18\n";
}

// The only text with "access Danger", which this World demands. Its room is also taller than the
// others': y may go from -20 up to 80, hence sites and posts at 24 and 56. The posts must come in
// this order, because the parser expects a particular name at each place; the number after the
// position is a yaw in degrees.
std::string crownFoundryText()
{
    return std::string(
               "room 1008 crown-foundry \"Crown Foundry\" Combat\n"
               "hint \"Restore the relays and ride the cage to the crown.\"\n"
               "bounds 100 Arena\n"
               "spawn 0 0 -40\n"
               "access Danger 2 0\n"
               "sky 27 101010 202020 303030 404040 0.2\n") +
           commonSurface +
           "motes 0 ffffff\n"
           "landmarks 7\n"
           "site \"Blue gate\" 0 0 -45\n"
           "site \"Coolant pump\" -30 0 -30\n"
           "site \"Furnace relay\" -20 24 10\n"
           "site \"Turbine relay\" 20 24 10\n"
           "site \"East lift\" 28 0 -17\n"
           "site \"Gold gate\" 0 56 30\n"
           "site \"Crown ring\" 0 56 10\n"
           "combat 1 -20 80 19 0.6\n"
           "axe 2.4 25 12 50\n"
           "type S 50 1 4 0.43 1.9\n"
           "type R 125 2 2.6 1.05 1.75\n"
           "type W 600 6 3.2 1.50 6.6\n"
           "attack volley 8 0.8 18 1.6\n"
           "attack elbow 10 0.55 2.2 1.1\n"
           "attack rush 22 1.1 10 1.3\n"
           "attack slam 16 0.85 3.2 1.5\n"
           "attack sweep 26 1 6 1.8\n"
           "attack lance 30 1.2 16 1.8\n"
           "attack pulse 24 1 12 1.8\n"
           "post S1 -33 0 -24 90\n"
           "post R1 -13 0 -17 135\n"
           "post S2 36 0 -25 -90\n"
           "post R2 -27 24 9 180\n"
           "post R3 27 24 9 180\n"
           "post S3 -18 56 6 90\n"
           "post S4 18 56 6 -90\n"
           "post W1 4 56 19 180\n";
}

// The batch line begins with a 1 that must be there but has no field in StarberryBatch; recipe 3,
// extra 1 and the four cycle lengths come after it. The landmark count is not checked by itself:
// with 8 instead of 9, the last site line stands where "batch" is due, and that word is what the
// message names.
std::string starberryText()
{
    return std::string(
               "room 1012 starberry-works \"Starberry Works\" Work\n"
               "hint \"Work an order through the stations.\"\n"
               "bounds 100 Factory\n"
               "spawn -7 0 -20\n"
               "access Safe 2 0\n"
               "sky 29 101010 202020 303030 404040 0.2\n") +
           commonSurface +
           "motes 0 ffffff\n"
           "landmarks 9\n"
           "site \"Mint\" -22.5 6 -2\n"
           "site \"Berry\" -22.5 6 2\n"
           "site \"Honey\" -22.5 6 6\n"
           "site \"Mixer\" -23 12 19.6\n"
           "site \"Glaze\" 23 12 19.6\n"
           "site \"Star press\" 23 6 3.72\n"
           "site \"Packing\" 24 0 -18.5\n"
           "site \"Lift\" 11.5 0 21.25\n"
           "site \"The Schematic\" -7 0 -24\n"
           "batch 1 3 1 3.5 2.25 1.6 3.4\n";
}

// The title need not match the World's name, only the limits on length and characters. The spawn
// is tied to (0, 0, -38) with a small tolerance: x 0.005 passes and z -37.9 does not. The numbers
// of the care block are the same as the defaults in CareRules, which matters to tests that want to
// see them being read.
std::string bouncebackText()
{
    return std::string(
               "room 1010 bounceback \"Zirivivide Vuverada\" Pleasure\n"
               "hint \"Check in at reception.\"\n"
               "bounds 100 Clinic\n"
               "spawn 0 0 -38\n"
               "access Safe 2 0\n"
               "sky 28 101010 202020 303030 404040 0.2\n") +
           commonSurface +
           "motes 0 ffffff\n"
           "landmarks 10\n"
           "site \"Reception\" 0 0 -30\n"
           "site \"Echo Room\" -8 0 -18\n"
           "site \"Halo Room\" 8 0 -18\n"
           "site \"Tonic bar\" -22 0 14\n"
           "site \"Seabreeze Ward\" 0 0 14\n"
           "site \"Core surgery\" 22 0 14\n"
           "site \"Sun court\" 0 0 0\n"
           "site \"West return\" -22 0 34\n"
           "site \"Centre return\" 0 0 34\n"
           "site \"East return\" 22 0 34\n"
           "care 1\n"
           "thresholds 70 35\n"
           "seconds 0.85 2.5 4 3 8 12\n"
           "pod 1 1 2 3\n";
}

// A new World needs a text here as well as an entry in allWorlds; neither list is derived from the
// other.
std::string textOf(World world)
{
    switch (world) {
    case World::Schematic: return schematicText();
    case World::BigMarket: return bigMarketText();
    case World::Timberfall: return timberfallText();
    case World::OrbitPier: return orbitPierText();
    case World::CrownFoundry: return crownFoundryText();
    case World::StarberryWorks: return starberryText();
    case World::Bounceback: return bouncebackText();
    }
    // Reached only for a value outside the cases above. The empty text would then fail as
    // "expected room" rather than pass unnoticed.
    return {};
}

// The text with its first occurrence of `from` replaced; fails the test when absent.
std::string edited(const std::string& text, const std::string& from, const std::string& to)
{
    // Only the first match is replaced, so a fragment must be long enough to hit the right line.
    // "shop 0 " alone begins four lines of the Big Market text, since that number is the level,
    // and the cases therefore add the shop's name.
    const std::size_t at = text.find(from);
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot be
    // used in a function that returns a string.
    EXPECT_NE(at, std::string::npos) << "fixture lacks: " << from;
    // The expectation above does not stop the function. Going on with npos would make the sum
    // below wrap round to from.size() - 1 and append a large part of the text to itself, so the
    // text goes back unchanged.
    if (at == std::string::npos) {
        return text;
    }
    return text.substr(0, at) + to + text.substr(at + from.size());
}

// Gives "(parsed)" on success, which cannot be mistaken for a failure because the parser's
// messages start with "Invalid Construct - ". Only std::runtime_error is caught: an exception of
// another kind, such as std::out_of_range, leaves the function and fails the test, which upholds
// the promise made in the header.
std::string failureOf(const std::string& text, World world)
{
    try {
        parseDefinition(text, world);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(parsed)";
}

const World allWorlds[] = {World::Schematic,    World::BigMarket,      World::Timberfall, World::OrbitPier,
                           World::CrownFoundry, World::StarberryWorks, World::Bounceback};

// Compares with an absolute tolerance instead of EXPECT_FLOAT_EQ, since turned or offset positions
// pick up rounding that their decimal literals do not have.
void expectVec(Vec3 actual, Vec3 expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

} // namespace

// Tries all 49 pairs of text and World. The 42 mixed pairs must stop at the room line with "room
// identity", so a text can never get as far as another World's block and fail there with a
// misleading message.
TEST(ConstructDef, EachTextParsesOnlyForItsOwnWorld)
{
    for (World text : allWorlds) {
        for (World world : allWorlds) {
            const std::string result = failureOf(textOf(text), world);
            EXPECT_EQ(result, text == world ? "(parsed)" : "Invalid Construct - room identity")
                << "text " << int(text) << " as World " << int(world);
        }
    }
}

// The text is good by itself, so the message can only come from the World argument. It is also not
// "room identity", which means an unknown World is reported ahead of any mismatch with the room
// line.
TEST(ConstructDef, UnknownWorldIsRefused)
{
    EXPECT_EQ(failureOf(schematicText(), World(7)), "Invalid Construct - unknown destination");
}

// Uses the Orbit Pier text because its head has telling values: four sites, a fractional sky
// density and places 2, which differs from the default of 1.
TEST(ConstructDef, CommonHeadValues)
{
    const ConstructDefinition def = parseDefinition(orbitPierText(), World::OrbitPier);
    EXPECT_EQ(def.title, "Orbit Pier");
    EXPECT_EQ(def.category, "Entertainment");
    EXPECT_EQ(def.hint, "Hold a glowing hand pad to board.");
    EXPECT_EQ(def.bounds, 100);
    EXPECT_EQ(def.boundsLabel, "Park");
    EXPECT_EQ(def.places, 2);
    EXPECT_FALSE(def.danger);
    EXPECT_EQ(def.sky, 22);
    // The first and last of the four colours are checked, so a colour skipped or read twice would
    // show. This one has a leading zero and digits beyond 9, and would be cut short if read as
    // decimal.
    EXPECT_EQ(def.skyColours[0], 0x020d28u);
    EXPECT_EQ(def.skyColours[3], 0xffd69au);
    // The number after the hex colours is read as decimal again.
    EXPECT_FLOAT_EQ(def.skyDensity, 0.0023f);
    EXPECT_FLOAT_EQ(def.surface[2], -0.39f);
    EXPECT_EQ(def.motesCount, 112);
    EXPECT_EQ(def.motesColour, 0xffd885u);
    // ASSERT, because the next checks index sites[3] and must not run on a shorter vector.
    ASSERT_EQ(def.sites.size(), 4u);
    EXPECT_EQ(def.sites[3].name, "Tide Swings");
    expectVec(def.sites[3].position, {-1.131371f, 0.0f, -40.30509f});
}

// The turn gives x' = (x + z) / sqrt 2 and z' = (z - x) / sqrt 2 and leaves y alone. The tower at
// (35, 17) becomes 52 / 1.41421 = 36.7696 and -18 / 1.41421 = -12.7279; the wheel at (-42, 1)
// becomes -28.9914 and 30.4056. A turn the other way would swap the two results and change a sign.
TEST(ConstructDef, OrbitPierRideLocationsAreTurned)
{
    const ConstructDefinition def = parseDefinition(orbitPierText(), World::OrbitPier);
    const ConstructDefinition defaults;
    // The built-in text turns into the record's defaults.
    expectVec(def.orbit.wheel, defaults.orbit.wheel);
    // Written as numbers, not taken from the defaults, so that one ride is held to the worked
    // result even if the defaults are edited.
    expectVec(def.orbit.tower, {36.769554f, 0.0f, -12.727922f});
    expectVec(def.orbit.swings, defaults.orbit.swings);
    EXPECT_FLOAT_EQ(def.orbit.wheelRadius, 12.45f);
}

// Covers both forms the Schematic text can take: the decks form, and the districts form that has
// landmarks and nothing after them.
TEST(ConstructDef, SchematicDecks)
{
    const ConstructDefinition def = parseDefinition(schematicText(), World::Schematic);
    EXPECT_TRUE(def.deckLayout.present);
    EXPECT_FLOAT_EQ(def.deckLayout.heights[0], -42.0f);
    EXPECT_FLOAT_EQ(def.deckLayout.heights[6], 42.0f);
    expectVec(def.deckLayout.shuttle, {34.0f, 0.0f, 0.0f});
    // The last number of the shuttle line: three are the position, then come the three sizes, so
    // 4.1 lands here only if nothing before it was dropped.
    EXPECT_FLOAT_EQ(def.deckLayout.shuttleSizes[2], 4.1f);
    EXPECT_FLOAT_EQ(def.deckLayout.returnPlane, -49.5f);
    expectVec(def.deckLayout.overviewEye, {32.0f, 9.0f, -49.0f});

    // With landmarks the text ends after the sites: the district layout has no decks.
    const std::string districts = edited(edited(schematicText(), "landmarks 0\n", "landmarks 1\nsite \"Gate\" 5 0 5\n"),
                                         "decks 7 -42 -27 -12 0 12 27 42\nshuttle 34 0 0 3.6 2.8 4.1\n"
                                         "return -49.5\noverview 32 9 -49 0 0 0\n",
                                         "");
    // Both edits are needed for this text to parse. The inner one raises the count and adds the
    // site line that goes with it; the outer one removes the whole deck block, which would
    // otherwise be left over after the sites.
    const ConstructDefinition layout = parseDefinition(districts, World::Schematic);
    EXPECT_FALSE(layout.deckLayout.present);
    EXPECT_EQ(layout.sites.size(), 1u);
    // Once there are sites, even a correct start of a deck block counts as leftover text, so the
    // message is the one for trailing words and not one about decks.
    EXPECT_EQ(failureOf(districts + "decks 7\n", World::Schematic), "Invalid Construct - unexpected definition field");
}

TEST(ConstructDef, BigMarketShopsAndOffers)
{
    const ConstructDefinition def = parseDefinition(bigMarketText(), World::BigMarket);
    EXPECT_TRUE(def.hall.present);
    EXPECT_FLOAT_EQ(def.hall.halfWidth, 36.0f);
    EXPECT_EQ(def.hall.levels[2].label, "High Market");
    EXPECT_EQ(def.hall.levels[0].colour, 0x36ddd9u);
    EXPECT_TRUE(def.hall.levels[2].open);
    EXPECT_FALSE(def.hall.levels[3].open);
    expectVec(def.hall.lifts[1].position, {18.4f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(def.hall.rotation[2], -0.22f);

    // Shop 0 stands at (-18.4, -9, 9.8), and its second offer is shown 0.64, 1.77 and 0.46 further
    // along the three axes: (-17.76, -7.23, 10.26). Shop 2 stands at z -9.8, so there the z offset
    // is negative and the first offer, stock 12, takes the +0.64 side.
    const MarketShop& shop0 = def.hall.shops[0];
    EXPECT_EQ(shop0.level, 0);
    EXPECT_EQ(shop0.offerCount, 2);
    EXPECT_EQ(shop0.offerIds[0], 8);
    EXPECT_EQ(shop0.offerIds[1], 9);
    // Offer 1 of a two-offer shop at (-18.4, -9, 9.8).
    expectVec(def.offers[9].displayPosition, {-17.76f, -7.23f, 10.26f});
    // A shop facing -z lays its offers out the other way.
    expectVec(def.offers[12].displayPosition, {-18.4f + 0.64f, -7.23f, -9.8f - 0.46f});

    // A slot that no offer line reached keeps shop -1, so this proves that the 32 stock IDs were
    // each given a shelf.
    for (int id = 0; id < 32; ++id) {
        EXPECT_GE(def.offers[id].shop, 0) << id;
    }
    EXPECT_EQ(def.offers[28].price, 0);
    EXPECT_EQ(def.offers[30].quantity, 3);
    EXPECT_EQ(def.offers[31].quantity, 9);
    // Shop 11 is the last one, and its fourth offer is 4 x 11 - 16 + 3 = 31.
    EXPECT_EQ(def.offers[31].shop, 11);
    EXPECT_EQ(def.offers[5].name, "Energy pack");
}

TEST(ConstructDef, TimberfallGroveAndOre)
{
    const ConstructDefinition def = parseDefinition(timberfallText(), World::Timberfall);
    // The harvest line is three whole numbers followed by three fractions, "3 1 3" and "14 3.28
    // 0.38", so the 3.28 checked next is the second fraction.
    EXPECT_EQ(def.harvestInts[0], 3);
    EXPECT_FLOAT_EQ(def.harvestFloats[1], 3.28f);
    EXPECT_EQ(def.leafCount, 51);
    EXPECT_EQ(def.leafColours[1], 0xeed65fu);
    EXPECT_FLOAT_EQ(def.gravity[1], 2.25f);
    EXPECT_FALSE(def.crystals);
    ASSERT_EQ(def.trees.size(), 2u);
    EXPECT_FLOAT_EQ(def.trees[0].z, -24.0f);
    EXPECT_FLOAT_EQ(def.trees[0].variation, 0.610403f);
    ASSERT_EQ(def.deposits.size(), 2u);
    EXPECT_FLOAT_EQ(def.deposits[0].variation, 0.916923f);

    // Without an ore line the text ends after the trees.
    const std::string noOre = edited(timberfallText(), "ore 2\ndeposit 15 0 -21 0.916923\ndeposit 20 0 -21 0.5\n", "");
    // The ore block may be left out entirely, but once present its count must be at least 1; "ore
    // 0" is refused in the cases below.
    EXPECT_TRUE(parseDefinition(noOre, World::Timberfall).deposits.empty());

    // Crystal lines stand between gravity and trees and come as exactly three or not at all; two
    // or four are refused further down. The definition keeps only a flag for them, so their
    // coordinates cannot be checked here.
    const std::string crystals =
        edited(timberfallText(), "trees 2", "crystal 1 2 3\ncrystal 4 5 6\ncrystal -7 8 -9\ntrees 2");
    EXPECT_TRUE(parseDefinition(crystals, World::Timberfall).crystals);
}

TEST(ConstructDef, CrownFoundryRules)
{
    const ConstructDefinition def = parseDefinition(crownFoundryText(), World::CrownFoundry);
    EXPECT_TRUE(def.danger);
    // sitePositions leaves out the first site of the text, so index 0 is "Coolant pump", not "Blue
    // gate", and index 3 is "East lift". The full list in sites is not shifted.
    expectVec(def.foundry.sitePositions[0], {-30.0f, 0.0f, -30.0f});
    expectVec(def.foundry.sitePositions[3], {28.0f, 0.0f, -17.0f});
    EXPECT_FLOAT_EQ(def.foundry.combatRange, 19.0f);
    EXPECT_EQ(def.foundry.axeValues[2], 50);
    EXPECT_EQ(def.foundry.types[2].health, 600);
    EXPECT_FLOAT_EQ(def.foundry.types[1].radius, 1.05f);
    // Attack kinds count from 1, so slot 0 must stay zero. The seven lines fill slots 1..7 in
    // order: volley is 1, elbow 2 and pulse 7.
    EXPECT_EQ(def.foundry.attacks[0].damage, 0);
    EXPECT_EQ(def.foundry.attacks[7].damage, 24);
    EXPECT_FLOAT_EQ(def.foundry.attacks[2].t1, 0.55f);
    // Posts keep the order of the text, S1, R1, S2, R2, R3, S3, S4, W1, and the letter becomes an
    // index into types: S 0, R 1, W 2.
    EXPECT_EQ(def.foundry.posts[0].type, 0);
    EXPECT_EQ(def.foundry.posts[1].type, 1);
    EXPECT_EQ(def.foundry.posts[7].type, 2);
    // The text gives degrees and the definition holds radians, so 90 becomes about 1.5708. The -90
    // of post S2 stays negative instead of being wrapped to 270.
    EXPECT_FLOAT_EQ(def.foundry.posts[0].yaw, 90.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(def.foundry.posts[2].yaw, -90.0f * 0.017453292f);
    expectVec(def.foundry.posts[7].position, {4.0f, 56.0f, 19.0f});
}

TEST(ConstructDef, StarberryAndBouncebackBlocks)
{
    const ConstructDefinition works = parseDefinition(starberryText(), World::StarberryWorks);
    EXPECT_EQ(works.batch.recipe, 3);
    EXPECT_EQ(works.batch.extra, 1);
    EXPECT_FLOAT_EQ(works.batch.cycles[3], 3.4f);

    // The text's own care values equal the defaults, so a parser that skipped these lines would
    // still look right. Changing them first makes the checks prove that the values were read. The
    // pod prices stay 1 2 3, since altered prices are refused.
    const std::string text = edited(edited(bouncebackText(), "thresholds 70 35", "thresholds 80 20"),
                                    "seconds 0.85 2.5 4 3 8 12\npod 1 1 2 3", "seconds 1 2 3 4 5 6\npod 2 1 2 3");
    const ConstructDefinition clinic = parseDefinition(text, World::Bounceback);
    EXPECT_EQ(clinic.care.high, 80);
    EXPECT_EQ(clinic.care.low, 20);
    EXPECT_FLOAT_EQ(clinic.care.durations[5], 6.0f);
    EXPECT_FLOAT_EQ(clinic.care.podTime, 2.0f);
    EXPECT_EQ(clinic.sites.size(), 10u);
}

// A stream takes over the global locale when it is built, and with a decimal comma it would stop
// reading "0.0023" at the point. The test makes such a locale global and expects the density to
// arrive whole.
TEST(ConstructDef, NumbersIgnoreTheGlobalLocale)
{
    struct CommaDecimal : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // std::locale::global hands back the locale it replaces, which is kept for the way out. The
    // new locale owns the facet and deletes it, so the bare new does not leak.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    std::string result;
    // Nothing may leave this block before the old locale is back, or the tests that run afterwards
    // would inherit the comma. So errors are turned into text, and the expectation is placed after
    // the restore.
    try {
        result = std::to_string(parseDefinition(orbitPierText(), World::OrbitPier).skyDensity);
    } catch (const std::exception& error) {
        result = error.what();
    }
    std::locale::global(previous);
    // std::to_string writes six decimals, "0.002300", so only the first six characters are
    // compared. After a failed parse the result holds the error message instead, and the output
    // then shows why.
    EXPECT_EQ(result.substr(0, 6), "0.0023") << result;
}

// One bad line each: the message that names it.
TEST(ConstructDef, ChecksAndMessages)
{
    // One edit of one base text and the outcome it must have. A case should break a single rule,
    // because the parser stops at the first failure and a second fault would go unseen or hide the
    // intended one.
    struct Case {
        // Picks both the base text and the World handed to the parser.
        World world;
        const char* from;
        // A std::string rather than a pointer, as some replacements are built at run time, such as
        // the hints of 240 and 241 letters.
        std::string to;
        // The message without its "Invalid Construct - " prefix; nullptr means that the edited
        // text must still parse.
        const char* message;
    };
    // Many limits are tried from both sides. A title of 32 characters passes and one of 33 fails.
    // The return plane must lie more than 1 m below the lowest deck: with that deck at -42, -43
    // fails and -43.01 passes, and with it at -40 the edge moves to -41. Some cases fix the order
    // of the checks instead: "landmarks 3" on Orbit Pier gives "park layout", so the number of
    // sites is judged before the leftover site line is met.
    const Case cases[] = {
        // Common head.
        {World::OrbitPier, "room 9", "roam 9", "expected room"},
        {World::OrbitPier, "room 9", "room 8", "room identity"},
        {World::OrbitPier, "room 9", "room -9", "room identity"},
        {World::OrbitPier, "orbit-pier \"Orbit", "orbit-pier2 \"Orbit", "room identity"},
        {World::OrbitPier, "Entertainment", "Pleasure", "room identity"},
        {World::OrbitPier, "\"Orbit Pier\"", "\"Orbit Pier!\"", "room identity"},
        {World::OrbitPier, "\"Orbit Pier\"", "\"\"", "room identity"},
        {World::OrbitPier, "\"Orbit Pier\"", "\"Orbit Pier Orbit Pier Orbit Piers\"", "room identity"},
        {World::OrbitPier, "\"Orbit Pier\"", "\"Orbit Pier Orbit Pier Orbit Pier\"", nullptr},
        {World::OrbitPier, "\"Orbit Pier\"", "Orbit", nullptr}, // unquoted: the word is taken as it is
        {World::OrbitPier, "\"Hold a glowing hand pad to board.\"", "\"\"", "hint"},
        {World::OrbitPier, "\"Hold a glowing hand pad to board.\"", "\"" + std::string(241, 'a') + "\"", "hint"},
        {World::OrbitPier, "\"Hold a glowing hand pad to board.\"", "\"" + std::string(240, 'a') + "\"", nullptr},
        {World::OrbitPier, "\"Hold a glowing hand pad to board.\"", "\"Say \\\"hi\\\"\"", nullptr},
        {World::OrbitPier, "bounds 100 Park", "bounds 120 Park", "bounds"},
        {World::OrbitPier, "bounds 100 Park", "bounds 100 Parkland9", "bounds"},
        {World::OrbitPier, "bounds 100 Park", "bounds 100.5 Park", "expected spawn"}, // label ".5"
        {World::OrbitPier, "spawn -24.536605 0", "spawn -24.536605 0.5", "spawn"},
        {World::OrbitPier, "spawn -24.536605", "spawn -48.5", "spawn"},
        {World::OrbitPier, "spawn -24.536605", "spawn -50.5", "placement outside room"},
        {World::OrbitPier, "spawn -24.536605", "spawn x", "placement outside room"},
        {World::OrbitPier, "access Safe 2 0", "access Danger 2 0", "access"},
        {World::OrbitPier, "access Safe 2 0", "access Safe 0 0", "access"},
        {World::OrbitPier, "access Safe 2 0", "access Safe 65 0", "access"},
        {World::OrbitPier, "access Safe 2 0", "access Safe 64 0", nullptr},
        {World::OrbitPier, "access Safe 2 0", "access Safe 2 5", "access"},
        {World::OrbitPier, "sky 22", "sky 21", "lighting"},
        {World::OrbitPier, "sky 22", "sky 18", "park layout"}, // a shared look passes the sky line
        {World::OrbitPier, "ffd69a 0.0023", "1ffd69a 0.0023", "lighting"},
        {World::OrbitPier, "ffd69a 0.0023", "ffd69a 0", "lighting"},
        {World::OrbitPier, "ffd69a 0.0023", "ffd69a 1.5", "lighting"},
        {World::OrbitPier, "ffd69a 0.0023", "ffd69a 1", nullptr},
        {World::OrbitPier, "sky 22 020d28", "sky 22 zz", "lighting"},
        {World::OrbitPier, "surface .60 .68", "surface 1.60 .68", "material profile"},
        {World::OrbitPier, "surface .60 .68", "surface .60 .12", "material profile"},
        {World::OrbitPier, "surface .60 .68 -.39", "surface .03 .68 -.03", "material profile"},
        {World::OrbitPier, ".39 .24 .31", ".39 .01 .31", "material profile"},
        {World::OrbitPier, ".39 .24 .31", ".39 4.5 .31", "material profile"},
        {World::OrbitPier, ".31 .39\nmotes", ".31 1.39\nmotes", "material profile"},
        {World::OrbitPier, ".31 .39\nmotes", ".31\nmotes", "material profile"},
        {World::OrbitPier, "motes 112", "motes 1025", "motes"},
        {World::OrbitPier, "motes 112", "motes -1", "motes"},
        {World::OrbitPier, "landmarks 4", "landmarks -1", "landmarks"},
        {World::OrbitPier, "landmarks 4", "landmarks 65", "landmarks"},
        {World::OrbitPier, "\"Moon Loop\"", "\"\"", "landmark name"},
        {World::OrbitPier, "\"Moon Loop\"", "\"" + std::string(65, 'm') + "\"", "landmark name"},
        {World::OrbitPier, "\"Moon Loop\" -32.17336", "\"Moon Loop\" -52.17336", "placement outside room"},
        {World::OrbitPier, "landmarks 4", "landmarks 3", "park layout"},
        {World::BigMarket, "landmarks 0\n", "landmarks 0\nsite \"Extra\" 0 0 0\n", "expected hall"},
        {World::OrbitPier, "landmarks 4", "landmarks 5", "expected site"},
        {World::OrbitPier, "swings 34 0 -18\n", "swings 34 0 -18\nsite \"Extra\" 0 0 0\n",
         "unexpected definition field"},
        // Orbit Pier block.
        {World::OrbitPier, "wheel -42 15.5 1 12.45", "wheel -42 15.5 1 6.5", "wheel dimensions"},
        {World::OrbitPier, "wheel -42 15.5 1 12.45", "wheel -42 14 1 12.45", "wheel dimensions"},
        {World::OrbitPier, "wheel -42 15.5 1", "wheel -42 15.5 -42", "ride location"},
        {World::OrbitPier, "tower 35 0 17", "tower 35 1 17", "pier floor"},
        {World::OrbitPier, "spawn -24.536605 0 -24.536605", "spawn -20 0 -20", "pier floor"},
        {World::OrbitPier, "tower 35 0 17", "towers 35 0 17", "expected tower"},
        // The Schematic.
        {World::Schematic, "decks 7", "decks 6", "deck count"},
        {World::Schematic, "decks 7 -42 -27", "decks 7 -48 -27", "deck height"},
        {World::Schematic, "decks 7 -42 -27", "decks 7 -42 -38", "deck height"},
        {World::Schematic, "decks 7 -42 -27 -12 0", "decks 7 -42 -27 -12 1", "incorrect entry level"},
        {World::Schematic, "shuttle 34 0 0 3.6", "shuttle 34 0 0 0.5", "shuttle"},
        {World::Schematic, "shuttle 34 0 0 3.6", "shuttle 47 0 0 3.6", "shuttle"},
        {World::Schematic, "3.6 2.8 4.1", "3.6 2.8 21", "shuttle"},
        {World::Schematic, "return -49.5", "return -43", "recovery plane"},
        {World::Schematic, "return -49.5", "return -50.5", "recovery plane"},
        {World::Schematic, "return -49.5", "return -43.01", nullptr}, // just below the lowest deck's margin
        {World::Schematic, "return -49.5", "return -50", nullptr},
        {World::Schematic, "decks 7 -42 -27 -12 0 12 27 42\nshuttle 34 0 0 3.6 2.8 4.1\nreturn -49.5",
         "decks 7 -40 -27 -12 0 12 27 42\nshuttle 34 0 0 3.6 2.8 4.1\nreturn -41.01", nullptr},
        {World::Schematic, "decks 7 -42 -27 -12 0 12 27 42\nshuttle 34 0 0 3.6 2.8 4.1\nreturn -49.5",
         "decks 7 -40 -27 -12 0 12 27 42\nshuttle 34 0 0 3.6 2.8 4.1\nreturn -41", "recovery plane"},
        {World::Schematic, "overview 32 9 -49", "overview 0.5 0.5 0", "preview view"},
        // Big Market.
        {World::BigMarket, "hall 1 36", "hall 2 36", "hall dimensions"},
        {World::BigMarket, "hall 1 36", "hall 1 49", "hall dimensions"},
        {World::BigMarket, "22 5 8\n", "22 5 9.5\n", "hall dimensions"},
        {World::BigMarket, "level B1", "level B1234", "trade floor"},
        {World::BigMarket, "level G 0", "level G 0.5", "trade floor"},
        {World::BigMarket, "level 01 7", "level 01 5", "trade floor"},
        {World::BigMarket, "ffb533 closed", "ffb533 open", "trade floor"},
        {World::BigMarket, "36ddd9 open", "36ddd9 shut", "trade floor"},
        {World::BigMarket, "\"Under construction\"", "\"\"", "trade floor"},
        {World::BigMarket, "lift -18.4 0 0", "lift -14 0 0", "lift route"},
        {World::BigMarket, "lift 18.4 0 0", "lift 18.4 0 1", "lift route"},
        {World::BigMarket, "lift 18.4 0 0 2.45", "lift 18.4 0 0 3.5", "lift route"},
        {World::BigMarket, "stairs 32.2 7.4 2.55", "stairs 29 7.4 2.55", "stairs"},
        {World::BigMarket, "stairs 32.2 7.4 2.55", "stairs 33.2 7.4 2.55", "stairs"},
        {World::BigMarket, "stairs 32.2 7.4 2.55", "stairs 32.2 7.4 3", "stairs"},
        {World::BigMarket, "rotation 0.16", "rotation 1.16", "rotation"},
        {World::BigMarket, "shop 0 \"Shop 0\" -18.4 -9 9.8", "shop 1 \"Shop 0\" -18.4 -9 9.8", "shop or landing"},
        {World::BigMarket, "\"Shop 0\" -18.4 -9 9.8", "\"Shop 0\" 18.4 -9 9.8", "shop or landing"},
        {World::BigMarket, "\"Shop 0\" -18.4 -9 9.8", "\"Shop 0\" -18.4 0 9.8", "shop or landing"},
        {World::BigMarket, "\"Shop 0\" -18.4 -9 9.8", "\"Shop 0\" -18.4 -9 -9.8", "shop or landing"},
        {World::BigMarket, "\"Shop 0\" -18.4 -9 9.8", "\"Shop 0\" -20.4 -9 9.8", "shop or landing"},
        {World::BigMarket, "\"Shop 0\" -18.4 -9 9.8 058e9a 2", "\"Shop 0\" -18.4 -9 9.8 058e9a 3", "shop or landing"},
        {World::BigMarket, "\"Shop 0\"", "\"Twenty-one characters\"", "shop or landing"},
        {World::BigMarket, "offer 8 ", "offr 8 ", "expected offer"},
        {World::BigMarket, "offer 8 ", "offer 32 ", "stock ID"},
        {World::BigMarket, "offer 9 ", "offer 10 ", "stock ID"},
        {World::BigMarket, "offer 2 \"Portal relay\"", "offer 9 \"Portal relay\"", "stock ID"},
        {World::BigMarket, "offer 2 \"Portal relay\"", "offer 16 \"Portal relay\"", "stock ID"},
        {World::BigMarket, "offer 3 \"Item sorter\"", "offer 1 \"Item sorter\"", "stock ID"}, // already placed
        {World::BigMarket, "offer 8 \"Stock 8\" 18", "offer 8 \"Stock 8\" 0", "stock details"},
        {World::BigMarket, "offer 8 \"Stock 8\" 18", "offer 8 \"Stock 8\" 1000", "stock details"},
        {World::BigMarket, "offer 28 \"Stock 28\" 0", "offer 28 \"Stock 28\" 1", "stock details"},
        {World::BigMarket, "offer 8 \"Stock 8\" 18 1", "offer 8 \"Stock 8\" 18 3", "stock details"},
        {World::BigMarket, "offer 30 \"Stock 30\" 40 3", "offer 30 \"Stock 30\" 40 9", "stock details"},
        {World::BigMarket, "\"Energy pack\"", "\"Energy Pack\"", "stock details"},
        {World::BigMarket, "\"Stock 8\"", "\"\"", "stock details"},
        // Timberfall.
        {World::Timberfall, "harvest 3 1 3", "harvest 11 1 3", "harvest rules"},
        {World::Timberfall, "harvest 3 1 3", "harvest 3 4 3", "harvest rules"},
        {World::Timberfall, "harvest 3 1 3", "harvest 3 1 32", nullptr},
        {World::Timberfall, "harvest 3 1 3", "harvest 3 32 32", nullptr},
        {World::Timberfall, "harvest 3 1 3", "harvest 3 1 33", "harvest rules"},
        {World::Timberfall, "harvest 3 1 3", "harvest 3 0 3", "harvest rules"},
        {World::Timberfall, "harvest 3 1 3", "harvest 10 1 3", nullptr},
        {World::Timberfall, "harvest 3 1 3", "harvest 0 1 3", "harvest rules"},
        {World::Timberfall, "3 14 3.28 0.38", "3 2 3.28 0.38", "harvest rules"},
        {World::Timberfall, "3.28 0.38", "3.28 1.38", "harvest rules"},
        {World::Timberfall, "leaves 51", "leaves 257", "leaves"},
        {World::Timberfall, "e3792c eed65f", "e3792c 1000000", "leaves"},
        {World::Timberfall, "gravity 6 2.25", "gravity 6 6.25", "gravity rules"},
        {World::Timberfall, "gravity 6 2.25 13", "gravity 6 2.25 101", "gravity rules"},
        {World::Timberfall, "trees 2", "crystal 1 2 3\ncrystal 1 2 3\ntrees 2", "expected crystal"},
        {World::Timberfall, "trees 2", "crystal 1 2 3\ncrystal 1 2 3\ncrystal 1 2 3\ncrystal 1 2 3\ntrees 2",
         "expected trees"},
        {World::Timberfall, "trees 2", "trees 0", "grove size"},
        {World::Timberfall, "trees 2", "trees 257", "grove size"},
        {World::Timberfall, "tree -9 0 -24 0.610403", "tree -9 0 -24 1.5", "tree placement"},
        {World::Timberfall, "tree -9 0 -24", "tree -9 1 -24", "tree placement"},
        {World::Timberfall, "tree -9 0 -24", "tree 1 0 1", "tree placement"},
        {World::Timberfall, "ore 2", "ore 0", "ore count"},
        {World::Timberfall, "ore 2", "ore 65", "ore count"},
        {World::Timberfall, "ore 2", "oar 2", "expected ore"},
        {World::Timberfall, "deposit 15 0 -21", "deposit 49.5 0 -21", "ore placement"},
        {World::Timberfall, "deposit 15 0 -21", "deposit 1.5 0 1", "ore placement"},
        {World::Timberfall, "deposit 15 0 -21", "deposit -9 0 -25", "ore intersects tree"},
        {World::Timberfall, "deposit 20 0 -21", "deposit 16.5 0 -21", "overlapping ore"},
        {World::Timberfall, "deposit 15 0 -21", "deposit 15 0 -51", "placement outside room"},
        // Crown Foundry.
        {World::CrownFoundry, "landmarks 7", "landmarks 6", "foundry shell"},
        {World::CrownFoundry, "sky 27", "sky 0", "foundry shell"},
        {World::CrownFoundry, "access Danger", "access Safe", "access"},
        {World::CrownFoundry, "\"Gold gate\" 0 56", "\"Gold gate\" 0 81", "placement outside room"},
        {World::CrownFoundry, "\"Blue gate\" 0 0 -45", "\"Blue gate\" 0 -20 -45", nullptr},
        {World::CrownFoundry, "combat 1 -20 80", "combat 1 -20 81", "combat envelope"},
        {World::CrownFoundry, "80 19 0.6", "80 23 0.6", "combat envelope"},
        {World::CrownFoundry, "axe 2.4 25 12 50", "axe 1 25 12 50", "combat tool"},
        {World::CrownFoundry, "axe 2.4 25 12 50", "axe 2.4 25 26 50", "combat tool"},
        {World::CrownFoundry, "axe 2.4 25 12 50", "axe 2.4 25 12 101", "combat tool"},
        {World::CrownFoundry, "type S 50", "type R 50", "enemy type"},
        {World::CrownFoundry, "type W 600 6", "type W 10000 6", "enemy type"},
        {World::CrownFoundry, "1.05 1.75", "0.2 1.75", "enemy type"},
        {World::CrownFoundry, "1.50 6.6", "1.50 10", "enemy type"},
        {World::CrownFoundry, "attack volley", "attack elbow", "attack timing"},
        {World::CrownFoundry, "attack rush 22", "attack rush 101", "attack timing"},
        {World::CrownFoundry, "attack slam 16 0.85", "attack slam 16 0.1", "attack timing"},
        {World::CrownFoundry, "attack pulse 24 1 12 1.8", "attack pulse 24 1 25 1.8", "attack timing"},
        {World::CrownFoundry, "post S1", "post R1", "post"},
        {World::CrownFoundry, "post R2 -27 24", "post R2 -27 0", "post"},
        {World::CrownFoundry, "post W1 4 56 19 180", "post W1 4 56 19 361", "post"},
        // Starberry Works.
        {World::StarberryWorks, "batch 1 3", "batch 2 3", "factory recipe"},
        {World::StarberryWorks, "batch 1 3", "batch 1 7", "factory recipe"},
        {World::StarberryWorks, "batch 1 3 1", "batch 1 3 4", "factory recipe"},
        {World::StarberryWorks, "landmarks 9", "landmarks 8", "expected batch"},
        {World::StarberryWorks, "1.6 3.4", "1.6 10.5", "cycle length"},
        {World::StarberryWorks, "3.5 2.25", "0.5 2.25", "cycle length"},
        // Bounceback.
        {World::Bounceback, "care 1", "care 2", "hospital layout"},
        {World::Bounceback, "spawn 0 0 -38", "spawn 0 0 -37.9", "hospital layout"},
        {World::Bounceback, "spawn 0 0 -38", "spawn 0.005 0 -38", nullptr},
        {World::Bounceback, "thresholds 70 35", "thresholds 35 70", "care thresholds"},
        {World::Bounceback, "thresholds 70 35", "thresholds 100 35", "care thresholds"},
        {World::Bounceback, "thresholds 70 35", "thresholds 70 0", "care thresholds"},
        {World::Bounceback, "seconds 0.85", "seconds 0.2", "care duration"},
        {World::Bounceback, "8 12\n", "8 46\n", "care duration"},
        {World::Bounceback, "pod 1 1 2 3", "pod 1 1 2 4", "rapid care pricing"},
        {World::Bounceback, "pod 1 1 2 3", "pod 3 1 2 3", "rapid care pricing"},
        {World::Bounceback, "pod 1 1 2 3", "pod 0.2 1 2 3", "rapid care pricing"},
        {World::Bounceback, "pod 1 1 2 3", "pod 1 1 2 3 4", "unexpected definition field"},
    };
    for (const Case& c : cases) {
        // Each case starts again from an unedited text, so the cases do not affect one another and
        // their order is free.
        const std::string text = edited(textOf(c.world), c.from, c.to);
        const std::string expected = c.message ? std::string("Invalid Construct - ") + c.message : "(parsed)";
        // Compares the whole message, and with EXPECT, so one run reports every case that differs.
        // The replacement is printed because many cases share a message and could not be told
        // apart by it.
        EXPECT_EQ(failureOf(text, c.world), expected) << "World " << int(c.world) << ": " << c.to;
    }
}

// Covers the end of the text: blanks may follow the last field, a single extra letter may not, and
// missing lines are reported by the keyword that was due.
TEST(ConstructDef, TextEndsCleanly)
{
    // Trailing white space is fine; anything else is not, and a cut text names what is missing.
    EXPECT_EQ(failureOf(orbitPierText() + " \n\t\n", World::OrbitPier), "(parsed)");
    EXPECT_EQ(failureOf(orbitPierText() + "x", World::OrbitPier), "Invalid Construct - unexpected definition field");
    // With its last line gone, the text ends where "swings" is due, so running out of input is
    // reported like a wrong word.
    EXPECT_EQ(failureOf(edited(orbitPierText(), "swings 34 0 -18\n", ""), World::OrbitPier),
              "Invalid Construct - expected swings");
    EXPECT_EQ(failureOf("", World::OrbitPier), "Invalid Construct - expected room");
    // Line breaks carry no meaning.
    std::string oneLine = orbitPierText();
    // Turns the whole text into one line. The base text has no newline inside a quoted string, so
    // only the gaps between words change, and the result must parse just the same.
    for (char& c : oneLine) {
        if (c == '\n') {
            c = ' ';
        }
    }
    EXPECT_EQ(failureOf(oneLine, World::OrbitPier), "(parsed)");
}

// Pins the values a definition has before parsing, since the parser starts from them and leaves
// them wherever a World has no line for a field. The Orbit Pier test compares two rides with these
// defaults, so they are held to plain numbers here; otherwise a wrong default and a wrong turn
// could agree unnoticed.
TEST(ConstructDef, DefaultsOfAFreshDefinition)
{
    const ConstructDefinition def;
    EXPECT_EQ(def.places, 1);
    EXPECT_EQ(def.fare, 0);
    EXPECT_EQ(def.bounds, 0);
    EXPECT_FALSE(def.danger);
    for (const ShopOffer& offer : def.offers) {
        // -1 and not 0, because 0 is a real shop index; a zero default would put unread stock on
        // the shelf of shop 0. The level of an unread shop follows the same rule.
        EXPECT_EQ(offer.shop, -1);
        EXPECT_EQ(offer.quantity, 1);
        EXPECT_EQ(offer.price, 0);
    }
    for (const MarketShop& shop : def.hall.shops) {
        EXPECT_EQ(shop.level, -1);
    }
    EXPECT_FALSE(def.hall.present);
    EXPECT_FALSE(def.deckLayout.present);
    EXPECT_EQ(def.care.high, 70);
    EXPECT_EQ(def.care.low, 35);
    const float durations[6] = {0.85f, 2.5f, 4.0f, 3.0f, 8.0f, 12.0f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(def.care.durations[i], durations[i]);
    }
    EXPECT_FLOAT_EQ(def.care.podTime, 1.0f);
    EXPECT_EQ(def.care.podPrices[0], 1);
    EXPECT_EQ(def.care.podPrices[2], 3);
    expectVec(def.orbit.wheel, {-28.991377f, 15.5f, 30.405592f});
    expectVec(def.orbit.tower, {36.769554f, 0.0f, -12.727922f});
    expectVec(def.orbit.swings, {11.313708f, 0.0f, -36.76955f});
    EXPECT_FLOAT_EQ(def.orbit.wheelRadius, 12.45f);
    // The foundry records have no built-in numbers, unlike care and orbit, so they stay zero
    // unless a Crown Foundry text fills them.
    EXPECT_EQ(def.foundry.types[0].health, 0);
}
