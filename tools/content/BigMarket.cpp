// Big Market: an octagonal hall on four levels (B1 vehicles, G items, 01 weapons, 02 closed),
// twelve shops at the lifts, two glass lifts, the split stairs at both ends and the water court
// at the centre. The volume boxes are the only walls: the floor never drops.
#include "tools/content/WorldKit.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

// The diagonal walls follow |x| + |z| = 36 + 22 - 5 = 53, which puts the corners at (31, 22) and
// (36, 17). The wall corners, the floor mask and the hall line of the definition repeat these
// numbers as literals.
constexpr double halfWidth = 36, halfDepth = 22, cornerCut = 5;
// Shop i uses entry i / 4, so the order from the lowest floor to the highest must stay; the last
// entry carries no shops.
constexpr double levelHeights[4] = {-9, 0, 7, 14};
// stairX is the line between the two lanes at each end. The inner lane covers |x| from 29.65 to
// 32.2, the outer one from 32.2 to 34.75, and both run from z = 7.4 to z = -7.4.
constexpr double stairX = 32.2, stairHalf = 7.4, stairWidth = 2.55;
constexpr double liftX = 18.4;
const Vec3 spawnPoint = {3.8f, 0, -17};

// The ID decides more than identity: quantity takes the pack size from it, offerModel the shape,
// and the model entry its name.
struct OfferLine {
    int id;
    const char* name;
    int price;
};

struct ShopLine {
    const char* name;
    std::uint32_t colour;
    std::vector<OfferLine> offers;
};

// Shop i stands at lift i % 2, facing (i / 2) % 2, on level i / 4.
const std::vector<ShopLine>& shopLines()
{
    // The order is data. A shop's index fixes its lift, side and level in shopPosition and its
    // expected stock IDs in marketDefinition, so moving a row moves the shop and can fail the
    // checks.
    static const std::vector<ShopLine> shops = {
        {"Slipstream", 0x058e9a, {{8, "Glide hoverbike", 14}, {9, "Sprint hoverbike", 18}}},
        {"Trailhead", 0x6f8e2a, {{10, "Trail rover", 16}, {11, "Cargo rover", 20}}},
        {"Coachworks", 0xb8862b, {{12, "Brass wheel set", 8}, {13, "Pearl finish", 6}}},
        {"Grand Touring", 0x7a4fc0, {{14, "Pearl coupe", 30}, {15, "Night coupe", 34}}},
        {"Wayfinder", 0x2f9fd8, {{1, "Shell armour", 6}, {2, "Portal relay", 5}}},
        {"Dynamo", 0xe0a020, {{4, "Stride drive", 5}, {5, "Energy pack", 6}}},
        {"Outfitter", 0x3fae6a, {{0, "Survey visor", 4}, {6, "Shield coil", 6}}},
        {"Packhouse", 0xc0603a, {{3, "Item sorter", 3}, {7, "Inventory +1", 4}}},
        {"Sidearms",
         0x2a6fd0,
         {{16, "Pulse pistol", 12}, {17, "Pulse repeater", 20}, {18, "Pulse cells x3", 2}, {19, "Pulse cells x9", 5}}},
        {"Longarms",
         0x1f9f8f,
         {{20, "Arc carbine", 16}, {21, "Arc rifle", 24}, {22, "Arc cells x3", 3}, {23, "Arc cells x9", 7}}},
        {"Blade Hall",
         0xb03a5a,
         {{24, "Edge sabre", 14}, {25, "Edge axe", 18}, {26, "Edge cells x3", 3}, {27, "Edge cells x9", 7}}},
        {"Quartermaster",
         0x9e1833,
         {{28, "Starter tools", 0}, {29, "Scattergun", 10}, {30, "Scatter cells x3", 2}, {31, "Scatter cells x9", 5}}},
    };
    return shops;
}

// Shop 6, for example, is even, so x = -18.4; 6 % 4 is 2, so z = -9.8; and 6 / 4 is 1, so it
// stands on the floor at height 0. Other code reads the shop's facing from the sign of z.
Vec3 shopPosition(int i)
{
    double x = (i % 2 == 0) ? -liftX : liftX;
    double z = (i % 4 < 2) ? 9.8 : -9.8;
    return vec(x, levelHeights[i / 4], z);
}

// From 16 on the IDs run in groups of four: two weapons, a pack of 3 and a pack of 9. So 17 gives
// 1, 18 gives 3 and 31 gives 9.
int quantity(int id)
{
    if (id < 16 || id % 4 == 0 || id % 4 == 1)
        return 1;
    return id % 4 == 2 ? 3 : 9;
}

// ---- volume boxes and the hall's free test ------------------------------------------------

std::vector<VolumeBoxRecord> hallVolumes()
{
    std::vector<VolumeBoxRecord> boxes;
    // The last three arguments are half sizes, so a box reaches that far to both sides of its
    // centre.
    auto add = [&](double cx, double cy, double cz, double hx, double hy, double hz) {
        boxes.push_back({{quantise(cx), quantise(cy), quantise(cz)}, {quantise(hx), quantise(hy), quantise(hz)}});
    };
    add(0, 0, 0, 7.2, 1.5, 7.2);  // water court basin on G
    add(0, -9, 0, 5.5, 1.5, 5.5); // turntable pit on B1
    // This box spans x from -13 to 13 and z from -8.5 to 10.5. The railings stand on its edges and
    // the floor mask of this level uses the same limits, so the three have to change together.
    add(0, 7, 1, 13, 1.6, 9.5);   // the void of 01 over the water court
    for (int i = 0; i < 12; ++i) {
        Vec3 p = shopPosition(i);
        // s mirrors the alcove, so the counter and side walls always lie farther from the hall's
        // centre line than the shop position itself.
        double s = p.z > 0 ? 1.0 : -1.0;
        add(p.x, p.y, s * 11.0, 2.9, 1.5, 0.7);       // counter
        add(p.x - 3.2, p.y, s * 13.0, 0.2, 1.5, 2.5); // side walls of the alcove
        add(p.x + 3.2, p.y, s * 13.0, 0.2, 1.5, 2.5);
    }
    return boxes;
}

// Tests a circle of radius r around a foot point: first against the octagon, then in plan against
// the boxes at that height. Touching a wall or a box still counts as free.
bool marketSpotFree(const std::vector<VolumeBoxRecord>& boxes, Vec3 p, double r)
{
    // Staying r away from a diagonal wall lowers the limit on |x| + |z| by r times the square root
    // of 2, rounded up here to 1.415. For r = 0.32 the limit falls from 53 to 52.5472.
    if (std::fabs(p.x) > halfWidth - r || std::fabs(p.z) > halfDepth - r ||
        std::fabs(p.x) + std::fabs(p.z) > halfWidth + halfDepth - cornerCut - 1.415 * r)
        return false;
    for (const VolumeBoxRecord& b : boxes) {
        // Only the height of the foot point counts, not a body height. The floors lie at least 7 m
        // apart and the boxes reach at most 1.6 m up or down, so a box blocks its own floor and no
        // other.
        if (std::fabs(p.y - b.centre[1]) > b.half[1])
            continue;
        double dx = std::fabs(p.x - b.centre[0]), dz = std::fabs(p.z - b.centre[2]);
        if (dx > b.half[0] + r || dz > b.half[2] + r)
            continue;
        // The distance to the nearest point of the box, zero on an axis where the centre lies
        // within it. This lets the circle pass round a corner that the quicker test above would
        // still count as a hit.
        double ex = std::max(dx - b.half[0], 0.0), ez = std::max(dz - b.half[2], 0.0);
        if (r * r > ex * ex + ez * ez)
            return false;
    }
    return true;
}

// The height of the sloping lanes at a point: 0 at z = 7.4, full height at z = -7.4, and half of
// it at z = 0, which is -4.5 on the inner lane. The clamp holds the floor heights beyond both
// ends.
double rampHeight(double x, double z)
{
    double h = std::fabs(x) < stairX ? levelHeights[0] : levelHeights[2];
    return h * std::clamp((stairHalf - z) / (2 * stairHalf), 0.0, 1.0);
}

// Walks the places and routes a visitor needs through the same boxes that are later written out,
// so a change to the layout that closes one of them stops the build of this world.
void checkMarket(const std::vector<VolumeBoxRecord>& boxes)
{
    contentCheck(!boxes.empty() && boxes.size() <= 512, "hall collision count");
    for (const VolumeBoxRecord& b : boxes)
        for (int k = 0; k < 3; ++k)
            contentCheck(std::fabs(b.centre[k]) <= 64 && b.half[k] > 0 && b.half[k] <= 32, "volume dimensions");
    // Every spot is tested with the same radius of 0.32, and the message carries the point, so a
    // failed check tells where the hall is blocked.
    auto free = [&](Vec3 p, const std::string& what) {
        contentCheck(marketSpotFree(boxes, p, 0.32), what + " at " + defPoint(p));
    };
    free(spawnPoint, "blocked entry");
    for (int i = 0; i < 12; ++i) {
        Vec3 p = shopPosition(i);
        // The pad lies 1.15 m from the shop position towards the hall's centre line: z = 9.8
        // becomes 8.65, well short of the counter box that begins at 10.3.
        free(vec(p.x, p.y, p.z > 0 ? p.z - 1.15 : p.z + 1.15), "blocked pad");
    }
    for (double lx : {-liftX, liftX})
        for (int level = 0; level < 3; ++level) {
            double h = levelHeights[level];
            // This is the octagon test of marketSpotFree written out for z = 0; 0.4528 is 1.415 *
            // 0.32.
            contentCheck(std::fabs(lx) <= halfWidth - 0.32 &&
                             std::fabs(lx) <= halfWidth + halfDepth - cornerCut - 0.4528,
                         "lift inside the hall");
            for (const VolumeBoxRecord& b : boxes) {
                if (std::fabs(h - b.centre[1]) > b.half[1])
                    continue;
                double dx = std::fabs(lx - b.centre[0]), dz = std::fabs(0 - b.centre[2]);
                if (dx > b.half[0] + 0.32 || dz > b.half[2] + 0.32)
                    continue;
                double ex = std::max(dx - b.half[0], 0.0), ez = std::max(dz - b.half[2], 0.0);
                // 0.1024 is 0.32 squared, so the comparison needs no square root.
                contentCheck(ex * ex + ez * ez >= 0.1024, "blocked lift");
            }
            // lanes from the cars to the shop pads, and the inspect spots in front of the shelves
            for (double z = -9; z <= 9; z += 0.25)
                free(vec(lx, h, z), "lift lane");
        }
    for (int i = 0; i < 12; ++i) {
        const ShopLine& shop = shopLines()[static_cast<std::size_t>(i)];
        Vec3 p = shopPosition(i);
        double s = p.z > 0 ? 1.0 : -1.0;
        int count = static_cast<int>(shop.offers.size());
        for (int a = 0; a < count; ++a) {
            // Offers stand 1.28 m apart and centred on the shop: two lie at -0.64 and 0.64, four
            // at -1.92, -0.64, 0.64 and 1.92. Multiplying by s turns the row with the shop, so the
            // order seen from the front is the same on both sides.
            double g = (a - (count - 1) / 2.0) * 1.28;
            free(vec(p.x + s * g, p.y, s * 8.008), "inspect spot");
        }
    }
    // the walk from the spawn into lift 1
    const Vec3 route[] = {spawnPoint, vec(3.8, 0, -8.4), vec(9.3, 0, -8.4), vec(9.3, 0, -0.3), vec(18.1, 0, -0.3)};
    // Both ends of each leg are tested, with 40 steps between them. The longest leg is 8.8 m, so
    // the samples lie at most 0.22 m apart, closer than the walker's radius.
    for (std::size_t i = 1; i < std::size(route); ++i)
        for (int k = 0; k <= 40; ++k)
            free(route[i - 1] + (route[i] - route[i - 1]) * static_cast<float>(k / 40.0), "walk to the lift");
    // stair lanes at the walker's changing height
    for (double sx : {-1.0, 1.0})
        for (double lane : {30.9, 33.5})
            for (double z = -9.5; z <= 8.5; z += 0.25)
                free(vec(sx * lane, rampHeight(sx * lane, z), z), "stair lane");
    // portal ground on B1 and 01, ballot readers on 01
    for (double y : {-9.0, 7.0})
        for (double x = 2; x <= 6; x += 0.5)
            for (double z = -18; z <= -10.5; z += 0.5)
                free(vec(x, y, z), "portal ground");
    // The three readers stand at x = -2.55, 0 and 2.55.
    for (int n = 1; n <= 3; ++n)
        free(vec((n - 2) * 2.55, 7, 14.48), "ballot reader");
    // prices: the sums the purchase runs rely on
    int modules = 0, rest = 0;
    // IDs below 8 count as modules and the others as the rest. The table now adds up to 39 and
    // 294, so the modules have only 1 to spare before the check fails.
    for (const ShopLine& shop : shopLines())
        for (const OfferLine& o : shop.offers)
            (o.id < 8 ? modules : rest) += o.price;
    contentCheck(modules <= 40 && rest <= 496, "offer price sums");
}

// ---- the definition -----------------------------------------------------------------------

std::string marketDefinition()
{
    DefinitionHead head;
    head.id = 4;
    head.slug = "big-market";
    head.title = "Big Market";
    head.category = "Shopping";
    head.hint = "Ride the glass lifts to the shops. Vehicles below, items on the ground floor, weapons above.";
    head.boundsLabel = "Hall";
    head.spawn = spawnPoint;
    head.sky = 9;
    head.skyColours[0] = 0x0b1030;
    head.skyColours[1] = 0x3a3f7a;
    head.skyColours[2] = 0x2a2448;
    head.skyColours[3] = 0xffd79a;
    head.skyDensity = 0.008;
    double sun[3] = {-0.61, 0.79, -0.42};
    // The direction is scaled to length 1 before it goes into the surface values; its raw length
    // is about 1.083, so -0.61 becomes about -0.563.
    double len = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    for (int k = 0; k < 3; ++k)
        head.surface[k] = quantiseDecimal(sun[k] / len);
    head.surface[3] = 0.3;
    head.surface[4] = 0.5;
    head.surface[5] = 0.25;
    head.motesCount = 90;
    head.motesColour = 0xffd27a;
    // The head is checked once all its fields are set and before any of it is turned into text.
    checkDefinitionHead(head);

    std::string text = definitionHeadText(head);
    // The numbers in these lines are plain text that repeats halfWidth, halfDepth, cornerCut,
    // levelHeights, liftX and the stair constants. Changing a constant does not change them, so
    // both places have to be edited.
    text += "hall 1 36 22 5 8\n";
    text += "level B1 -9 \"Vehicles\" 36ddd9 open\n";
    text += "level G 0 \"Items\" ffc265 open\n";
    text += "level 01 7 \"High Market\" ff826c open\n";
    text += "level 02 14 \"Under construction\" ffb533 closed\n";
    text += "lift -18.4 0 0 2.45 1.56\n";
    text += "lift 18.4 0 0 2.45 1.56\n";
    text += "stairs 32.2 7.4 2.55\n";
    text += "rotation 0.16 0.28 -0.22\n";
    for (int i = 0; i < 12; ++i) {
        const ShopLine& shop = shopLines()[static_cast<std::size_t>(i)];
        contentCheck(std::string(shop.name).size() <= 20, "shop name");
        // The shop line ends with its number of offers, and exactly that many offer lines follow
        // it.
        text += "shop " + std::to_string(i / 4) + " " + defQuoted(shop.name) + " " + defPoint(shopPosition(i)) + " " +
                defHex(shop.colour) + " " + std::to_string(shop.offers.size()) + "\n";
        contentCheck(shop.offers.size() == (i < 8 ? 2u : 4u), "offer count of a shop");
        for (std::size_t a = 0; a < shop.offers.size(); ++a) {
            const OfferLine& o = shop.offers[a];
            // Shops 0 to 3 hold two IDs each from 8 on and shops 8 to 11 four each from 16 on:
            // shop 2 must list 12 and 13, shop 9 must list 20 to 23, in that order. Shops 4 to 7
            // give -1, which asks only for an ID below 8.
            int expected = i < 4 ? 2 * i + 8 + static_cast<int>(a) : i < 8 ? -1 : 4 * i - 16 + static_cast<int>(a);
            contentCheck(expected < 0 ? o.id < 8 : o.id == expected, "stock ID of " + std::string(o.name));
            // ID 28 is the one free offer and must cost exactly 0; a price of 0 on another offer
            // is refused.
            contentCheck(o.id == 28 ? o.price == 0 : (o.price >= 1 && o.price <= 999), "offer price");
            text += "offer " + std::to_string(o.id) + " " + defQuoted(o.name) + " " + std::to_string(o.price) + " " +
                    std::to_string(quantity(o.id)) + "\n";
        }
    }
    return text;
}

// ---- models -------------------------------------------------------------------------------

void addWheel(ElementList& m, Vec3 centre, double radius, double width, std::uint32_t colour)
{
    m.tube(centre - vec(width / 2, 0, 0), centre + vec(width / 2, 0, 0), radius, radius, 16, {colour, 7});
    // The hub sticks out 1 cm beyond the tyre on each side, so their end faces do not lie in the
    // same plane.
    m.tube(centre - vec(width / 2 + 0.01, 0, 0), centre + vec(width / 2 + 0.01, 0, 0), radius * 0.5, radius * 0.5, 10,
           {0xd8c080, 7});
}

// The branches split the IDs: 0 to 7, then 8 and 9, then the four vehicles 10, 11, 14 and 15, then
// 12 and 13 on their own. What is left is read as 16 to 31, and the arithmetic there relies on it.
ElementList offerModel(int id, std::uint32_t accent)
{
    ElementList m;
    Paint body{accent, 7};
    Paint dark{0x262a33, 0};
    // The OR sets one bit in each colour channel, so every channel is at least 32 and the glow
    // shows even where the accent has almost none of that colour.
    Paint glow{shadeColour(accent, 1.3) | 0x202020, 4};
    if (id < 8) {
        // modules: a small device on a plinth
        m.tube(vec(0, 0, 0), vec(0, 0.12, 0), 0.45, 0.42, 20, dark);
        // The middle size value grows from 0.36 for ID 0 to 0.57 for ID 7. IDs four apart get the
        // same number of spindles below, so this is what tells 2 from 6.
        m.blob(vec(0, 0.55, 0), vec(0.38, 0.36 + 0.03 * id, 0.3), 16, 10, 0.04, body);
        m.panel(vec(0, 0.6, 0.31), vec(0.2, 0, 0), vec(0, 0.2, 0), 1.0, glow);
        m.tube(vec(-0.3, 0.3, 0), vec(0.3, 0.3, 0), 0.06, 0.06, 10, {0xd8c080, 7});
        // One to four spindles: ID 0 gets one, ID 6 gets three.
        for (int k = 0; k <= id % 4; ++k)
            m.spindle(vec(-0.2 + 0.13 * k, 1.0, 0), 0.07, glow);
    } else if (id == 8 || id == 9) {
        // hoverbikes
        m.blob(vec(0, 0.75, 0), vec(0.32, 0.28, 1.05), 16, 10, 0.02, body);
        m.blob(vec(0, 0.95, -0.25), vec(0.24, 0.16, 0.45), 12, 8, 0, dark);
        m.tube(vec(0, 0.55, 0.9), vec(0, 0.55, 1.2), 0.22, 0.1, 14, glow);
        m.tube(vec(0, 0.55, -1.1), vec(0, 0.55, -0.8), 0.12, 0.26, 14, glow);
        m.bar(vec(-0.45, 0.4, 0.6), vec(0.45, 0.4, 0.6), 0.12, 0.06, dark);
        m.bar(vec(-0.45, 0.4, -0.6), vec(0.45, 0.4, -0.6), 0.12, 0.06, dark);
        m.bar(vec(-0.35, 1.05, 0.55), vec(0.35, 1.05, 0.55), 0.05, 0.05, {0xd8c080, 7});
    } else if (id == 10 || id == 11 || id == 14 || id == 15) {
        bool coupe = id >= 14;
        double length = coupe ? 1.1 : 0.9;
        if (coupe) {
            m.blob(vec(0, 0.55, 0), vec(0.62, 0.3, length), 16, 10, 0.0, body);
            m.blob(vec(0, 0.82, -0.1), vec(0.45, 0.24, 0.5), 14, 8, 0.0, {0x1a2a40, 7});
        } else {
            m.block(vec(-0.6, 0.35, -length), vec(0.6, 0.9, length), body);
            m.block(vec(-0.5, 0.9, -0.4), vec(0.5, 1.3, 0.45), {0x1a2a40, 7});
            // Only the cargo rover gets the load box behind the cabin.
            if (id == 11)
                m.block(vec(-0.55, 0.9, -length + 0.05), vec(0.55, 1.15, -0.45), dark);
        }
        for (double x : {-0.62, 0.62})
            for (double z : {-length * 0.65, length * 0.65})
                addWheel(m, vec(x, 0.32, z), 0.3, 0.22, 0x1c1c22);
        m.block(vec(-0.4, 0.5, length - 0.02), vec(0.4, 0.62, length + 0.02), glow);
    } else if (id == 12) {
        // The wheels are 0.2 wide and 0.3 apart, which leaves a gap of 0.1 between neighbours on
        // the rod.
        for (int k = 0; k < 4; ++k)
            addWheel(m, vec(-0.45 + 0.3 * k, 0.4, 0), 0.38, 0.2, 0x8a6a2a);
        m.tube(vec(-0.7, 0, 0), vec(0.7, 0, 0), 0.05, 0.05, 8, dark);
    } else if (id == 13) {
        m.tube(vec(0, 0, 0), vec(0, 0.7, 0), 0.32, 0.32, 24, {0xf4f0ff, 7});
        m.blob(vec(0, 0.9, 0), vec(0.28, 0.2, 0.28), 16, 8, 0.1, {0xe8e4ff, 4});
        m.arc(vec(0, 0.72, 0), vec(1, 0, 0), vec(0, 1, 0), 0.34, 0.04, 16, contentPi, 0, dark);
    } else {
        // ID 25 gives 9 after the subtraction, so kind is 1 and cls is 2: the second weapon of the
        // third weapon shop. Kinds 2 and 3 are the cell packs.
        int kind = (id - 16) % 4;
        int cls = (id - 16) / 4;
        // ID 28 also has kind 0, so this case must come before the weapon branch or it would be
        // drawn as a gun.
        if (id == 28) {
            // starter tools: an axe and a pickaxe crossed
            m.bar(vec(-0.4, 0.1, 0), vec(0.4, 1.1, 0), 0.06, 0.06, {0x8a5a32, 0});
            m.block(vec(0.2, 0.85, -0.05), vec(0.55, 1.15, 0.05), {0xb8c0c8, 7});
            m.bar(vec(0.4, 0.1, 0.1), vec(-0.4, 1.1, 0.1), 0.06, 0.06, {0x8a5a32, 0});
            m.bar(vec(-0.7, 1.05, 0.1), vec(-0.1, 1.15, 0.1), 0.08, 0.05, {0xb8c0c8, 7});
        } else if (kind < 2) {
            // a weapon lying on a stand, longer for the bigger class
            double length = 0.45 + 0.18 * cls + 0.16 * kind;
            // Class 2 stands upright as a blade with a cross-guard; its length is 0.81 for ID 24
            // and 0.97 for ID 25. The other classes use length to both sides of the middle, so
            // their barrel is twice as long.
            if (cls == 2) {
                m.bar(vec(0, 0.2, -0.1), vec(0, 0.2 + 1.2 * length, -0.1), 0.07, 0.025, {0xd0d8e0, 7});
                m.bar(vec(-0.18, 0.2, -0.1), vec(0.18, 0.2, -0.1), 0.05, 0.05, {0xd8c080, 7});
                m.bar(vec(0, 0, -0.1), vec(0, 0.2, -0.1), 0.05, 0.05, dark);
                if (kind == 1)
                    m.block(vec(0, 0.2 + length, -0.12), vec(0.3, 0.2 + 1.2 * length, -0.08), {0xd0d8e0, 7});
            } else {
                m.tube(vec(0, 0.55, -length), vec(0, 0.55, length), 0.09, 0.07, 12, body);
                m.block(vec(-0.07, 0.2, -0.25), vec(0.07, 0.5, -0.1), dark);
                m.tube(vec(0, 0.55, length), vec(0, 0.55, length + 0.12), 0.05, 0.04, 10, glow);
                // Only ID 29 reaches this line with class 3, and it gets a second, shorter barrel
                // above the first.
                if (cls == 3)
                    m.tube(vec(0, 0.7, -0.2), vec(0, 0.7, length * 0.8), 0.05, 0.05, 10, body);
            }
            m.block(vec(-0.3, 0, -0.35), vec(0.3, 0.06, 0.35), dark);
        } else {
            // cell packs of 3 or 9
            int cells = kind == 2 ? 3 : 9;
            for (int c = 0; c < cells; ++c) {
                double x = (c % 3 - 1) * 0.22;
                // Whole-number division gives the row. Nine cells fill rows 0 to 2 and move back
                // by one row so the block is centred; three cells fill row 0 alone and stay at z =
                // 0.
                double z = (c / 3 - (cells == 9 ? 1 : 0)) * 0.22;
                m.tube(vec(x, 0, z), vec(x, 0.5, z), 0.09, 0.09, 12, body);
                m.tube(vec(x, 0.5, z), vec(x, 0.56, z), 0.05, 0.05, 8, glow);
            }
        }
    }
    return m;
}

} // namespace

// Definition and collision are built and checked first, then the landscape, the model entries and
// the preview. The lift car, vendor and waterfall are kept in locals because the preview places
// the same models again.
WorldContent buildBigMarket()
{
    WorldContent content;
    content.world = 1;
    content.slug = "big-market";
    content.definition = marketDefinition();

    // These same boxes are checked here and written as the collision entry further down, so they
    // must not change in between.
    std::vector<VolumeBoxRecord> boxes = hallVolumes();
    checkMarket(boxes);

    ElementList& land = content.landscape;
    // floors: 1 m cells inside the octagon, with the stair openings, the pit and the 01 void
    const int nx = 72, nz = 44;
    // The first four passes are the floors, the fifth is the roof at 24 m.
    for (int level = 0; level < 5; ++level) {
        double h = level < 4 ? levelHeights[level] : 24.0;
        std::vector<std::uint8_t> on(static_cast<std::size_t>(nx) * nz, 0);
        for (int r = 0; r < nz; ++r)
            for (int c = 0; c < nx; ++c) {
                double x = -36 + c + 0.5, z = -22 + r + 0.5;
                // Cell centres lie on half metres, so the sum is a whole number and at most 52
                // passes. The cell at (35.5, 16.5) is kept, and its outer corner (36, 17) lies
                // exactly on the octagon.
                bool in = std::fabs(x) + std::fabs(z) <= 53 - 0.5;
                // The half metre added on each side makes the opening wider than the lanes: whole
                // cells from |x| = 29 to 35 and up to |z| = 8, round lanes that cover 29.65 to
                // 34.75 and 7.4.
                bool stairs = std::fabs(std::fabs(x) - stairX) < stairWidth + 0.5 && std::fabs(z) < stairHalf + 0.5;
                if (level == 1 || level == 2)
                    in = in && !stairs;
                if (level == 0)
                    in = in && !(x * x + z * z < 5.5 * 5.5 && false);
                // The cells centred at z = -8.5 and 10.5 fail the strict comparison and stay as
                // floor, so the hole runs from z = -8 to 10 and the railings at -8.5 and 10.5
                // stand half a metre back from its edge.
                if (level == 2)
                    in = in && !(std::fabs(x) < 13 && z > -8.5 && z < 10.5);
                // This floor is only a strip from z = 6 onwards, so the rest of the hall stays
                // open up to the roof.
                if (level == 3)
                    in = in && z > 6 && !(std::fabs(x) < 13 && z < 10.5);
                if (level == 4)
                    in = in && !(std::fabs(x) < 9 && std::fabs(z) < 9);
                // The cells are stored row by row, with nx entries to a row; mergeCells gets the
                // same sizes and origin to turn them back into metres.
                on[static_cast<std::size_t>(r * nx + c)] = in ? 1 : 0;
            }
        // plain stone floors: the striped court floor would band every 5 m across the halls
        std::uint32_t colours[5] = {0x3f8f96, 0xa88a62, 0x8a6a98, 0x8a8270, 0x2a2e44};
        for (const FloorRect& f : mergeCells(on, nx, nz, -36, -22, 1.0))
            addSlab(land, f.x0, f.z0, f.x1, f.z1, h, level == 4 ? 0.6 : 0.35,
                    {colours[level], static_cast<std::uint32_t>(level == 4 ? 10 : 13)});
    }
    // octagon walls with lit windows, from B1 up to the roof
    const double corners[8][2] = {{-31, -22}, {31, -22}, {36, -17}, {36, 17},
                                  {31, 22},   {-31, 22}, {-36, 17}, {-36, -17}};
    for (int i = 0; i < 8; ++i) {
        const double* a = corners[i];
        // The remainder joins the last corner to the first and closes the ring.
        const double* b = corners[(i + 1) % 8];
        land.quad(vec(a[0], -9.4, a[1]), vec(b[0], -9.4, b[1]), vec(b[0], 24, b[1]), vec(a[0], 24, a[1]),
                  {0x40426a, 10});
    }
    // the stairs: inner lanes down to B1, outer lanes up to 01
    for (double sx : {-1.0, 1.0}) {
        for (int lane = 0; lane < 2; ++lane) {
            double xa = sx * (lane == 0 ? stairX - stairWidth : stairX);
            double xb = sx * (lane == 0 ? stairX : stairX + stairWidth);
            double h = lane == 0 ? levelHeights[0] : levelHeights[2];
            // The corners follow the slope of rampHeight, 0 at the near end and h at the far end.
            // The checked walking height and the visible ramp agree only as long as both keep this
            // rule.
            Vec3 a = vec(xa, 0, stairHalf), b = vec(xb, 0, stairHalf), c = vec(xb, h, -stairHalf),
                 d = vec(xa, h, -stairHalf);
            land.quad(a, b, c, d, {0xb08a50, 13});
            // The underside lies 0.3 m lower and lists its corners in the opposite order, so it
            // faces away from the tread.
            land.quad(b + vec(0, -0.3, 0), a + vec(0, -0.3, 0), d + vec(0, -0.3, 0), c + vec(0, -0.3, 0),
                      {0x5a4830, 13});
            // The handrail follows the lane's edge nearer the hall: the open side on the inner
            // lane, the line between the two lanes on the outer one.
            land.bar(a + vec(0, 1, 0), d + vec(0, 1, 0), 0.06, 0.06, {0xd8b060, 7});
        }
    }
    // water court: basin rim, water and the clock mast over it
    land.tube(vec(0, 0, 0), vec(0, 0.55, 0), 7.2, 7.2, 48, {0xc8b080, 13}, 0, false);
    land.arc(vec(0, 0.5, 0), vec(1, 0, 0), vec(0, 0, -1), 3.6, 7.2, 48, 2 * contentPi, 0, {0x2a8fb0, 6});
    land.tube(vec(0, 21.9, 0), vec(0, 24, 0), 4.4, 4.4, 32, {0xd8b060, 7});
    // the 01 gallery rail round the void, the north ballot gallery
    addRailing(land, vec(-13, 7, -8.5), vec(13, 7, -8.5), 1.0, {0xd8b060, 7});
    addRailing(land, vec(-13, 7, 10.5), vec(13, 7, 10.5), 1.0, {0xd8b060, 7});
    addRailing(land, vec(-13, 7, -8.5), vec(-13, 7, 10.5), 1.0, {0xd8b060, 7});
    addRailing(land, vec(13, 7, -8.5), vec(13, 7, 10.5), 1.0, {0xd8b060, 7});
    // the wall behind the ballot board, whose back face stands 0.042 m behind its centre at z 16.68
    land.block(vec(-4.5, 7, 16.75), vec(4.5, 11.5, 17.05), {0x2a2e44, 14});
    // lift shafts: glass tubes
    for (double lx : {-liftX, liftX}) {
        // The shaft is 5 cm wider than the lift car's radius of 2.6, which leaves clearance
        // between the two glass surfaces.
        land.tube(vec(lx, -9, 0), vec(lx, 21, 0), 2.65, 2.65, 32, {0x7fd0e8, 2}, 0, false);
        land.tube(vec(lx, 21, 0), vec(lx, 21.5, 0), 2.9, 2.9, 32, {0xd8b060, 7});
    }
    // the ballot board's mount on that wall: an enamel face in a brass frame on two legs, behind
    // the board itself (whose back face is at z 16.722), so offline it reads as the empty board
    land.block(vec(-4.1, 8.5, 16.728), vec(4.1, 11.42, 16.75), {0x1d3f66, 12});
    for (double y : {8.5, 11.42})
        land.bar(vec(-4.16, y, 16.724), vec(4.16, y, 16.724), 0.02, 0.08, {0xd8b060, 7});
    for (double x : {-4.14, 4.14})
        land.bar(vec(x, 8.5, 16.724), vec(x, 11.42, 16.724), 0.06, 0.02, {0xd8b060, 7});
    // The light strip is 2 mm thick and sits on the front of the enamel, still 4 mm behind the
    // back face of the board.
    land.block(vec(-3.6, 10.9, 16.726), vec(3.6, 11.02, 16.728), {0x8ff5ff, 3});
    for (double x : {-3.2, 3.2})
        land.block(vec(x - 0.09, 7, 16.73), vec(x + 0.09, 8.5, 16.75), {0xd8b060, 7});
    // shops: counters, alcove walls, back walls and signs, as the volumes fence them
    for (int i = 0; i < 12; ++i) {
        const ShopLine& shop = shopLines()[static_cast<std::size_t>(i)];
        Vec3 p = shopPosition(i);
        double s = p.z > 0 ? 1.0 : -1.0;
        // The counter has the footprint of its volume box, 2.9 by 0.7 to each side, and the side
        // walls below match theirs. Move one and the other has to follow, or visitors bump into
        // thin air.
        land.block(vec(p.x - 2.9, p.y, s * 11.0 - 0.7), vec(p.x + 2.9, p.y + 1.1, s * 11.0 + 0.7), {shop.colour, 7});
        land.block(vec(p.x - 2.9, p.y + 1.1, s * 11.0 - 0.75), vec(p.x + 2.9, p.y + 1.18, s * 11.0 + 0.75),
                   {0xd8b060, 7});
        for (double dx : {-3.2, 3.2})
            land.block(vec(p.x + dx - 0.2, p.y, s * 13.0 - 2.5), vec(p.x + dx + 0.2, p.y + 3.4, s * 13.0 + 2.5),
                       {shadeColour(shop.colour, 0.55), 10});
        land.block(vec(p.x - 3.4, p.y, s * 15.5 - 0.2), vec(p.x + 3.4, p.y + 3.4, s * 15.5 + 0.2),
                   {shadeColour(shop.colour, 0.4), 10});
        // The sign starts at 3.4 m, where the alcove walls end.
        land.block(vec(p.x - 2.6, p.y + 3.4, s * 10.2 - 0.12), vec(p.x + 2.6, p.y + 4.1, s * 10.2 + 0.12),
                   {shop.colour, 4});
        land.block(vec(p.x - 2.6, p.y + 1.5, s * 15.2 - 0.3), vec(p.x + 2.6, p.y + 1.6, s * 15.2 + 0.3), {0xd8b060, 7});
    }
    // level 02: unfinished, scaffolding bars
    for (int k = 0; k < 8; ++k) {
        double x = -28 + 8 * k;
        land.bar(vec(x, 14, 6.5), vec(x, 20, 6.5), 0.12, 0.12, {0xffb533, 0});
        // Each diagonal rises to the head of the next post 8 m on; the last one ends at x = 36,
        // the hall's side wall.
        land.bar(vec(x, 14, 6.5), vec(x + 8, 20, 6.5), 0.08, 0.08, {0xffb533, 0});
    }
    // roof lanterns
    for (int k = 0; k < 6; ++k) {
        double a = k * contentPi / 3;
        land.blob(vec(14 * detCos(a), 22.5, 10 * detSin(a)), vec(0.8, 0.8, 0.8), 10, 6, 0, {0xffd27a, 24});
    }

    addRecordEntry(content, "collision/volumes", boxes);
    for (int id = 0; id < 32; ++id) {
        // The grey stays only if no shop lists the ID; otherwise the model takes the colour of the
        // shop that sells it.
        std::uint32_t accent = 0x808080;
        for (const ShopLine& shop : shopLines())
            for (const OfferLine& o : shop.offers)
                if (o.id == id)
                    accent = shop.colour;
        addModelEntry(content, "offer-" + std::to_string(id), offerModel(id, accent), 42000);
    }

    // The car is placed unturned in both shafts and its buttons stand on their own posts by the
    // wall away from the hall (-x in the west lift, +x in the east one), so the car carries no
    // panel of its own; the glass is wide enough for their fitted labels.
    ElementList liftCar;
    // the car floor stands 2 cm proud of the hall floors, so the two never fight
    liftCar.tube(vec(0, -0.2, 0), vec(0, 0.02, 0), 2.6, 2.6, 32, {0xd8b060, 7});
    liftCar.tube(vec(0, 0, 0), vec(0, 2.6, 0), 2.6, 2.6, 32, {0x9fe0f0, 2}, 0, false);
    liftCar.tube(vec(0, 2.6, 0), vec(0, 2.8, 0), 2.6, 2.6, 32, {0xd8b060, 7});
    addModelEntry(content, "lift-car", liftCar, 90000);

    ElementList waterfall;
    // The water starts at 0.5, the height of the basin's surface, and ends at 21.94, 4 cm inside
    // the fitting under the roof that begins at 21.9, so no gap shows at either end.
    waterfall.tube(vec(0, 0.5, 0), vec(0, 21.94, 0), 4.3, 3.2, 48, {0x5fc8e8, 6}, 0, false);
    waterfall.tube(vec(0, 0.5, 0), vec(0, 21.94, 0), 1.2, 1.0, 24, {0xd8b060, 7});
    for (int k = 0; k < 12; ++k) {
        // Twelve jets stand 30 degrees apart at radius 7.14, just within the rim at 7.2.
        double a = k * contentPi / 6;
        waterfall.tube(vec(7.14 * detCos(a), 0.5, 7.14 * detSin(a)), vec(7.14 * detCos(a), 2.6, 7.14 * detSin(a)), 0.12,
                       0.02, 8, {0x9fe8ff, 6});
    }
    addModelEntry(content, "waterfall", waterfall, 90000);

    ElementList beacon;
    beacon.blob(vec(0, 0, 0), vec(1.1, 1.4, 1.1), 20, 12, 0.05, {0xffc265, 4});
    beacon.arc(vec(0, 0, 0), vec(1, 0, 0), vec(0, 0, 1), 1.8, 0.25, 48, 2 * contentPi, 0, {0xd8b060, 7});
    beacon.panel(vec(0, 0, 0), vec(2.4, 0, 0), vec(0, 2.4, 0), 1.0, {0xfff0c0, 24});
    addModelEntry(content, "beacon", beacon, 90000);

    // A plinth whose top carries the enlarged show car, which stands 1.866 m above the B1 floor.
    ElementList turntable;
    turntable.tube(vec(0, 0, 0), vec(0, 0.4, 0), 5.0, 5.0, 48, {0x3a4050, 7});
    // Each tier starts at the height where the one below ends, 0.4 and then 1.78, so a change to
    // one height has to be carried upwards.
    turntable.tube(vec(0, 0.4, 0), vec(0, 1.78, 0), 4.4, 4.1, 48, {0x343a52, 7});
    turntable.tube(vec(0, 1.78, 0), vec(0, 1.866, 0), 4.5, 4.5, 48, {0xd8b060, 7});
    turntable.arc(vec(0, 0.42, 0), vec(1, 0, 0), vec(0, 0, 1), 4.6, 0.3, 48, 2 * contentPi, 0, {0x36ddd9, 24});
    // The light rings float just above the surfaces they mark, 2 cm over the lower step and 1 cm
    // over the top, so the two do not flicker against each other.
    turntable.arc(vec(0, 1.876, 0), vec(1, 0, 0), vec(0, 0, 1), 4.25, 0.16, 48, 2 * contentPi, 0, {0x36ddd9, 24});
    addModelEntry(content, "turntable", turntable, 90000);

    ElementList vendor;
    FigureStyle style;
    style.coat = 0x7a3a8a;
    style.trim = 0xffd27a;
    style.segments = 12;
    addFigure(vendor, vec(0, 0, 0), 0, style);
    vendor.blob(vec(0, 1.78, 0), vec(0.13, 0.06, 0.13), 12, 4, 0, {0xffc265, 7});
    addModelEntry(content, "vendor", vendor, 90000);

    // preview: the hall seen from the south-west gallery, with its fixtures in place
    for (double lx : {-liftX, liftX})
        content.previewExtras.append(liftCar.placed(vec(lx, 0, 0), 0));
    for (int i = 0; i < 12; ++i) {
        Vec3 p = shopPosition(i);
        // The vendor stands 2.081 m outwards from the shop position, at |z| = 11.881, just behind
        // the counter's rear edge at 11.7. The half turn makes the two rows face opposite ways.
        content.previewExtras.append(
            vendor.placed(vec(p.x, p.y, p.z > 0 ? p.z + 2.081 : p.z - 2.081), p.z > 0 ? contentPi : 0));
    }
    content.previewExtras.append(waterfall);
    // The eye is 3 m above the unfinished floor's level, but on the side where that floor has no
    // slab, so the view down to the target at height 0 is not cut off by it.
    content.camera.eye = vec(-6, 17, -20.8);
    content.camera.target = vec(3, 0, 6);
    content.camera.fieldOfView = 1.15;
    // The sky, horizon and fog colours and the sun direction repeat values from marketDefinition,
    // so a new mood for the world has to be set in both places.
    content.camera.skyTop = 0x0b1030;
    content.camera.skyHorizon = 0x3a3f7a;
    content.camera.fog = 0x2a2448;
    content.camera.fogDensity = 0.006;
    content.camera.sun = vec(-0.61, 0.79, -0.42);
    content.atlas = {9, 0, 0, 0.45};
    content.sound = {9, 262.0, 1};
    return content;
}

} // namespace talq
