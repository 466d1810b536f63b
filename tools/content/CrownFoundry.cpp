// Crown Foundry: the combat arena. A tall hall on five levels (B1 -12, the receiving deck G 0,
// M 12, 01 24 and the crown floor 56) joined by stairs and the east cage, with the furnace,
// the crane and pour, the coolant pools, the turbines and the two gates. Floor and solid boxes
// are the collision; the landscape draws the same boxes.
#include "tools/content/WorldKit.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

// Builds the arena from two lists of boxes, floors and solids. They first go through checkFoundry,
// then give much of the landscape, and last are packed as the collision entries, so a changed box
// moves what is walked and what is drawn together. checkFoundry walks the run's routes in small
// steps and throws when a leg is blocked, lacks a floor or ends at the wrong height. After that
// the bot, cage and turbine models are added as entries and placed again for the preview picture.
// Several positions are repeated as plain numbers in text, looks and checks, and must be changed
// together.
const Vec3 spawnPoint = {0, 0, -42};
// Centre of the 6 by 6 lift square. The shaft bars in addHall (x 25 and 31, z -20 and -14), the
// route checks and the preview's cage repeat it as numbers.
const Vec3 eastLift = {28, 0, -17};

// The post lines repeat posts below in the same order, and the last two numbers of each type line
// repeat the radius and height in shapes. Nothing here compares them, so edit both sides.
const char* const foundryBlock =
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

struct Post {
    Vec3 position;
    double radius;
};
// buildCrownFoundry picks the bot kind from the index here, 7 for the warden and 1, 3 and 4 for
// the rams, so reordering changes which model the preview shows.
const Post posts[8] = {{{-33, 0, -24}, 0.43}, {{-13, 0, -17}, 1.05}, {{36, 0, -25}, 0.43}, {{-27, 24, 9}, 1.05},
                       {{27, 24, 9}, 1.05},   {{-18, 56, 6}, 0.43},  {{18, 56, 6}, 0.43},  {{4, 56, 19}, 1.5}};

// height is the surface at the low x or z edge, and slope the rise over the full 24 of a stair,
// negative for a fall. kind 0 is flat, 1 runs along x, 2 along z.
FoundryFloorRecord floorBox(double x0, double z0, double x1, double z1, double height, double slope = 0,
                            std::uint32_t kind = 0)
{
    return {static_cast<float>(x0),
            static_cast<float>(z0),
            static_cast<float>(x1),
            static_cast<float>(z1),
            static_cast<float>(height),
            static_cast<float>(slope),
            kind};
}

FoundrySolidRecord solidBox(double x0, double z0, double x1, double z1, double base, double height)
{
    return {static_cast<float>(x0), static_cast<float>(z0),   static_cast<float>(x1),
            static_cast<float>(z1), static_cast<float>(base), static_cast<float>(height)};
}

// The levels and their connections, south to north and bottom to top.
std::vector<FoundryFloorRecord> foundryFloors()
{
    // Each stair is 24 long, the length floorSurface assumes: S0 runs from x -13 to 11. Boxes may
    // overlap in plan, since floorHeight chooses by height. Under the bridge at x -2 the stair is
    // at about -5.9, far enough below 0 for a walker on either to keep to its own floor.
    return {
        floorBox(-6, -48, 6, -40.5, 0),             // entrance behind the blue gate
        floorBox(-2, -40.5, 2, -35.5, 0),           // bridge over the stairwell
        floorBox(-21, -40.5, -13, -35.5, 0),        // west walkway to the stair head
        floorBox(-45, -35.5, 45, -12, 0),           // receiving deck
        floorBox(-13, -40.5, 11, -35.5, 0, -12, 1), // stair S0 down to B1
        floorBox(11, -45, 32, -35, -12),            // B1, the coolant pump
        floorBox(-39, -12, -35, 12, 0, 12, 2),      // west inner stair to M
        floorBox(35, -12, 39, 12, 0, 12, 2),        // east inner stair to M
        floorBox(-45, 12, 45, 18, 12),              // M, the lower bridge
        floorBox(-45, 8.5, -41, 12, 12),
        floorBox(41, 8.5, 45, 12, 12),
        floorBox(-45, -15.5, -41, 8.5, 24, -12, 2), // west outer stair to 01
        floorBox(41, -15.5, 45, 8.5, 24, -12, 2),   // east outer stair to 01
        floorBox(-41, -20, -20, 22, 24),            // 01 west: the furnace relay
        floorBox(20, -20, 41, 22, 24),              // 01 east: the turbine relay
        floorBox(-45, -20, -41, -15.5, 24),         // the outer stairs' top landings reach
        floorBox(41, -20, 45, -15.5, 24),           // past the route's turning points
        floorBox(-20, -2, 20, 2, 24),               // the upper bridge
        floorBox(-30, -22, 32, 46, 56),             // the crown floor
    };
}

std::vector<FoundrySolidRecord> foundrySolids()
{
    return {
        solidBox(-10, -28, -6, -26, 0, 1.6), // steel cover on the receiving deck
        solidBox(-6, 27, 6, 37, 0, 20),      // furnace
        solidBox(20, 28.5, 45, 31, 24, 8),   // turbine housings
        solidBox(-45, 28.5, -20, 31, 24, 8), // crane housing
        solidBox(-45, -31, -43, -29, 0, 56), // pillars
        solidBox(43, -31, 45, -29, 0, 56),       solidBox(21.4, 39.7, 22.0, 40.3, 56, 6),  // gold gate frame
        solidBox(30.0, 39.7, 30.6, 40.3, 56, 6), solidBox(-4.3, -46.3, -3.7, -45.7, 0, 6), // blue gate frame
        solidBox(3.7, -46.3, 4.3, -45.7, 0, 6),  solidBox(12, -45, 20, -43, -12, 3),       // B1 machinery
    };
}

// Turns the distance along a stair into height: four flights of 4.8, each but the last followed by
// a level 1.6, which makes 4 x 4.8 + 3 x 1.6 = 24. On the west inner stair at z -4, g is 8, n is 1
// and part is 1.6 / 4.8, so the height is 12 x 1.333 / 4 = 4.
double floorSurface(const FoundryFloorRecord& f, double x, double z)
{
    if (f.kind == 0)
        return f.height;
    double g = std::clamp(f.kind == 1 ? x - f.x0 : z - f.z0, 0.0, 24.0);
    double n = std::min(3.0, std::floor(g / 6.4));
    double part = std::clamp((g - 6.4 * n) / 4.8, 0.0, 1.0);
    return f.height + f.slope * (n + part) / 4;
}

// Returns the highest surface no more than 0.68 above p.y, which is how stacked levels at one x
// and z are told apart: the caller's height picks the level. With no floor the result is -40,
// lower than a checked floor can reach (-20 with a slope of -12 gives -32).
double floorHeight(const std::vector<FoundryFloorRecord>& floors, Vec3 p, double margin)
{
    double best = -40;
    for (const FoundryFloorRecord& f : floors) {
        if (p.x < f.x0 - margin || p.x > f.x1 + margin || p.z < f.z0 - margin || p.z > f.z1 + margin)
            continue;
        double s = floorSurface(f, p.x, p.z);
        if (s <= p.y + 0.68)
            best = std::max(best, s);
    }
    return best;
}

bool walkable(const std::vector<FoundrySolidRecord>& solids, Vec3 p, double r)
{
    // The sum cuts the corners at 45 degrees. Moving such a wall inward by r lowers the sum by r
    // times the square root of 2, hence 1.415: a radius of 0.32 allows |x| up to 47.68 and the sum
    // up to about 88.71.
    if (std::fabs(p.x) > 48 - r || std::fabs(p.z) > 48 - r || std::fabs(p.x) + std::fabs(p.z) > 89.16 - 1.415 * r)
        return false;
    for (const FoundrySolidRecord& s : solids) {
        // A body counts as 1.8 tall whatever stands there. The comparisons are strict, so feet
        // exactly on a solid's top do not overlap it.
        bool overlap = s.base < p.y + 1.8 && p.y < s.base + s.height;
        double dx = std::max({s.x0 - p.x, 0.0f, p.x - s.x1}), dz = std::max({s.z0 - p.z, 0.0f, p.z - s.z1});
        if (overlap && dx * dx + dz * dz < r * r)
            return false;
    }
    return true;
}

bool inLiftSquare(Vec3 p, double r)
{
    return std::fabs(p.x - eastLift.x) < r + 3 && std::fabs(p.z - eastLift.z) < r + 3;
}

// Clips the segment against the three axis ranges of each solid and reports a hit if some of it is
// left. The cover line from x -14 to 0 at z -27 enters the box at t = 4 / 14 and leaves at 8 / 14.
bool segmentHitsSolid(const std::vector<FoundrySolidRecord>& solids, Vec3 a, Vec3 b)
{
    for (const FoundrySolidRecord& s : solids) {
        // The very ends are left out, so contact at an endpoint alone is not a hit. Both limits
        // are shared by the three slab calls and start afresh for each solid.
        double t0 = 0.001, t1 = 0.999;
        auto slab = [&](double start, double delta, double lo, double hi) {
            // A segment parallel to this axis would divide by nearly zero; it is either inside the
            // range all along, leaving t0 and t1 alone, or misses.
            if (std::fabs(delta) < 1e-6)
                return lo <= start && start <= hi;
            double u = (lo - start) / delta, v = (hi - start) / delta;
            t0 = std::max(t0, std::min(u, v));
            t1 = std::min(t1, std::max(u, v));
            return t1 > t0;
        };
        if (slab(a.x, b.x - a.x, s.x0, s.x1) && slab(a.z, b.z - a.z, s.z0, s.z1) &&
            slab(a.y, b.y - a.y, s.base, s.base + s.height))
            return true;
    }
    return false;
}

// Walks a leg the way the Traveller does: the floor is searched from the current height, the
// standing rules hold at every step.
// A walker stops once within this distance of a turning point, so the height a leg must reach
// has to hold that far short of its end too.
constexpr double arrivalTolerance = 0.35;

// Only x and z of from and to are used; the height starts at y and follows the floors, so the
// return value is the height reached and can start the next leg.
double walkLeg(const std::vector<FoundryFloorRecord>& floors, const std::vector<FoundrySolidRecord>& solids, Vec3 from,
               Vec3 to, double y, const std::string& what)
{
    double length = std::sqrt((to.x - from.x) * (to.x - from.x) + (to.z - from.z) * (to.z - from.z));
    // Truncation can make steps longer than 0.2: a leg of 0.5 gives 2 steps of 0.25. At least one
    // step keeps a zero-length leg from dividing by zero.
    int steps = std::max(1, static_cast<int>(length / 0.2));
    for (int i = 0; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        Vec3 p = vec(from.x + (to.x - from.x) * t, y, from.z + (to.z - from.z) * t);
        double f = floorHeight(floors, p, 0);
        // floorHeight already limits the step up to 0.68; what this adds is a drop of less than
        // 2.3, which also rejects the -40 of a missing floor.
        contentCheck(f > y - 2.3 && f <= y + 0.68, what + ": no floor at " + defPoint(p));
        p.y = static_cast<float>(f);
        // p.y is set to the found floor first, because the side probes search from it. A neighbour
        // must lie less than 0.53 lower; on a flight that falls 3 over 4.8, a probe 0.285 away
        // drops about 0.18.
        for (Vec3 d : {vec(0.285, 0, 0), vec(-0.285, 0, 0), vec(0, 0, 0.285), vec(0, 0, -0.285)})
            contentCheck(floorHeight(floors, p + d, 0) > f - 0.53, what + ": edge at " + defPoint(p));
        contentCheck(walkable(solids, p, 0.32) && !inLiftSquare(p, 0.32), what + ": blocked at " + defPoint(p));
        y = f;
    }
    return y;
}

void checkFoundry(const std::vector<FoundryFloorRecord>& floors, const std::vector<FoundrySolidRecord>& solids)
{
    contentCheck(floors.size() >= 10 && floors.size() <= 128 && solids.size() >= 8 && solids.size() <= 256,
                 "missing deck collision");
    // The limits are written as conditions that must hold, so a NaN fails as well: its comparisons
    // are false.
    for (const FoundryFloorRecord& f : floors)
        contentCheck(f.x0 >= -50 && f.x0 < f.x1 && f.x1 <= 50 && f.z0 >= -50 && f.z0 < f.z1 && f.z1 <= 50 &&
                         f.height >= -20 && f.height <= 78 && std::fabs(f.slope) <= 12 && f.kind < 3,
                     "floor volume");
    for (const FoundrySolidRecord& s : solids)
        contentCheck(s.x0 >= -50 && s.x0 < s.x1 && s.x1 <= 50 && s.z0 >= -50 && s.z0 < s.z1 && s.z1 <= 50 &&
                         s.base >= -20 && s.height > 0 && s.base + s.height <= 80,
                     "solid volume");
    auto entryClear = [&](Vec3 p, double r) {
        // A written height must match the floor within 0.01, so a post floating above a level or
        // sunk into it fails. The lift square is widened by the same radius.
        return walkable(solids, p, r) && std::fabs(floorHeight(floors, p, 0) - p.y) <= 0.01 && !inLiftSquare(p, r);
    };
    contentCheck(entryClear(spawnPoint, 0.32), "foundry entry");
    for (const Post& post : posts)
        contentCheck(entryClear(post.position, post.radius), "blocked foundry post at " + defPoint(post.position));
    // the sight lines of the cover test
    contentCheck(!segmentHitsSolid(solids, vec(-5, 1, -19), vec(4, 1, -19)) &&
                     segmentHitsSolid(solids, vec(-14, 1, -27), vec(0, 1, -27)),
                 "steel cover sight lines");

    // the run's route, leg by leg, with the heights it must reach
    double y = 0;
    // y is captured by reference and runs on from call to call, so a route starts at the point
    // where the last one ended unless y is set by hand. The points' own heights are ignored.
    auto route = [&](std::initializer_list<Vec3> points, const std::string& what) {
        const Vec3* prev = nullptr;
        for (const Vec3& p : points) {
            if (prev)
                y = walkLeg(floors, solids, *prev, p, y, what);
            prev = &p;
        }
    };
    route({vec(0, 0, -42), vec(0, 0, -22), vec(0, 0, -19), vec(0, 0, -31), vec(-19, 0, -31), vec(-19, 0, -38),
           vec(11, 0, -38), vec(13, 0, -40)},
          "descent to B1");
    contentCheck(std::fabs(y + 12) < 0.05, "descended S0 to B1");
    route({vec(13, 0, -40), vec(27.6, 0, -40), vec(11, 0, -40), vec(10, 0, -38), vec(-19, 0, -38), vec(-19, 0, -31),
           vec(-37, 0, -31), vec(-37, 0, 16)},
          "west inner stair");
    contentCheck(std::fabs(y - 12) < 0.05, "west inner stair reaches M");
    route({vec(-37, 0, 16), vec(37, 0, 16), vec(43, 0, 16), vec(43, 0, -16)}, "east return");
    // A walker may stop at z -15.65, so the height is asked there too. The landing from z -20 to
    // -15.5 covers it at 24.
    contentCheck(std::fabs(y - 24) < 0.05 &&
                     std::fabs(floorHeight(floors, vec(43, 24, -16 + arrivalTolerance), 0) - 24) < 0.05,
                 "east outer stair reaches 01");
    route({vec(43, 0, -16), vec(33.2, 0, -16), vec(33.1, 0, -11), vec(27, 0, 19.4), vec(27, 0, 0), vec(-20.5, 0, 0),
           vec(-27, 0, 19.5), vec(-27, 0, 0), vec(24, 0, 0), vec(24, 0, -17)},
          "relays and the cage");
    contentCheck(std::fabs(y - 24) < 0.05 && eastLift.x - 24 > 3.32 && 24 > 21.7 && 24 < 26.4, "cage threshold");
    // No stair joins 01 to the crown floor, so the height is set by hand where the cage would
    // deliver the run. The same spot, x 24 and z -17, is walked on 01, here and on G.
    y = 56;
    route(
        {vec(24, 0, -17), vec(24, 0, -3), vec(18, 0, 6), vec(-18, 0, 6), vec(4, 0, 19), vec(26, 0, 30), vec(26, 0, 44)},
        "crown floor");
    y = 0;
    route({vec(24, 0, -30), vec(24, 0, -17)}, "cage threshold on G");
    y = 0;
    route({vec(37, 0, -14), vec(37, 0, 16), vec(-43, 0, 16), vec(-43, 0, -16)}, "mirror route");
    contentCheck(std::fabs(y - 24) < 0.05 &&
                     std::fabs(floorHeight(floors, vec(-43, 24, -16 + arrivalTolerance), 0) - 24) < 0.05,
                 "west outer stair reaches 01");
    // a portal straight ahead of the spawn: flat free floor north of it
    for (double z = -42; z <= -35; z += 0.25)
        for (double x = -1.5; x <= 1.5; x += 0.5)
            contentCheck(entryClear(vec(x, 0, z), 0.32), "portal ground ahead of the spawn");
}

// ---- looks --------------------------------------------------------------------------------

void addFloorLooks(ElementList& land, const FoundryFloorRecord& f)
{
    // The band is chosen by the record's own height, so a stair takes the colour of its
    // low-coordinate end: the outer stairs count as 24 although they fall to 12.
    Paint deck{f.height < -1 ? 0x3a4a70u : f.height < 1 ? 0x44567eu : f.height < 30 ? 0x4e5c90u : 0x5a68a0u, 1};
    if (f.kind == 0) {
        addSlab(land, f.x0, f.z0, f.x1, f.z1, f.height, 0.5, deck);
        return;
    }
    // four ramps of 4.8 m and landings of 1.6 m, as the floor rule rises
    for (int flight = 0; flight < 4; ++flight) {
        // Must stay in step with floorSurface, or feet would sink into or hover over the drawn
        // stair. Flight 1 of an inner stair runs from 6.4 to 11.2 and rises from 3 to 6, then its
        // landing lasts to 12.8.
        double g0 = 6.4 * flight, g1 = g0 + 4.8, g2 = g0 + 6.4;
        double h0 = f.height + f.slope * flight / 4.0, h1 = f.height + f.slope * (flight + 1) / 4.0;
        auto at = [&](double g, double across, double h) {
            return f.kind == 1 ? vec(f.x0 + g, h, across) : vec(across, h, f.z0 + g);
        };
        double a0 = f.kind == 1 ? f.z0 : f.x0, a1 = f.kind == 1 ? f.z1 : f.x1;
        Paint ramp{0x8a6a3a, 7};
        land.quad(at(g0, a0, h0), at(g0, a1, h0), at(g1, a1, h1), at(g1, a0, h1), ramp);
        if (flight < 3)
            land.quad(at(g1, a0, h1), at(g1, a1, h1), at(g2, a1, h1), at(g2, a0, h1), deck);
        // the handrails stand on posts at both ends and the middle of each flight
        for (double across : {a0, a1}) {
            land.bar(at(g0, across, h0 + 1.0), at(g1, across, h1 + 1.0), 0.06, 0.06, {0xd8a040, 7});
            for (double k : {0.0, 0.5, 1.0}) {
                double g = g0 + (g1 - g0) * k, h = h0 + (h1 - h0) * k;
                land.bar(at(g, across, h), at(g, across, h + 1.0), 0.05, 0.05, {0xd8a040, 7});
            }
        }
    }
}

// The furnace inside its volume: a plinth, an iron drum with two bands of molten fire doors
// that the turning rings pass in front of, and a hot mouth under the chimney.
void addFurnaceLooks(ElementList& land)
{
    land.block(vec(-6, 0, 27), vec(6, 3, 37), {0x3a4058, 7});
    land.tube(vec(0, 3, 32), vec(0, 20, 32), 4.3, 3.8, 40, {0x3a2a26, 7});
    // Radius of the tapering drum at height y, plus 0.04 so the glowing bands stand just outside
    // its skin; at y 11 this is 4.3 - 0.235 + 0.04, about 4.1.
    auto drum = [](double y) { return 4.3 - 0.5 * (y - 3) / 17 + 0.04; };
    const double bands[2][2] = {{4.4, 6.9}, {11.0, 13.4}};
    for (const auto& band : bands)
        land.tube(vec(0, band[0], 32), vec(0, band[1], 32), drum(band[0]), drum(band[1]), 40, {0xff6a20, 5}, 0, false);
    land.arc(vec(0, 20.02, 32), vec(1, 0, 0), vec(0, 0, 1), 2.65, 2.3, 40, 2 * contentPi, 0, {0xff7a20, 5});
}

void addHall(ElementList& land)
{
    // outer walls along the arena's octagon, with lit ribs
    const double c[8][2] = {{-41, -48}, {41, -48}, {48, -41}, {48, 41}, {41, 48}, {-41, 48}, {-48, 41}, {-48, -41}};
    // The modulo joins the last corner to the first. The corner sums are 89, close to the 89.16
    // that walkable uses, so the drawn walls and the walking limit must move together.
    for (int i = 0; i < 8; ++i) {
        const double* a = c[i];
        const double* b = c[(i + 1) % 8];
        land.quad(vec(a[0], -14, a[1]), vec(b[0], -14, b[1]), vec(b[0], 80, b[1]), vec(a[0], 80, a[1]), {0x1c2440, 10});
        for (double y : {10.0, 38.0, 66.0})
            land.bar(vec(a[0], y, a[1]), vec(b[0], y, b[1]), 0.3, 0.3, {0x1f6fff, 4});
    }
    land.block(vec(-48, 79, -48), vec(48, 80, 48), {0x141a30, 14});
    // furnace rings, the crane rails and the pour
    for (int k = 0; k < 5; ++k) {
        double y = 7.9 + 2.175 * k;
        land.arc(vec(0, y, 32), vec(1, 0, 0), vec(0, 1, 0) * 0.0f + vec(0, 0, 1), 4.85, 0.7, 48, 2 * contentPi, 0,
                 {0xff6a20, 4});
        land.tube(vec(0, y - 0.3, 32), vec(0, y + 0.3, 32), 5.2, 5.2, 48, {0x6a4a2a, 7}, 0, false);
    }
    land.tube(vec(0, 20, 32), vec(0, 30, 32), 3.5, 1.5, 32, {0x3a3028, 7});
    for (double z : {20.0, 22.0})
        land.bar(vec(-39.5, 40, z), vec(-27.7, 40, z), 0.5, 0.6, {0xd8a040, 7});
    land.block(vec(-36, 36, 19.5), vec(-31, 40, 23.5), {0x4a3a2a, 7});
    land.quad(vec(-34.5, 36, 23), vec(-32.5, 36, 23), vec(-32.5, 24.4, 24.5), vec(-34.5, 24.4, 24.5), {0xffa030, 21});
    land.arc(vec(-33.5, 24.45, 24), vec(1, 0, 0), vec(0, 0, 1), 1.2, 2.4, 24, 2 * contentPi, 0, {0xff7a20, 5});
    // coolant pools in B1 west
    for (double x : {-42.0, -36.0})
        land.arc(vec(x, -13.974, -38), vec(1, 0, 0), vec(0, 0, -1), 2.35, 4.7, 40, 2 * contentPi, 0, {0x30a0ff, 6});
    // The top at -14 lies 0.026 under the two pools, which keeps their surfaces from coinciding.
    land.block(vec(-47, -14.5, -44), vec(-31, -14, -32), {0x202840, 13});
    // the cage shaft at the east lift
    for (double x : {25.0, 31.0})
        for (double z : {-20.0, -14.0})
            land.bar(vec(x, -1, z), vec(x, 62, z), 0.3, 0.3, {0xd8a040, 7});
    // gates
    land.bar(vec(-3.96, 0, -46), vec(-3.96, 5.99, -46), 0.4, 0.4, {0x3f8fff, 7});
    land.bar(vec(3.96, 0, -46), vec(3.96, 5.99, -46), 0.4, 0.4, {0x3f8fff, 7});
    land.bar(vec(-3.96, 5.99, -46), vec(3.96, 5.99, -46), 0.4, 0.4, {0x3f8fff, 4});
    land.bar(vec(22.04, 56, 40), vec(22.04, 61.99, 40), 0.4, 0.4, {0xffc040, 7});
    land.bar(vec(29.96, 56, 40), vec(29.96, 61.99, 40), 0.4, 0.4, {0xffc040, 7});
    land.bar(vec(22.04, 61.99, 40), vec(29.96, 61.99, 40), 0.4, 0.4, {0xffc040, 4});
    // the crown ring over the warden's arena, relay plates
    land.arc(vec(2, 70.22, 18), vec(1, 0, 0), vec(0, 0, 1), 12.6, 0.8, 64, 2 * contentPi, 0, {0xffc040, 4});
    for (const Vec3& relay : {vec(-27, 24, 21.3), vec(27, 24, 21.3)})
        land.block(relay + vec(-0.6, 0, -0.3), relay + vec(0.6, 1.6, 0.3), {0x3a4a7a, 7});
    land.block(vec(29.4 - 0.3, -12, -40 - 0.6), vec(29.4 + 0.3, -10.5, -40 + 0.6), {0x3a4a7a, 7});
}

// ---- bot models ---------------------------------------------------------------------------

struct BotShape {
    double hipHeight, hipX, shoulderX, shoulderY, radius, height;
    std::uint32_t hull, light;
};

// The body is modelled standing, with the ground at y 0 and facing +z, while arms and legs have
// their joint at the origin. A limb therefore only has to be moved to its shoulder or hip.
ElementList botBody(const BotShape& b, int kind)
{
    ElementList m;
    Paint hull{b.hull, 7};
    Paint dark{0x1a2030, 7};
    Paint light{b.light, 4};
    // For the sentry the centre is (0.87 + 1.392) / 2 = 1.131 and the half height 0.261 + 0.095 =
    // 0.356, so the torso overlaps the hip and shoulder lines by 0.095.
    double torsoY = (b.hipHeight + b.shoulderY) / 2;
    double torsoH = (b.shoulderY - b.hipHeight) / 2 + 0.1 * b.height / 2;
    m.blob(vec(0, torsoY, 0), vec(b.radius * 0.9, torsoH, b.radius * 0.7), 16, 10, 0.04, hull);
    m.blob(vec(0, b.hipHeight, 0), vec(b.hipX * 1.6, 0.12 * b.height, b.radius * 0.5), 12, 6, 0, dark);
    double headY = b.shoulderY + (b.height - b.shoulderY) * 0.5;
    double headR = (b.height - b.shoulderY) * 0.5;
    m.blob(vec(0, headY, 0.05 * b.radius), vec(headR * 1.1, headR, headR * 1.05), 14, 8, 0, hull);
    m.blob(vec(0, headY, headR * 0.85), vec(headR * 0.7, headR * 0.25, headR * 0.2), 12, 4, 0, light);
    m.blob(vec(0, torsoY, b.radius * 0.66), vec(b.radius * 0.3, torsoH * 0.3, 0.05), 10, 4, 0, light);
    if (kind == 1) // the ram's horns
        for (int s = -1; s <= 1; s += 2)
            m.tube(vec(s * headR, headY, 0), vec(s * headR * 1.8, headY + headR, headR), headR * 0.3, 0.02, 10, hull);
    if (kind == 2) // the warden's crown
        for (int k = 0; k < 8; ++k) {
            double a = k * contentPi / 4;
            m.spindle(vec(headR * detCos(a), b.height - 0.1, headR * detSin(a)), 0.25, light);
        }
    return m;
}

ElementList botArm(const BotShape& b, int side, int kind)
{
    ElementList m;
    double length = b.shoulderY - b.hipHeight * 0.6;
    double r = b.radius * (kind == 2 ? 0.22 : 0.25);
    m.blob(vec(0, 0, 0), vec(r * 1.3, r * 1.3, r * 1.3), 10, 6, 0, {b.hull, 7});
    m.tube(vec(0, 0, 0), vec(side * 0.02, -length, 0.05), r, r * 0.8, 12, {b.hull, 7});
    m.blob(vec(side * 0.02, -length, 0.05), vec(r * 1.2, r * 1.4, r * 1.2), 10, 6, 0, {0x1a2030, 7});
    m.tube(vec(side * 0.02, -length * 0.85, r), vec(side * 0.02, -length * 0.85, r * 2.6), r * 0.35, r * 0.3, 8,
           {b.light, 4});
    return m;
}

// The sole is at -hipHeight, so a leg moved up to the hip stands on y 0. It is symmetric in x, and
// one model serves left and right.
ElementList botLeg(const BotShape& b, int kind)
{
    ElementList m;
    double r = b.radius * 0.28;
    // These numbers suit the warden's hip height of 3.05: the knee ball of radius 0.42 at -1.38
    // closes the gap between -1.19 and -1.57.
    if (kind == 2) {
        m.tube(vec(0, 0, 0), vec(0, -1.19, 0.05), r, r * 0.9, 12, {b.hull, 7});
        m.blob(vec(0, -1.38, 0.08), vec(r, r, r), 10, 6, 0, {b.light, 4});
        m.tube(vec(0, -1.57, 0.05), vec(0, -b.hipHeight + 0.15, 0), r * 0.9, r * 0.8, 12, {b.hull, 7});
    } else {
        m.tube(vec(0, 0, 0), vec(0, -b.hipHeight + 0.1, 0), r, r * 0.8, 12, {b.hull, 7});
    }
    m.block(vec(-r * 1.4, -b.hipHeight, -r * 1.2), vec(r * 1.4, -b.hipHeight + 0.12, r * 2.2), {0x1a2030, 7});
    return m;
}

} // namespace

WorldContent buildCrownFoundry()
{
    WorldContent content;
    content.world = 4;
    content.slug = "crown-foundry";

    DefinitionHead head;
    head.id = 1008;
    head.slug = "crown-foundry";
    head.title = "Crown Foundry";
    head.category = "Combat";
    head.hint = "Clear the receiving deck, pull the coolant and both relays, ride the cage to the crown.";
    head.boundsLabel = "Arena";
    head.spawn = spawnPoint;
    head.danger = true;
    head.sky = 27;
    head.skyColours[0] = 0x070b1c;
    head.skyColours[1] = 0x1c2448;
    head.skyColours[2] = 0x261c2c;
    head.skyColours[3] = 0xffb070;
    head.skyDensity = 0.012;
    // Normalised, then rounded to 6 decimals because the numbers go into text: about -0.3563,
    // 0.8144 and 0.4581. The preview camera repeats the unscaled direction.
    double sun[3] = {-0.35, 0.8, 0.45};
    double len = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    for (int k = 0; k < 3; ++k)
        head.surface[k] = quantiseDecimal(sun[k] / len);
    head.surface[3] = 0.4;
    head.surface[4] = 0.55;
    head.surface[5] = 0.3;
    head.motesCount = 220;
    head.motesColour = 0xff9a40;
    head.sites = {{"Blue gate", vec(0, 0, -46)},
                  {"Coolant pump", vec(29.4, -12, -40)},
                  {"Furnace relay", vec(-27, 24, 21.3)},
                  {"Turbine relay", vec(27, 24, 21.3)},
                  {"East lift", eastLift},
                  {"Gold gate", vec(26, 56, 40)},
                  {"Crown ring", vec(2, 56, 18)}};
    checkDefinitionHead(head);
    content.definition = definitionHeadText(head) + foundryBlock;
    // the warden's post lies within the crown ring's reach
    contentCheck(std::hypot(4.0 - 2.0, 19.0 - 18.0) < 17.5, "warden inside the crown ring");

    std::vector<FoundryFloorRecord> floors = foundryFloors();
    std::vector<FoundrySolidRecord> solids = foundrySolids();
    checkFoundry(floors, solids);

    ElementList& land = content.landscape;
    for (const FoundryFloorRecord& f : floors)
        addFloorLooks(land, f);
    for (const FoundrySolidRecord& s : solids) {
        // The furnace is found by its corner and height. If those change in foundrySolids alone,
        // it is drawn as a plain block; the collision entry stays a box either way.
        if (std::fabs(s.x0 + 6) < 0.01 && std::fabs(s.z0 - 27) < 0.01 && std::fabs(s.height - 20) < 0.01) {
            addFurnaceLooks(land);
            continue;
        }
        land.block(vec(s.x0, s.base, s.z0), vec(s.x1, s.base + s.height, s.z1), {0x6a7498, 7});
    }
    addHall(land);

    // The tail keeps the order of these calls, and the loader expects that order: floors and
    // solids, then bots, cage and turbine.
    addRecordEntry(content, "collision/decks", floors);
    addRecordEntry(content, "collision/solids", solids);

    const BotShape shapes[3] = {{0.87, 0.139, 0.287, 1.392, 0.43, 1.9, 0x5a6a9a, 0x64fcff},
                                {0.66, 0.346, 0.68, 1.25, 1.05, 1.75, 0x8a5a3a, 0xff4224},
                                {3.05, 0.526, 1.28, 4.85, 1.5, 6.6, 0xc8a040, 0xffe1a0}};
    const char* names[3] = {"sentry", "ram", "warden"};
    ElementList previewBots;
    for (int k = 0; k < 3; ++k) {
        ElementList body = botBody(shapes[k], k), armL = botArm(shapes[k], -1, k), armR = botArm(shapes[k], 1, k);
        ElementList leg = botLeg(shapes[k], k);
        addModelEntry(content, std::string(names[k]) + "/body", body, 32000);
        addModelEntry(content, std::string(names[k]) + "/arm-l", armL, 32000);
        addModelEntry(content, std::string(names[k]) + "/arm-r", armR, 32000);
        addModelEntry(content, std::string(names[k]) + "/leg", leg, 32000);
        // assembled for the preview at the posts of this kind
        ElementList whole = body;
        const BotShape& b = shapes[k];
        whole.append(armL.placed(vec(-b.shoulderX, b.shoulderY, 0), 0));
        whole.append(armR.placed(vec(b.shoulderX, b.shoulderY, 0), 0));
        whole.append(leg.placed(vec(-b.hipX, b.hipHeight, 0), 0));
        whole.append(leg.placed(vec(b.hipX, b.hipHeight, 0), 0));
        for (int p = 0; p < 8; ++p) {
            int type = p == 7 ? 2 : (p == 1 || p == 3 || p == 4) ? 1 : 0;
            // Half a turn makes the models, built facing +z, look towards -z, where the camera
            // stands.
            if (type == k)
                previewBots.append(whole.placed(posts[p].position, contentPi));
        }
    }

    ElementList cage;
    cage.block(vec(-3, -0.25, -3), vec(3, 0, 3), {0x3a4a7a, 7});
    for (double x : {-2.9, 2.9})
        for (double z : {-2.9, 2.9})
            cage.bar(vec(x, 0, z), vec(x, 3.4, z), 0.16, 0.16, {0xd8a040, 7});
    // Three sides get rails; -x stays open, the side where the route waits at x 24.
    for (double y : {1.1, 3.4}) {
        cage.bar(vec(-2.9, y, -2.9), vec(2.9, y, -2.9), 0.1, 0.1, {0xd8a040, 7});
        cage.bar(vec(-2.9, y, 2.9), vec(2.9, y, 2.9), 0.1, 0.1, {0xd8a040, 7});
        cage.bar(vec(2.9, y, -2.9), vec(2.9, y, 2.9), 0.1, 0.1, {0xd8a040, 7});
    }
    cage.block(vec(-3, 3.4, -3), vec(3, 3.6, 3), {0x2a3458, 7});
    cage.arc(vec(0, 0.02, 0), vec(1, 0, 0), vec(0, 0, 1), 2.4, 0.2, 32, 2 * contentPi, 0, {0x64fcff, 4});
    addModelEntry(content, "cage", cage, 32000);

    ElementList turbine;
    turbine.tube(vec(0, 0, -0.6), vec(0, 0, 0.6), 0.7, 0.7, 20, {0xd8a040, 7});
    for (int k = 0; k < 6; ++k) {
        double a = k * contentPi / 3;
        Vec3 tip = vec(3.2 * detCos(a), 3.2 * detSin(a), 0);
        // Centre 0.55 and half length 0.42 of the tip vector span 0.13 to 0.97 of 3.2, about 0.42
        // to 3.1: each blade starts inside the 0.7 hub and ends short of the ring at 3.4.
        turbine.box(tip * 0.55f, tip * 0.42f, vec(-detSin(a), detCos(a), 0) * 0.35f, vec(0, 0, 0.08), {0x8a94b8, 7});
    }
    turbine.arc(vec(0, 0, 0.2), vec(1, 0, 0), vec(0, 1, 0), 3.4, 0.2, 48, 2 * contentPi, 0, {0x64fcff, 4});
    addModelEntry(content, "turbine", turbine, 32000);

    content.previewExtras.append(previewBots);
    content.previewExtras.append(cage.placed(vec(28, 24, -17), 0));
    for (int i = 0; i < 3; ++i)
        content.previewExtras.append(turbine.placed(vec(25 + 8 * i, 27.45, 27.36), 0));
    content.camera.eye = vec(-6, 9, -46.5);
    content.camera.target = vec(3, 20, 8);
    content.camera.fieldOfView = 1.15;
    // The three colours repeat the head's first three sky colours, so change both to keep the
    // picture like the World.
    content.camera.skyTop = 0x070b1c;
    content.camera.skyHorizon = 0x1c2448;
    content.camera.fog = 0x261c2c;
    content.camera.fogDensity = 0.005;
    content.camera.sun = vec(-0.35, 0.8, 0.45);
    content.atlas = {27, 2, 0, 0.5};
    content.sound = {27, 110.0, 4};
    return content;
}

} // namespace talq
