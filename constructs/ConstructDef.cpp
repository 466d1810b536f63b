/*
 * Parses the text definition of one Construct into a ConstructDefinition and refuses it at the
 * first broken rule. parseDefinition reads the common head first, then hands the same stream to
 * the reader for that World, and last checks that nothing is left over. Lines must come in a fixed
 * order, each opened by its keyword, and later checks rely on values read earlier, such as the
 * bounds, the spawn and the sites. A failure is thrown as a runtime_error, so a caller never
 * receives a half-filled definition.
 */
#include "constructs/ConstructDef.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace talq {

namespace {

// Throws the definition's failure text; every check of a line runs after the whole line was
// read, so a token that could not be read (stream failed) fails that line's check.
void check(bool ok, std::string_view what)
{
    if (!ok) {
        throw std::runtime_error("Invalid Construct - " + std::string(what));
    }
}

// Both ends are included. A NaN fails both comparisons, so it counts as outside.
bool between(float value, float low, float high) { return value >= low && value <= high; }
bool between(std::int32_t value, std::int32_t low, std::int32_t high) { return value >= low && value <= high; }
bool lengthBetween(const std::string& text, std::size_t low, std::size_t high)
{
    return text.size() >= low && text.size() <= high;
}

// std::hex stays set on a stream, so it is switched back to decimal at once. Otherwise a later
// integer written as 100 would be read as 256.
std::uint32_t readHex(std::istream& in)
{
    std::uint32_t value = 0;
    in >> std::hex >> value >> std::dec;
    return value;
}

bool isColour(std::uint32_t value) { return value <= 0xFFFFFFu; }

// std::quoted takes everything between the quotes, spaces included, and unescapes \". Text without
// an opening quote is read as a single word.
std::string readQuoted(std::istream& in)
{
    std::string text;
    in >> std::quoted(text);
    return text;
}

// An empty title passes here, because all_of holds for no characters; the caller's length check
// refuses it.
bool titleCharactersAllowed(const std::string& title)
{
    static constexpr std::string_view allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz 0123456789-'";
    return std::all_of(title.begin(), title.end(), [](char c) { return allowed.find(c) != std::string_view::npos; });
}

// The sky looks of each World: its own look, or one of the shared looks 0, 9 and 18.
bool skyAllowed(World world, std::int32_t sky)
{
    if (sky == 0 || sky == 9 || sky == 18) {
        return true;
    }
    switch (world) {
    case World::Schematic: return sky == 21;
    case World::OrbitPier: return sky == 22;
    case World::CrownFoundry: return sky == 27;
    case World::Bounceback: return sky == 28;
    case World::StarberryWorks: return sky == 29;
    default: return false;
    }
}

Vec3 spotPosition(const TreeSpot& spot) { return {spot.x, spot.y, spot.z}; }

// Everything up to and including the "site" lines.
void readCommonHead(std::istream& in, World world, ConstructDefinition& def)
{
    const std::size_t w = worldIndex(world);

    expectKeyword(in, "room");
    unsigned int id = 0;
    std::string slug;
    in >> id >> slug;
    def.title = readQuoted(in);
    in >> def.category;
    // Slug, id and category are compared with the entries for the World the caller asked for, so a
    // definition written for one World cannot be read as another.
    check(in && slug == worldFileNames[w] && id == constructIds[w] && categoryMatches(world, def.category) &&
              lengthBetween(def.title, 1, 32) && titleCharactersAllowed(def.title),
          "room identity");

    expectKeyword(in, "hint");
    def.hint = readQuoted(in);
    check(in && lengthBetween(def.hint, 1, 240), "hint");

    expectKeyword(in, "bounds");
    in >> def.bounds >> def.boundsLabel;
    // Only 100 passes, so half is 50 from here on. The bounds have to be known before the spawn,
    // because readPlacement measures against them.
    check(in && def.bounds == 100 && def.boundsLabel.size() <= 8, "bounds");
    const float half = static_cast<float>(def.bounds) * 0.5f;

    expectKeyword(in, "spawn");
    def.spawn = readPlacement(in, world, def.bounds);
    // The spawn stands on height 0 exactly and at most 48 from the centre along x and z. Later
    // rules build on this, such as the entry deck and the tree distances.
    check(def.spawn.y == 0.0f && pointWithin(def.spawn, half - 2.0f), "spawn");

    expectKeyword(in, "access");
    std::string access;
    in >> access >> def.places >> def.fare;
    // The access word is tied to the World: CrownFoundry must say "Danger" and the others "Safe".
    // The danger flag therefore follows from the World and cannot be chosen by the text.
    const bool foundry = world == World::CrownFoundry;
    check(in && access == (foundry ? "Danger" : "Safe") && between(def.places, 1, 64) && def.fare == 0, "access");
    def.danger = foundry;

    expectKeyword(in, "sky");
    in >> def.sky;
    for (std::uint32_t& colour : def.skyColours) {
        colour = readHex(in);
    }
    in >> def.skyDensity;
    check(in && skyAllowed(world, def.sky) && def.skyDensity > 0.0f && def.skyDensity <= 1.0f &&
              std::all_of(def.skyColours.begin(), def.skyColours.end(), isColour),
          "lighting");

    expectKeyword(in, "surface");
    for (float& value : def.surface) {
        in >> value;
    }
    const auto& s = def.surface;
    // withinLimit also refuses infinities and NaN in the first three values. The square root
    // demands that the first and third are not both near zero: 0 and 0.04 fail, 0 and 0.06 pass.
    check(in && withinLimit(s[0], 1.0f) && withinLimit(s[1], 1.0f) && withinLimit(s[2], 1.0f) && s[1] > 0.12f &&
              std::sqrt(s[0] * s[0] + s[2] * s[2]) > 0.05f && s[3] > 0.01f && s[3] <= 4.0f &&
              between(s[4], 0.0f, 1.0f) && between(s[5], 0.0f, 1.0f),
          "material profile");

    expectKeyword(in, "motes");
    in >> def.motesCount;
    def.motesColour = readHex(in);
    check(in && between(def.motesCount, 0, 1024) && isColour(def.motesColour), "motes");

    expectKeyword(in, "landmarks");
    unsigned int landmarks = 0;
    in >> landmarks;
    // Tested before the loop, so an unreadable or huge count never drives it.
    check(in && landmarks <= 64, "landmarks");

    for (unsigned int n = 0; n < landmarks; ++n) {
        expectKeyword(in, "site");
        Site site;
        site.name = readQuoted(in);
        site.position = readPlacement(in, world, def.bounds);
        check(in && lengthBetween(site.name, 1, 64), "landmark name");
        def.sites.push_back(std::move(site));
    }
}

void readSchematicDecks(std::istream& in, World world, ConstructDefinition& def)
{
    DeckLayout& decks = def.deckLayout;
    const float half = static_cast<float>(def.bounds) * 0.5f;
    decks.present = true;

    expectKeyword(in, "decks");
    std::int32_t count = 0;
    in >> count;
    check(in && count == 7 && def.bounds == 100, "deck count");
    // Heights rise by at least 5 per deck and stay within 47 of the centre. The spread from first
    // to last is thus at least 30.
    for (std::size_t i = 0; i < decks.heights.size(); ++i) {
        in >> decks.heights[i];
        check(in && withinLimit(decks.heights[i], half - 3.0f) &&
                  (i == 0 || decks.heights[i] >= decks.heights[i - 1] + 5.0f),
              "deck height");
    }
    // The spawn height was already fixed at 0, so the fourth deck must be at 0 with three decks
    // below and three above. For example -15, -10, -5, 0, 5, 10, 15 passes.
    check(decks.heights[3] == def.spawn.y, "incorrect entry level");

    expectKeyword(in, "shuttle");
    decks.shuttle = readPlacement(in, world, def.bounds);
    for (float& size : decks.shuttleSizes) {
        in >> size;
    }
    // The whole circle has to fit, not just its centre: with radius 6, x and z must each stay
    // under 44 in size.
    const float radius = decks.shuttleSizes[0];
    check(in && between(radius, 1.0f, 6.0f) && between(decks.shuttleSizes[1], 1.0f, 20.0f) &&
              between(decks.shuttleSizes[2], 1.0f, 20.0f) &&
              half > std::max(std::fabs(decks.shuttle.x), std::fabs(decks.shuttle.z)) + radius,
          "shuttle");

    expectKeyword(in, "return");
    in >> decks.returnPlane;
    // Must lie more than 1 below the lowest deck yet still inside the room. With that deck at -47,
    // values from -50 up to but not including -48 pass.
    check(in && decks.returnPlane >= -half && decks.returnPlane < decks.heights[0] - 1.0f, "recovery plane");

    expectKeyword(in, "overview");
    decks.overviewEye = readPlacement(in, world, def.bounds);
    decks.overviewTarget = readPlacement(in, world, def.bounds);
    // Eye and target must be apart, or the view would have no direction.
    check(vectorLength(decks.overviewEye - decks.overviewTarget) > 1.0f, "preview view");
}

// The stock IDs shop i may hold at shelf place a.
bool stockAllowed(int shop, int place, std::int32_t id)
{
    // The ranges do not overlap: shops 0 to 3 take IDs 8 to 15 in fixed order, shops 4 to 7 share
    // IDs 0 to 7 in free order, and shops 8 to 11 take 16 to 31. Shop 9 at place 2 must hold 4 * 9
    // - 16 + 2 = 22. The caller has already refused negative IDs.
    if (shop < 4) {
        return id == 2 * shop + 8 + place;
    }
    if (shop < 8) {
        return id < 8;
    }
    return id == 4 * shop - 16 + place;
}

// From ID 16 on, the quantity repeats in groups of four: 16 and 17 give 1, 18 gives 3, 19 gives 9.
// Lower IDs give 1.
std::int32_t stockQuantity(std::int32_t id)
{
    if (id < 16 || id % 4 <= 1) {
        return 1;
    }
    return id % 4 == 2 ? 3 : 9;
}

constexpr std::array<std::string_view, 8> fixedStockNames = {
    "Survey visor", "Shell armour", "Portal relay", "Item sorter",
    "Stride drive", "Energy pack",  "Shield coil",  "Inventory +1",
};

void readShopOffers(std::istream& in, int shopIndex, ConstructDefinition& def)
{
    MarketShop& shop = def.hall.shops[static_cast<std::size_t>(shopIndex)];
    for (int place = 0; place < shop.offerCount; ++place) {
        expectKeyword(in, "offer");
        std::int32_t id = -1;
        in >> id;
        const std::string name = readQuoted(in);
        std::int32_t price = 0;
        std::int32_t quantity = 0;
        in >> price >> quantity;
        // The range test must come first, because the ID then indexes def.offers. A shop of -1
        // marks an offer nobody has claimed, so a second use of the same ID is refused here.
        check(in && between(id, 0, 31) && def.offers[static_cast<std::size_t>(id)].shop == -1 &&
                  stockAllowed(shopIndex, place, id),
              "stock ID");
        // ID 28 alone must be free of charge. IDs below 8 must carry their name from
        // fixedStockNames, matched letter for letter.
        check(lengthBetween(name, 1, 39) && (id == 28 ? price == 0 : between(price, 1, 999)) &&
                  (id >= 8 || name == fixedStockNames[static_cast<std::size_t>(id)]) && quantity == stockQuantity(id),
              "stock details");

        shop.offerIds[static_cast<std::size_t>(place)] = id;
        ShopOffer& offer = def.offers[static_cast<std::size_t>(id)];
        offer.name = name;
        offer.price = price;
        offer.quantity = quantity;
        offer.shop = shopIndex;
        // Shops on opposite sides of z = 0 are mirrored: the sign flips both the direction of the
        // row and the depth offset.
        const float side = shop.position.z > 0.0f ? 1.0f : -1.0f;
        // Centres the row on the shop, 1.28 apart. Four offers sit at -1.92, -0.64, 0.64 and 1.92,
        // two at -0.64 and 0.64.
        const float along = (static_cast<float>(place) - static_cast<float>(shop.offerCount - 1) / 2.0f) * 1.28f;
        offer.displayPosition = {shop.position.x + side * along, shop.position.y + 1.77f,
                                 shop.position.z + 0.46f * side};
    }
}

void readBigMarket(std::istream& in, World world, ConstructDefinition& def)
{
    MarketHall& hall = def.hall;

    expectKeyword(in, "hall");
    std::int32_t one = 0;
    in >> one >> hall.halfWidth >> hall.halfDepth >> hall.cornerCut >> hall.dimension4;
    check(in && one == 1 && between(hall.halfWidth, 35.0f, 48.0f) && between(hall.halfDepth, 20.0f, 32.0f) &&
              between(hall.cornerCut, 2.0f, 6.0f) && between(hall.dimension4, 7.0f, 9.0f) && def.bounds == 100,
          "hall dimensions");
    hall.present = true;

    for (std::size_t j = 0; j < hall.levels.size(); ++j) {
        MarketLevel& level = hall.levels[j];
        expectKeyword(in, "level");
        in >> level.code >> level.height;
        level.label = readQuoted(in);
        level.colour = readHex(in);
        std::string state;
        in >> state;
        // The second level must be at height 0 and each level at least 6 above the one before, so
        // the first lies at -6 or lower. The first three must be marked open and later ones
        // closed.
        check(in && level.code.size() <= 4 && lengthBetween(level.label, 1, 39) && isColour(level.colour) &&
                  state == (j < 3 ? "open" : "closed") && withinLimit(level.height, 24.0f) &&
                  (j == 0 || level.height >= hall.levels[j - 1].height + 6.0f) && (j != 1 || level.height == 0.0f),
              "trade floor");
        level.open = state == "open";
    }

    for (std::size_t k = 0; k < hall.lifts.size(); ++k) {
        MarketLift& lift = hall.lifts[k];
        expectKeyword(in, "lift");
        lift.position = readPlacement(in, world, def.bounds);
        in >> lift.radius >> lift.size2;
        const Vec3 p = lift.position;
        // Lifts stand on the line z = 0, the first with x between -21 and -15, the next with x
        // between 15 and 21.
        check(in && p.y == 0.0f && p.z == 0.0f && std::fabs(p.x) < 21.0f && (k == 0 ? p.x < -15.0f : p.x > 15.0f) &&
                  between(lift.radius, 2.0f, 3.0f) && between(lift.size2, 1.0f, 5.0f),
              "lift route");
    }

    expectKeyword(in, "stairs");
    for (float& value : hall.stairs) {
        in >> value;
    }
    const auto& st = hall.stairs;
    // The first and third values together must end more than 0.5 inside the half width. For a hall
    // of half width 35, 31 and 2.5 reach 33.5 and pass, while 32.4 and 2.5 reach 34.9 and fail.
    check(in && st[0] > 30.0f && hall.halfWidth - 0.5f > st[0] + st[2] && between(st[1], 6.0f, 8.0f) && st[2] > 2.0f &&
              st[2] < 3.0f,
          "stairs");

    expectKeyword(in, "rotation");
    for (float& value : hall.rotation) {
        in >> value;
    }
    check(in && std::all_of(hall.rotation.begin(), hall.rotation.end(), [](float v) { return withinLimit(v, 1.0f); }),
          "rotation");

    for (int i = 0; i < static_cast<int>(hall.shops.size()); ++i) {
        MarketShop& shop = hall.shops[static_cast<std::size_t>(i)];
        expectKeyword(in, "shop");
        in >> shop.level;
        shop.name = readQuoted(in);
        shop.position = readPlacement(in, world, def.bounds);
        shop.colour = readHex(in);
        in >> shop.offerCount;
        const Vec3 p = shop.position;
        const bool front = i % 4 <= 1;
        // A shop's place in the list fixes its place in the hall. Shop 6 must be on level 6 / 4 =
        // 1, at negative x because 6 is even, at negative z because 6 % 4 is 2, and hold two
        // offers. Its height must equal the level's exactly.
        check(in && shop.level == i / 4 && shop.offerCount == (i < 8 ? 2 : 4) && lengthBetween(shop.name, 1, 20) &&
                  isColour(shop.colour) && p.y == hall.levels[static_cast<std::size_t>(i / 4)].height &&
                  (i % 2 == 1 ? p.x > 16.0f : p.x < -16.0f) && std::fabs(p.x) < 20.0f &&
                  (front ? p.z > 9.0f : p.z < -9.0f) && std::fabs(p.z) < 11.0f,
              "shop or landing");
        // Runs after the shop's own check, because it trusts offerCount for its loop and derives
        // the display positions from the shop position.
        readShopOffers(in, i, def);
    }
}

void readTimberfall(std::istream& in, World world, ConstructDefinition& def)
{
    const float half = static_cast<float>(def.bounds) * 0.5f;

    expectKeyword(in, "harvest");
    // References into def, so the checks below see the values the next two lines read.
    const auto& h = def.harvestInts;
    const auto& f = def.harvestFloats;
    in >> def.harvestInts[0] >> def.harvestInts[1] >> def.harvestInts[2];
    in >> def.harvestFloats[0] >> def.harvestFloats[1] >> def.harvestFloats[2];
    check(in && between(h[0], 1, 10) && h[1] > 0 && h[1] <= h[2] && h[2] <= 32 && between(f[0], 3.0f, 3600.0f) &&
              f[1] > 0.0f && f[1] <= 10.0f && f[2] > 0.0f && f[2] <= 1.0f,
          "harvest rules");

    expectKeyword(in, "leaves");
    unsigned int leafCount = 0;
    in >> leafCount;
    def.leafColours[0] = readHex(in);
    def.leafColours[1] = readHex(in);
    check(in && leafCount <= 256 && isColour(def.leafColours[0]) && isColour(def.leafColours[1]), "leaves");
    def.leafCount = static_cast<std::int32_t>(leafCount);

    expectKeyword(in, "gravity");
    const auto& g = def.gravity;
    in >> def.gravity[0] >> def.gravity[1] >> def.gravity[2];
    check(in && g[0] > 0.0f && g[0] <= 12.0f && g[1] > 0.0f && g[1] <= g[0] && between(g[2], 0.0f, 100.0f),
          "gravity rules");

    // Optional blocks are recognised by their first character.
    in >> std::ws;
    // peek looks without consuming, so expectKeyword still finds the whole word. The white space
    // must be skipped first, or peek would return the line break.
    if (in.peek() == 'c') {
        def.crystals = true;
        // The three placements are read for their range check alone; the definition keeps just the
        // flag.
        for (int n = 0; n < 3; ++n) {
            expectKeyword(in, "crystal");
            readPlacement(in, world, def.bounds);
        }
    }

    expectKeyword(in, "trees");
    unsigned int treeCount = 0;
    in >> treeCount;
    check(in && treeCount >= 1 && treeCount <= 256, "grove size");
    for (unsigned int n = 0; n < treeCount; ++n) {
        expectKeyword(in, "tree");
        const Vec3 p = readPlacement(in, world, def.bounds);
        TreeSpot tree{p.x, p.y, p.z, 0.0f};
        in >> tree.variation;
        // Keeps trees on the ground and more than 2 away from the spawn point.
        check(in && between(tree.variation, 0.0f, 1.0f) && p.y == 0.0f && vectorLength(p - def.spawn) > 2.0f,
              "tree placement");
        def.trees.push_back(tree);
    }

    in >> std::ws;
    // The end of the text also lands here, so a grove without ore is complete. Other leftover text
    // is not lost: parseDefinition refuses it afterwards.
    if (in.peek() != 'o') {
        return;
    }
    expectKeyword(in, "ore");
    unsigned int oreCount = 0;
    in >> oreCount;
    check(in && oreCount >= 1 && oreCount <= 64, "ore count");
    for (unsigned int n = 0; n < oreCount; ++n) {
        expectKeyword(in, "deposit");
        const Vec3 p = readPlacement(in, world, def.bounds);
        TreeSpot deposit{p.x, p.y, p.z, 0.0f};
        in >> deposit.variation;
        // Deposits may reach only 49 along x and z, one less than the 50 that readPlacement
        // allows.
        check(in && between(deposit.variation, 0.0f, 1.0f) && p.y == 0.0f && withinLimit(p.x, half - 1.0f) &&
                  withinLimit(p.z, half - 1.0f) && vectorLength(p - def.spawn) > 2.0f,
              "ore placement");
        check(std::all_of(def.trees.begin(), def.trees.end(),
                          [&](const TreeSpot& tree) { return vectorLength(p - spotPosition(tree)) > 1.5f; }),
              "ore intersects tree");
        // Compares with the deposits accepted so far. As each new one is tested before it is
        // added, every pair is checked once.
        check(std::all_of(def.deposits.begin(), def.deposits.end(),
                          [&](const TreeSpot& other) { return vectorLength(p - spotPosition(other)) > 1.8f; }),
              "overlapping ore");
        def.deposits.push_back(deposit);
    }
}

void readOrbitPier(std::istream& in, World world, ConstructDefinition& def)
{
    check(def.bounds == 100 && def.sites.size() == 4 && def.sky == 22, "park layout");
    OrbitLayout& orbit = def.orbit;

    expectKeyword(in, "wheel");
    // Stored in the turned coordinates that readRideLocation returns. Turning leaves y alone, so a
    // radius of 7 needs a height above 9.
    orbit.wheel = readRideLocation(in, world, def.bounds);
    in >> orbit.wheelRadius;
    check(in && between(orbit.wheelRadius, 7.0f, 14.0f) && orbit.wheel.y > orbit.wheelRadius + 2.0f,
          "wheel dimensions");

    expectKeyword(in, "tower");
    orbit.tower = readRideLocation(in, world, def.bounds);
    expectKeyword(in, "swings");
    orbit.swings = readRideLocation(in, world, def.bounds);
    check(orbit.tower.y == 0.0f && orbit.swings.y == 0.0f && horizontalDistance(def.spawn, Vec3{}) > 33.0f,
          "pier floor");
}

void readCrownFoundry(std::istream& in, World world, ConstructDefinition& def)
{
    check(def.bounds == 100 && def.places > 0 && def.sites.size() == 7 && def.sky == 27, "foundry shell");
    FoundryRules& foundry = def.foundry;
    for (std::size_t n = 0; n < foundry.sitePositions.size(); ++n) {
        // Skips the first site and shifts the rest down by one. The check for seven sites above
        // keeps n + 1 inside the list.
        foundry.sitePositions[n] = def.sites[n + 1].position;
    }

    expectKeyword(in, "combat");
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    in >> a >> b >> c >> foundry.combatRange >> foundry.combatSecond;
    // The first three numbers have one accepted value each. The last two of them, -20 and 80,
    // equal the height limits that readPlacement applies to this World.
    check(in && a == 1 && b == -20 && c == 80 && between(foundry.combatRange, 12.0f, 22.0f) &&
              between(foundry.combatSecond, 0.0f, 2.0f),
          "combat envelope");

    expectKeyword(in, "axe");
    auto& axe = foundry.axeValues;
    in >> foundry.axeReach >> axe[0] >> axe[1] >> axe[2];
    // The axe values must satisfy axe[1] <= axe[0] <= axe[2], so 30 10 40 passes and 10 30 40 does
    // not.
    check(in && foundry.axeReach > 1.0f && foundry.axeReach <= 4.0f && axe[1] > 0 && axe[1] <= axe[0] &&
              axe[0] <= axe[2] && axe[2] <= 100,
          "combat tool");

    static constexpr std::array<std::string_view, 3> typeNames = {"S", "R", "W"};
    // The order S, R, W is fixed, and the index found here is the number that each post's type
    // refers to.
    for (std::size_t j = 0; j < foundry.types.size(); ++j) {
        EnemyType& type = foundry.types[j];
        expectKeyword(in, "type");
        std::string word;
        in >> word >> type.health >> type.second >> type.speed >> type.radius >> type.height;
        check(in && word == typeNames[j] && between(type.health, 1, 9999) && between(type.second, 0, 10) &&
                  type.speed > 0.0f && type.speed <= 8.0f && type.radius >= 0.25f && type.radius < 3.0f &&
                  type.height >= 1.0f && type.height < 10.0f,
              "enemy type");
    }

    static constexpr std::array<std::string_view, 8> attackNames = {
        "", "volley", "elbow", "rush", "slam", "sweep", "lance", "pulse",
    };
    // Starts at 1: slot 0 has no name, is not read from the text and keeps its default values.
    for (std::size_t k = 1; k < foundry.attacks.size(); ++k) {
        EnemyAttack& attack = foundry.attacks[k];
        expectKeyword(in, "attack");
        std::string word;
        in >> word >> attack.damage >> attack.t1 >> attack.reach >> attack.t2;
        check(in && word == attackNames[k] && between(attack.damage, 1, 100) && between(attack.t1, 0.2f, 4.0f) &&
                  attack.reach > 0.0f && attack.reach <= 24.0f && between(attack.t2, 0.2f, 5.0f),
              "attack timing");
    }

    static constexpr std::array<std::string_view, 8> postNames = {"S1", "R1", "S2", "R2", "R3", "S3", "S4", "W1"};
    for (std::size_t k = 0; k < foundry.posts.size(); ++k) {
        FoundryPost& post = foundry.posts[k];
        expectKeyword(in, "post");
        std::string word;
        in >> word;
        post.position = readPlacement(in, world, def.bounds);
        float degrees = 0.0f;
        in >> degrees;
        // The floor follows from the post's index: the first three stand at 0, the next two at 24
        // and the rest at 56.
        const float floorHeight = k < 3 ? 0.0f : (k < 5 ? 24.0f : 56.0f);
        check(in && word == postNames[k] && withinLimit(degrees, 360.0f) && post.position.y == floorHeight, "post");
        // Turns the first letter into an index of foundry.types: S is 0, R is 1, W is 2. The check
        // above has made sure that the word is not empty.
        post.type = word[0] == 'W' ? 2 : (word[0] == 'S' ? 0 : 1);
        // Degrees to radians: 90 becomes about 1.5708.
        post.yaw = degrees * 0.017453292f;
    }
}

void readStarberryWorks(std::istream& in, ConstructDefinition& def)
{
    expectKeyword(in, "batch");
    std::int32_t one = 0;
    in >> one >> def.batch.recipe >> def.batch.extra;
    for (float& cycle : def.batch.cycles) {
        in >> cycle;
    }
    // The site count, bounds and sky come from the head, but this World's own requirements on them
    // are tested here, once its first line is read.
    check(in && one == 1 && between(def.batch.recipe, 1, 6) && between(def.batch.extra, 0, 3) &&
              def.sites.size() == 9 && def.bounds == 100 && def.sky == 29,
          "factory recipe");
    for (float cycle : def.batch.cycles) {
        check(between(cycle, 1.0f, 10.0f), "cycle length");
    }
}

void readBounceback(std::istream& in, ConstructDefinition& def)
{
    CareRules& care = def.care;

    expectKeyword(in, "care");
    std::int32_t one = 0;
    in >> one;
    // The spawn is compared with a tolerance of 0.01 instead of exactly, around the fixed point
    // (0, 0, -38).
    check(in && one == 1 && def.bounds == 100 && def.sky == 28 && def.fare == 0 && def.sites.size() == 10 &&
              vectorLength(def.spawn - Vec3{0.0f, 0.0f, -38.0f}) <= 0.01f,
          "hospital layout");

    expectKeyword(in, "thresholds");
    in >> care.high >> care.low;
    check(in && care.low > 0 && care.low < care.high && care.high < 100, "care thresholds");

    expectKeyword(in, "seconds");
    for (float& duration : care.durations) {
        in >> duration;
        check(in && between(duration, 0.25f, 45.0f), "care duration");
    }

    expectKeyword(in, "pod");
    in >> care.podTime >> care.podPrices[0] >> care.podPrices[1] >> care.podPrices[2];
    // The pod has to be faster than each of durations 3, 4 and 5. With 8, 6 and 10 seconds there,
    // podTime must be at least 0.25 and under 6.
    const float shortest = std::min({care.durations[3], care.durations[4], care.durations[5]});
    check(in && care.podTime >= 0.25f && shortest > care.podTime && care.podPrices[0] == 1 && care.podPrices[1] == 2 &&
              care.podPrices[2] == 3,
          "rapid care pricing");
}

} // namespace

// The limit itself is allowed. Infinities and NaN are refused.
bool withinLimit(float value, float limit) { return std::isfinite(value) && std::fabs(value) <= limit; }

bool pointWithin(Vec3 point, float limit)
{
    return withinLimit(point.x, limit) && withinLimit(point.y, limit) && withinLimit(point.z, limit);
}

// Takes one word and names the keyword that was due when another is found, so a missing or
// misplaced line shows up by name.
void expectKeyword(std::istream& in, const char* keyword)
{
    std::string word;
    in >> word;
    check(in && word == keyword, std::string("expected ") + keyword);
}

Vec3 readPlacement(std::istream& in, World world, std::int32_t bounds)
{
    Vec3 p;
    in >> p.x >> p.y >> p.z;
    bool inside = false;
    // CrownFoundry is taller than a cube around the centre: heights run from -20 to 80, and the
    // bounds argument is not used for it.
    if (world == World::CrownFoundry) {
        inside =
            withinLimit(p.x, 50.0f) && withinLimit(p.z, 50.0f) && std::isfinite(p.y) && p.y >= -20.0f && p.y <= 80.0f;
    } else {
        inside = pointWithin(p, static_cast<float>(bounds) * 0.5f);
    }
    check(in && inside, "placement outside room");
    return p;
}

Vec3 readRideLocation(std::istream& in, World world, std::int32_t bounds)
{
    const Vec3 p = readPlacement(in, world, bounds);
    // Turns the point by 45 degrees about the vertical axis: (10, 5, 0) becomes about (7.07, 5,
    // -7.07). The limit of 47 applies after the turn, so (40, 0, 40) is inside the room but fails,
    // since its x becomes 56.57.
    const Vec3 turned{0.70710677f * (p.x + p.z), p.y, 0.70710677f * (p.z - p.x)};
    check(pointWithin(turned, 47.0f), "ride location");
    return turned;
}

ConstructDefinition parseDefinition(const std::string& text, World world)
{
    // Comes first because the World selects entries in the name and id tables.
    check(isBuiltInWorld(world), "unknown destination");
    std::istringstream in(text);
    // Fixes the number format to a decimal point, whatever global locale the program has set.
    in.imbue(std::locale::classic());

    ConstructDefinition def;
    readCommonHead(in, world, def);
    switch (world) {
    case World::Schematic:
        // Decks are read only when the head listed no sites. With sites present, a "decks" line is
        // refused as leftover text below.
        if (def.sites.empty()) {
            readSchematicDecks(in, world, def);
        }
        break;
    case World::BigMarket: readBigMarket(in, world, def); break;
    case World::Timberfall: readTimberfall(in, world, def); break;
    case World::OrbitPier: readOrbitPier(in, world, def); break;
    case World::CrownFoundry: readCrownFoundry(in, world, def); break;
    case World::StarberryWorks: readStarberryWorks(in, def); break;
    case World::Bounceback: readBounceback(in, def); break;
    }

    in >> std::ws;
    // Only white space may follow the last field, so an extra or repeated line fails instead of
    // being ignored.
    check(in.peek() == std::char_traits<char>::eof(), "unexpected definition field");
    return def;
}

} // namespace talq
