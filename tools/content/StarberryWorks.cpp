// Starberry Works: the sweet factory. A tall hall round the central kettle column, galleries at
// 6 (ingredient hoppers, star press) and 12 (mixer, glaze, the upper bridge), stairs at both
// sides, the belt, the conveyor and the packing counter on the ground floor, the goods lift.
#include "tools/content/WorldKit.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

// The clear-ground grid and the walks in checkFactory use these coordinates as plain numbers, so
// moving the spawn means moving those points too.
const Vec3 spawnPoint = {-7, 0, -21};

// The casts are needed because the braces would refuse a narrowing from a double parameter to a
// float field.
GalleryRampRecord ramp(double x0, double z0, double x1, double z1, double base, double rise)
{
    return {static_cast<float>(x0), static_cast<float>(z0),   static_cast<float>(x1),
            static_cast<float>(z1), static_cast<float>(base), static_cast<float>(rise)};
}

// Each span is a rectangle x0, z0 to x1, z1 whose floor is base at z0 and base + rise at z1, so
// stairs climb towards +z and a rise of 0 means a level gallery. The west stair gains 6 over the
// 11 from z = -16 to -5 and stands at 3 halfway, at z = -10.5. The upper stairs overlap the
// galleries at 6 between z = 3 and 8; rampFloor settles which of the two floors a walker is on.
std::vector<GalleryRampRecord> galleries()
{
    return {
        ramp(-18.8, -16, -16.2, -5, 0, 6), // west stair up to the ingredient gallery
        ramp(-27, -5, -15, 8, 6, 0),       // ingredient gallery: the hoppers
        ramp(-18.8, 3, -16.2, 14, 6, 6),   // west stair up to the mixer
        ramp(-27, 14, 27, 22.5, 12, 0),    // the upper gallery and bridge: mixer, glaze, lift
        ramp(16.2, 3, 18.8, 14, 6, 6),     // east stair between the press and the glaze
        ramp(15, -5, 27, 8, 6, 0),         // press gallery
        ramp(16.2, -16, 18.8, -5, 0, 6),   // east stair down to the packing floor
    };
}

// The arguments are a centre and half extents, not two corners: the mint hopper at y 7.6 with half
// height 0.8 fills 6.8 to 8.4.
VolumeBoxRecord machine(double cx, double cy, double cz, double hx, double hy, double hz)
{
    return {{quantise(cx), quantise(cy), quantise(cz)}, {quantise(hx), quantise(hy), quantise(hz)}};
}

// The position in this list is a volume's identity: addMachineLooks picks a shape by index, 0 for
// the conveyor up to 16 for the last syrup tank. Add new volumes after the tanks, or renumber the
// cases there.
std::vector<VolumeBoxRecord> machines()
{
    std::vector<VolumeBoxRecord> list = {
        machine(9, 0.6, -16.17, 6, 0.6, 0.5),    // conveyor
        machine(24, 0.5, -19, 2, 0.5, 0.9),      // packing counter
        machine(-24.7, 7.6, -2, 1.2, 0.8, 1.2),  // mint hopper
        machine(-24.7, 7.6, 2, 1.2, 0.8, 1.2),   // berry hopper
        machine(-24.7, 7.6, 6, 1.2, 0.8, 1.2),   // honey hopper
        machine(-23, 13, 21.8, 1.6, 1, 0.9),     // mixer
        machine(23, 13, 21.8, 1.6, 1, 0.9),      // glaze
        machine(26.5, 7.5, 1, 2.2, 1.5, 2.2),    // star press
        machine(11.5, 6, 23.6, 1.6, 6, 0.7),     // goods lift shaft
        machine(17, 9.3, 1, 9.6, 0.35, 0.5),     // star belt, above the press gallery walkers
        machine(0, 1.65, -8.85, 1.6, 0.3, 3.85), // chutes
        machine(12.9, 10, 1, 2.1, 1.2, 1.6),     // gear housing
        machine(-30, 2, -18, 1.5, 2, 1.5),       // syrup tanks along the walls
        machine(-30, 2, -8, 1.5, 2, 1.5),        machine(-30, 2, 12, 1.5, 2, 1.5), machine(30, 2, 12, 1.5, 2, 1.5),
        machine(30, 2, -6, 1.5, 2, 1.5),         machine(28, 1, -23, 1, 1, 1), // parcel stacks by the packing
        machine(-26, 1, -14, 1, 1, 1),           machine(-26, 1, 18, 1, 1, 1),     machine(26, 1, 18, 1, 1, 1),
        machine(-12, 0.5, -23, 1.5, 0.5, 0.6), // bench by the exit
    };
    return list;
}

// Returns the highest floor the walker can reach from height p.y, with the ground at 0 as the
// fallback, so stacked floors resolve by the height passed in. At x = -17.5, z = 8 the gallery
// lies at 6 and the stair over it at 8.73: a walker at 6 stays on the gallery, one at 8.6 gets the
// stair.
double rampFloor(const std::vector<GalleryRampRecord>& ramps, Vec3 p)
{
    double best = 0;
    for (const GalleryRampRecord& r : ramps) {
        if (p.x < r.x0 || p.x > r.x1 || p.z < r.z0 || p.z > r.z1)
            continue;
        // Linear between the two z edges. The division relies on z0 < z1, which checkFactory tests
        // before it calls this function.
        double s = r.base + (p.z - r.z0) * r.rise / (r.z1 - r.z0);
        // A floor more than 0.54 above the feet is out of reach and is passed over, which is what
        // lets a walker pass under a gallery without being lifted onto it.
        if (p.y + 0.54 >= s)
            best = std::max(best, s);
    }
    return best;
}

// Tests whether a body of radius r and height 1.8 fits with its feet at p. It does not look for a
// floor, so callers set p.y from rampFloor first.
bool factoryFree(const std::vector<GalleryRampRecord>& ramps, const std::vector<VolumeBoxRecord>& boxes, Vec3 p,
                 double r)
{
    // These limits lie inside the drawn walls at 33 and 25.5. With r = 0.32 the feet may go to z =
    // -24.48, just enough for the way-out walk, which ends at -24.4.
    if (std::fabs(p.x) > 32.38 - r || std::fabs(p.z) > 24.8 - r)
        return false;
    // The kettle blocks at every height, since p.y is not read here. Its radius of 6.45 is a
    // little more than the drawn shell's 6.2, and the centre is at z = 1, not 0.
    if (std::hypot(p.x, p.z - 1.0) < r + 6.45)
        return false;
    for (const VolumeBoxRecord& b : boxes) {
        // Both ends are inclusive, so feet level with a box's top still count as touching it. The
        // star belt's underside at 8.95 clears a walker on the press gallery, whose head is at
        // 7.8.
        bool overlap = b.centre[1] - b.half[1] <= p.y + 1.8 && p.y <= b.centre[1] + b.half[1];
        // The box is grown by r on each side with square corners. The mint hopper's face at x =
        // -23.5 therefore keeps a walker of radius 0.32 back to about -23.18.
        if (overlap && r + b.half[0] > std::fabs(p.x - b.centre[0]) && r + b.half[2] > std::fabs(p.z - b.centre[2]))
            return false;
    }
    // Stops a walker from entering the low wedge beneath a stair. Level galleries are skipped
    // because they sit at 6 and 12, far above the floor below them.
    for (const GalleryRampRecord& g : ramps) {
        if (g.rise == 0)
            continue;
        if (g.x0 - r < p.x && p.x < g.x1 + r && g.z0 < p.z && p.z < g.z1) {
            double s = g.base + (p.z - g.z0) * g.rise / (g.z1 - g.z0);
            // Blocks when the stair surface is more than 0.58 but less than 2.2 above the feet.
            // From the ground a surface at 1.5 blocks and one at 3 can be walked under. The 0.58
            // must stay above the 0.54 reach of rampFloor, or a step it accepts would be refused
            // here.
            if (p.y < s - 0.58 && p.y + 2.2 > s)
                return false;
        }
    }
    return true;
}

double walkLeg(const std::vector<GalleryRampRecord>& ramps, const std::vector<VolumeBoxRecord>& boxes, Vec3 from,
               Vec3 to, double y, const std::string& what)
{
    // Only x and z of the two ends count; the height comes from y and then from the floors met on
    // the way.
    double length = std::hypot(to.x - from.x, to.z - from.z);
    // Truncation makes the samples slightly wider than 0.2 at times: a leg of 0.5 gets 2 steps of
    // 0.25. The minimum of 1 avoids dividing by zero on a leg of no length.
    int steps = std::max(1, static_cast<int>(length / 0.2));
    for (int i = 0; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        Vec3 p = vec(from.x + (to.x - from.x) * t, y, from.z + (to.z - from.z) * t);
        double f = rampFloor(ramps, p);
        // Here y is still the floor of the previous sample. The climb limit of 0.47 is tighter
        // than the 0.54 reach of rampFloor, so a ledge of 0.5 is found as a floor and then fails
        // this check.
        contentCheck(f - y <= 0.47 && y - f <= 0.54, what + ": step at " + defPoint(p));
        // The body must stand on the new floor before the obstacle test, because boxes and stair
        // undersides are judged by the height of the feet.
        p.y = static_cast<float>(f);
        contentCheck(factoryFree(ramps, boxes, p, 0.32), what + ": blocked at " + defPoint(p));
        y = f;
    }
    // The final height goes back to the caller so that the next leg starts on the right level.
    return y;
}

// Shapes a player reads as the machine, inside machine volume i (machines() order) from lo to hi:
// the conveyor and packing belts, the three flavour hoppers, the star press and the syrup tanks.
// False leaves the volume to a plain tinted block.
bool addMachineLooks(ElementList& land, std::size_t i, Vec3 lo, Vec3 hi)
{
    const Vec3 c = (lo + hi) * 0.5f;
    const Paint steel{0xd8c8c0, 7}, brass{0xd8a040, 7}, belt{0x3a2a2a, 14};
    auto belts = [&](double topY) {
        // a belt on rollers between two rails, along x
        land.block(vec(lo.x, lo.y, lo.z + 0.08), vec(hi.x, topY - 0.3, hi.z - 0.08), {0xb08ae0, 7});
        land.block(vec(lo.x, topY - 0.12, lo.z + 0.1), vec(hi.x, topY - 0.04, hi.z - 0.1), belt);
        for (double z : {lo.z + 0.05, hi.z - 0.05})
            land.bar(vec(lo.x, topY - 0.02, z), vec(hi.x, topY - 0.02, z), 0.1, 0.12, brass);
        // Rollers sit 0.6 apart starting 0.3 in from the end; on the conveyor, which runs from x =
        // 3 to 15, that gives 20 of them, the last at 14.7.
        for (double x = lo.x + 0.3; x < hi.x; x += 0.6)
            land.tube(vec(x, topY - 0.2, lo.z + 0.1), vec(x, topY - 0.2, hi.z - 0.1), 0.08, 0.08, 8, steel);
    };
    // Volumes without a case, such as the mixer, the glaze, the lift shaft and the parcel stacks,
    // reach the default and are drawn as blocks by the caller.
    switch (i) {
    case 0: // conveyor
        belts(hi.y);
        return true;
    case 1: { // packing counter: a drawer cabinet under a timber top, flat boxes and tape on it,
        // and the raised rear shelf on which the order's parcel is folded
        const Paint timber{0xd8a060, 13}, cabinet{0xe8d8f0, 7}, pink{0xff6a9a, 7}, card{0xc8a070, 13};
        land.block(vec(lo.x + 0.1, lo.y, lo.z + 0.1), vec(hi.x - 0.1, lo.y + 0.1, hi.z - 0.1), {0x3a2a2a, 13});
        land.block(vec(lo.x + 0.05, lo.y + 0.1, lo.z + 0.05), vec(hi.x - 0.05, hi.y - 0.1, hi.z - 0.05), cabinet);
        // Three columns of two drawers. The counter is 4 wide, so 3.6 remains after the margins:
        // columns start every 1.2 and each front is 1.1 wide, leaving a gap of 0.1.
        for (int k = 0; k < 3; ++k) {
            const double x0 = lo.x + 0.2 + k * (hi.x - lo.x - 0.4) / 3, x1 = x0 + (hi.x - lo.x - 0.4) / 3 - 0.1;
            for (double y0 : {lo.y + 0.18, lo.y + 0.52}) {
                land.block(vec(x0, y0, hi.z - 0.05), vec(x1, y0 + 0.28, hi.z - 0.03), pink);
                land.bar(vec(0.5 * (x0 + x1) - 0.15, y0 + 0.2, hi.z - 0.01),
                         vec(0.5 * (x0 + x1) + 0.15, y0 + 0.2, hi.z - 0.01), 0.03, 0.03, brass);
            }
        }
        land.block(vec(lo.x - 0.05, hi.y - 0.1, lo.z - 0.05), vec(hi.x + 0.05, hi.y, hi.z + 0.05), timber);
        land.bar(vec(lo.x - 0.05, hi.y - 0.05, hi.z + 0.07), vec(hi.x + 0.05, hi.y - 0.05, hi.z + 0.07), 0.04, 0.1,
                 brass);
        // The boxes are 0.04 thick but stacked every 0.05, and each is set in a little further
        // than the last, so the edges of the pile read as separate sheets.
        for (int k = 0; k < 4; ++k)
            land.block(vec(lo.x + 0.25 + 0.012 * k, hi.y + 0.05 * k, lo.z + 0.5),
                       vec(lo.x + 0.85 - 0.01 * k, hi.y + 0.05 * k + 0.04, hi.z - 0.45), card);
        land.tube(vec(lo.x + 1.25, hi.y, c.z + 0.2), vec(lo.x + 1.25, hi.y + 0.07, c.z + 0.2), 0.09, 0.09, 16,
                  {0xf0e0c0, 0});
        // Raised by 0.005 so that the dark core ends above the roll around it instead of sharing
        // its top plane.
        land.tube(vec(lo.x + 1.25, hi.y + 0.005, c.z + 0.2), vec(lo.x + 1.25, hi.y + 0.075, c.z + 0.2), 0.045, 0.045,
                  12, {0x6a4a3a, 0});
        // The shelf runs past the counter's right end and behind its back edge. Its heights below
        // (1.2 to 1.63) are absolute and not taken from hi.y, so they fit only a counter standing
        // on the ground floor.
        const double s0 = lo.x + 1.65, s1 = hi.x + 0.5, back = lo.z - 0.85;
        for (double x : {s0 + 0.08, s1 - 0.08}) {
            land.bar(vec(x, hi.y, lo.z + 0.06), vec(x, 1.55, lo.z + 0.06), 0.07, 0.07, brass);
            land.bar(vec(x, 1.2, lo.z + 0.06), vec(x, 1.52, back + 0.15), 0.05, 0.05, brass);
        }
        land.block(vec(s0, 1.55, back), vec(s1, 1.61, lo.z + 0.1), timber);
        land.bar(vec(s0, 1.63, back + 0.02), vec(s1, 1.63, back + 0.02), 0.03, 0.04, brass);
        return true;
    }
    case 2:
    case 3:
    case 4: { // mint, berry and honey hoppers: funnels on legs with a flavour band
        const std::uint32_t flavour[3] = {0x29e7db, 0xef245d, 0xffac1b};
        // The index is valid only because the three case labels are 2, 3 and 4; moving the hoppers
        // in machines() means changing this offset as well.
        const Paint band{flavour[i - 2], 4};
        land.tube(vec(c.x, lo.y + 0.55, c.z), vec(c.x, hi.y - 0.12, c.z), 0.35, 1.15, 24, steel);
        land.tube(vec(c.x, hi.y - 0.12, c.z), vec(c.x, hi.y, c.z), 1.18, 1.18, 24, band);
        land.tube(vec(c.x, lo.y + 0.2, c.z), vec(c.x, lo.y + 0.55, c.z), 0.2, 0.35, 12, brass);
        for (double dx : {-0.8, 0.8})
            for (double dz : {-0.8, 0.8})
                land.bar(vec(c.x + dx, lo.y, c.z + dz), vec(c.x + dx * 0.9, hi.y - 0.2, c.z + dz * 0.9), 0.08, 0.08,
                         brass);
        return true;
    }
    case 7: { // star press: a bed, two columns, a crown and the ram between them
        land.block(vec(lo.x, lo.y, lo.z), vec(hi.x, lo.y + 0.6, hi.z), {0x8a5a8a, 7});
        for (double z : {lo.z + 0.4, hi.z - 0.4})
            land.tube(vec(c.x, lo.y + 0.6, z), vec(c.x, hi.y - 0.6, z), 0.28, 0.28, 12, steel);
        land.block(vec(lo.x + 0.4, hi.y - 0.6, lo.z), vec(hi.x - 0.4, hi.y, hi.z), {0xff6a9a, 7});
        land.block(vec(c.x - 0.9, hi.y - 1.3, c.z - 0.9), vec(c.x + 0.9, hi.y - 0.6, c.z + 0.9), {0xb08ae0, 7});
        land.arc(vec(c.x, lo.y + 0.62, c.z), vec(1, 0, 0), vec(0, 0, 1), 0.8, 0.14, 5, 2 * contentPi, 0, {0xffac1b, 4});
        return true;
    }
    case 12:
    case 13:
    case 14:
    case 15:
    case 16: { // syrup tanks: banded drums with a domed lid
        // The drum stops 0.3 short of the volume's top, and the lid, a blob of half height 0.3
        // centred there, fills the rest exactly.
        land.tube(vec(c.x, lo.y, c.z), vec(c.x, hi.y - 0.3, c.z), hi.x - c.x, hi.x - c.x, 24, {0xf0c8d8, 7});
        land.blob(vec(c.x, hi.y - 0.3, c.z), vec(hi.x - c.x, 0.3, hi.z - c.z), 24, 6, 0, {0xf0c8d8, 7});
        // The bands are 0.03 wider than the drum so that they stand proud of its surface.
        for (double y : {lo.y + 0.8, lo.y + 2.6})
            land.tube(vec(c.x, y, c.z), vec(c.x, y + 0.18, c.z), hi.x - c.x + 0.03, hi.x - c.x + 0.03, 24, brass);
        return true;
    }
    default: return false;
    }
}

// Tests the tables against plain limits first, then walks the floor the way a player would: up the
// west side, over the bridge, down the east side, to the lift and back out. The limits must come
// first, since the walks divide by the length of each span.
void checkFactory(const std::vector<GalleryRampRecord>& ramps, const std::vector<VolumeBoxRecord>& boxes,
                  const std::vector<SiteLine>& sites)
{
    contentCheck(ramps.size() >= 7 && ramps.size() <= 24 && boxes.size() >= 20 && boxes.size() <= 512, "factory floor");
    // Requires z0 < z1 for the slope division and a rise of at least 0. The steepest stair allowed
    // is 0.55 per unit; the stairs here use 6 / 11, about 0.545, so shortening one even slightly
    // can fail the check.
    for (const GalleryRampRecord& r : ramps)
        contentCheck(r.x0 >= -34 && r.x0 < r.x1 && r.x1 <= 34 && r.z0 >= -26 && r.z0 < r.z1 && r.z1 <= 26 &&
                         r.base >= 0 && r.base <= 12 && r.rise >= 0 && r.rise <= 0.55f * (r.z1 - r.z0) &&
                         r.base + r.rise <= 12,
                     "gallery span");
    for (const VolumeBoxRecord& b : boxes)
        for (int k = 0; k < 3; ++k)
            contentCheck(std::fabs(b.centre[k]) <= 34 && b.half[k] > 0 && b.half[k] <= 33, "machine volume");
    contentCheck(factoryFree(ramps, boxes, spawnPoint, 0.32) && rampFloor(ramps, spawnPoint) == 0, "factory entry");
    // The site's own height is passed in, so the floor found is the one on its level. The star
    // press at y = 6 is compared with the gallery at 6 and not with the ground.
    for (const SiteLine& site : sites)
        contentCheck(std::fabs(rampFloor(ramps, site.position) - site.position.y) < 0.1,
                     "workstation height " + site.name);

    // Shared by the walks below through the lambda's reference capture. Each route continues at
    // the height where the last one stopped, so their order matters, and the y values in the
    // points are ignored.
    double y = 0;
    auto route = [&](std::initializer_list<Vec3> points, const std::string& what) {
        // Pointing into the list is fine here because its elements live until the route call has
        // ended.
        const Vec3* prev = nullptr;
        for (const Vec3& p : points) {
            if (prev)
                y = walkLeg(ramps, boxes, *prev, p, y, what);
            prev = &p;
        }
    };
    route({spawnPoint, vec(-7, 0, -19.2), vec(-17.5, 0, -19.2), vec(-17.5, 0, -2.37)}, "west stair");
    contentCheck(std::fabs(y - 6) < 0.01, "ingredient gallery at 6");
    // After the honey hopper the walk goes back to z = 2 and enters the stair at its foot, z = 3.
    // Stepping across at z = 6 would meet the stair surface at 7.64, too high to climb and too low
    // to pass beneath.
    route({vec(-17.5, 0, -2.37), vec(-20.23, 0, -2.33), vec(-20.23, 0, -2), vec(-20.23, 0, 6), vec(-20.23, 0, 2),
           vec(-17.5, 0, 2), vec(-17.5, 0, 18.22)},
          "hoppers and the mixer stair");
    contentCheck(std::fabs(y - 12) < 0.01, "mixer gallery at 12");
    // The walk leaves the stair near its foot, where its surface is only about 0.17 above the
    // press gallery; further up the drop would exceed 0.54.
    route({vec(-17.5, 0, 18.22), vec(-23, 0, 17.72), vec(0, 0, 18.15), vec(23, 0, 17.73), vec(17.5, 0, 18.19),
           vec(17.5, 0, 3.03), vec(20.63, 0, 3.72)},
          "bridge, glaze and press");
    contentCheck(std::fabs(y - 6) < 0.02, "press gallery at 6");
    route({vec(20.63, 0, 3.72), vec(17.5, 0, 2.86), vec(17.5, 0, -18.55)}, "east stair");
    contentCheck(std::fabs(y) < 0.01, "packing floor at 0");
    // This walk ends under the upper gallery, where the floor at 12 is out of reach from 0 and
    // rampFloor keeps returning the ground.
    route({vec(17.5, 0, -18.55), vec(21, 0, -17.04), vec(24, 0, -16.28), vec(21, 0, -17.12), vec(20, 0, -18.5),
           vec(-7, 0, -18.74), vec(-10, 0, -18.8), vec(-10, 0, 14.44), vec(11.5, 0, 14.44), vec(11.5, 0, 19.43)},
          "ground floor to the goods lift");
    // The ride itself is not walked, so the landing is tested as a single point with the height
    // given as 12.
    contentCheck(std::fabs(rampFloor(ramps, vec(11.5, 12, 19.23)) - 12) < 1e-6 &&
                     factoryFree(ramps, boxes, vec(11.5, 12, 19.23), 0.32),
                 "goods lift top at 12");
    y = 0;
    route({vec(11.5, 0, 19.43), vec(11.5, 0, 14.44), vec(-10, 0, 14.44), vec(-10, 0, -18.75), vec(-7, 0, -20),
           vec(-7, 0, -24.4)},
          "way out");
    // Covers 29 by 7 points. Steps of 0.25 and 0.5 are exact in binary, so the loops do reach z =
    // -14 and x = -5.5.
    for (double z = -21; z <= -14; z += 0.25)
        for (double x = -8.5; x <= -5.5; x += 0.5)
            contentCheck(factoryFree(ramps, boxes, vec(x, 0, z), 0.32), "portal ground ahead of the spawn");
}

} // namespace

// Builds the definition text, checks the floor plan, then draws. The same two tables feed the
// checks, the drawing and the collision records, so what is seen and what blocks a walker come
// from one source.
WorldContent buildStarberryWorks()
{
    WorldContent content;
    content.world = 5;
    content.slug = "starberry-works";

    DefinitionHead head;
    head.id = 1012;
    head.slug = "starberry-works";
    head.title = "Starberry Works";
    head.category = "Work";
    head.hint = "Fill a hopper, mix, glaze and press the star drops, then pack the order for the goods lift.";
    head.boundsLabel = "Works";
    head.spawn = spawnPoint;
    head.sky = 29;
    head.skyColours[0] = 0x3a4a8a;
    head.skyColours[1] = 0xffb070;
    head.skyColours[2] = 0xe8c8a0;
    head.skyColours[3] = 0xfff0d0;
    head.skyDensity = 0.007;
    double sun[3] = {-0.57, 0.86, 0.43};
    double len = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    // The direction is stored at unit length: dividing by 1.118 gives about -0.510, 0.769, 0.385.
    for (int k = 0; k < 3; ++k)
        head.surface[k] = quantiseDecimal(sun[k] / len);
    head.surface[3] = 0.3;
    head.surface[4] = 0.5;
    head.surface[5] = 0.35;
    head.motesCount = 180;
    head.motesColour = 0xffd0e0;
    // The heights here have to match the floors in galleries() to within 0.1, which checkFactory
    // tests for each entry.
    head.sites = {{"Mint", vec(-22.5, 6, -2)},    {"Berry", vec(-22.5, 6, 2)},   {"Honey", vec(-22.5, 6, 6)},
                  {"Mixer", vec(-23, 12, 19.6)},  {"Glaze", vec(23, 12, 19.6)},  {"Star press", vec(23, 6, 3.72)},
                  {"Packing", vec(24, 0, -18.5)}, {"Lift", vec(11.5, 0, 21.25)}, {"The Schematic", vec(-7, 0, -24)}};
    checkDefinitionHead(head);
    content.definition = definitionHeadText(head) + "batch 1 3 1 3.5 2.25 1.6 3.4\n";

    std::vector<GalleryRampRecord> ramps = galleries();
    std::vector<VolumeBoxRecord> boxes = machines();
    checkFactory(ramps, boxes, head.sites);

    ElementList& land = content.landscape;
    // marble floor, walls with amber windows, the roof high above the berry wheels
    // (open over the two paddle channels, which a grate covers)
    addSlab(land, -33, -25.5, 33, -13, 0, 0.4, {0xe8dcc8, 19});
    addSlab(land, -33, -8, 33, 25.5, 0, 0.4, {0xe8dcc8, 19});
    // The gaps between these spans, -12.5 to -7.5 and 7.5 to 12.5, are the openings for the paddle
    // channels drawn further down at x = -10 and 10 with half width 2.5.
    const double spans[3][2] = {{-33, -12.5}, {-7.5, 7.5}, {12.5, 33}};
    for (const auto& span : spans)
        addSlab(land, span[0], -13, span[1], -8, 0, 0.4, {0xe8dcc8, 19});
    const double c[4][2] = {{-33, -25.5}, {33, -25.5}, {33, 25.5}, {-33, 25.5}};
    // The modulo closes the loop from the last corner to the first. Going round in this order
    // turns the right-handed normal of each wall towards the hall.
    for (int i = 0; i < 4; ++i) {
        const double* a = c[i];
        const double* b = c[(i + 1) % 4];
        land.quad(vec(a[0], 0, a[1]), vec(b[0], 0, b[1]), vec(b[0], 40, b[1]), vec(a[0], 40, a[1]), {0xc87a4a, 10});
    }
    land.block(vec(-33, 40, -25.5), vec(33, 40.6, 25.5), {0x6a4a3a, 14});
    for (int k = 0; k < 12; ++k)
        land.bar(vec(-33 + 5.5 * k, 40, -25.5), vec(-33 + 5.5 * k, 40, 25.5), 0.5, 1.2, {0x8a5a3a, 7});
    // galleries and stairs as the ramps describe them
    for (const GalleryRampRecord& r : ramps) {
        Vec3 a = vec(r.x0, r.base, r.z0), b = vec(r.x0, r.base + r.rise, r.z1), cc = vec(r.x1, r.base + r.rise, r.z1),
             d = vec(r.x1, r.base, r.z0);
        land.quad(a, b, cc, d, {r.rise > 0 ? 0xd8a878u : 0xf0e4d0u, static_cast<std::uint32_t>(r.rise > 0 ? 7 : 19)});
        // The underside uses the same corners 0.35 lower in reverse order, so that it faces down.
        land.quad(b - vec(0, 0.35, 0), a - vec(0, 0.35, 0), d - vec(0, 0.35, 0), cc - vec(0, 0.35, 0), {0x8a6a4a, 13});
        // Only level galleries get posts, from the ground up to the deck every 4 units along the
        // z0 edge; the press gallery has them at x = 16, 20 and 24.
        if (r.rise == 0)
            for (double x = r.x0 + 1; x < r.x1; x += 4)
                land.bar(vec(x, 0, r.z0 + 0.3), vec(x, r.base, r.z0 + 0.3), 0.35, 0.35, {0xb08a60, 7});
    }
    // brass rails along the galleries' open edges and both sides of the stairs (the walks onto the
    // stairs and along the bridge stay open)
    const Paint rail{0xd8a040, 7};
    addRailing(land, vec(-15, 6, -5), vec(-15, 6, 8), 1.0, rail);
    addRailing(land, vec(15, 6, -5), vec(15, 6, 8), 1.0, rail);
    // The openings at 16.2 to 18.8 on both sides equal the width of the upper stairs in
    // galleries(); change them together.
    const double bridgeSpans[3][2] = {{-27, -18.8}, {-16.2, 16.2}, {18.8, 27}};
    for (const auto& span : bridgeSpans)
        addRailing(land, vec(span[0], 12, 14), vec(span[1], 12, 14), 1.0, rail);
    for (const GalleryRampRecord& r : ramps)
        if (r.rise > 0)
            for (double x : {static_cast<double>(r.x0), static_cast<double>(r.x1)})
                addRailing(land, vec(x, r.base, r.z0), vec(x, r.base + r.rise, r.z1), 1.0, rail);
    // the kettle: a bowl of syrup the balloon whisk turns in, and above it an open frame of ribs
    // and rings round the berry wheels, so the machinery inside stays in sight
    land.tube(vec(0, 0, 1), vec(0, 9, 1), 6.2, 5.95, 48, {0xf0c8d8, 12});
    land.arc(vec(0, 9.0, 1), vec(1, 0, 0), vec(0, 0, 1), 2.975, 5.95, 48, 2 * contentPi, 0, {0xff6a9a, 24});
    // This ring lies 0.03 above the marble so that the two surfaces do not share a plane.
    land.arc(vec(0, 0.03, 1), vec(1, 0, 0), vec(0, 0, 1), 7.2, 1.6, 48, 2 * contentPi, 0, {0xff9ac8, 24});
    for (int k = 0; k < 16; ++k) {
        double a = k * contentPi / 8;
        land.tube(vec(6.0 * detCos(a), 9, 1 + 6.0 * detSin(a)), vec(5.4 * detCos(a), 36, 1 + 5.4 * detSin(a)), 0.16,
                  0.14, 8, {0xd8a040, 7});
    }
    for (double y : {6.0, 9.0, 12.0, 18.0, 24.0, 30.0, 36.0}) {
        // The rings follow the inward lean of the ribs: the radius is 6.3 up to y = 9, about 6.03
        // at 18 and 5.5 at 36.
        double r = 6.3 - 0.8 * std::max(0.0, y - 9.0) / 27.0;
        land.arc(vec(0, y, 1), vec(1, 0, 0), vec(0, 0, 1), r, 0.5, 48, 2 * contentPi, 0, {0xd8a040, 7});
    }
    // machines drawn over their volumes
    std::uint32_t tints[6] = {0xff6a9a, 0x29e7db, 0xef245d, 0xffac1b, 0xb08ae0, 0x8ad86a};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const VolumeBoxRecord& b = boxes[i];
        Vec3 centre = vec(b.centre[0], b.centre[1], b.centre[2]);
        Vec3 half = vec(b.half[0], b.half[1], b.half[2]);
        Vec3 lo = centre - half;
        // the goods-lift button's floor label stands just in front of the shaft: its face steps back
        if (std::fabs(b.centre[0] - 11.5) < 0.01 && std::fabs(b.centre[2] - 23.6) < 0.01)
            lo.z += 0.3f;
        if (!addMachineLooks(land, i, lo, centre + half))
            land.block(lo, centre + half, {tints[i % 6], static_cast<std::uint32_t>(i % 3 == 0 ? 14 : 7)});
    }
    // paddle channels under glass, the chutes, the gears, the exit gate
    for (double x : {-10.0, 10.0}) {
        land.block(vec(x - 2.5, -2.4, -13), vec(x + 2.5, -2.0, -8), {0x5a3a2a, 13});
        land.quad(vec(x - 2.5, -2.0, -13), vec(x + 2.5, -2.0, -13), vec(x + 2.5, 0, -13), vec(x - 2.5, 0, -13),
                  {0x8a6a4a, 13});
        land.quad(vec(x + 2.5, -2.0, -8), vec(x - 2.5, -2.0, -8), vec(x - 2.5, 0, -8), vec(x + 2.5, 0, -8),
                  {0x8a6a4a, 13});
        land.quad(vec(x - 2.5, -2.0, -8), vec(x - 2.5, -2.0, -13), vec(x - 2.5, 0, -13), vec(x - 2.5, 0, -8),
                  {0x8a6a4a, 13});
        land.quad(vec(x + 2.5, -2.0, -13), vec(x + 2.5, -2.0, -8), vec(x + 2.5, 0, -8), vec(x + 2.5, 0, -13),
                  {0x8a6a4a, 13});
        // The channels have no part in the floor rules: rampFloor gives 0 across them, and the
        // walk along x = -10 crosses one. The bars therefore lie just below 0, level with the
        // marble.
        for (int k = 0; k <= 6; ++k)
            land.bar(vec(x - 2.4 + 0.8 * k, -0.06, -13), vec(x - 2.4 + 0.8 * k, -0.06, -8), 0.09, 0.12, {0xd8a040, 7});
        for (double z : {-13.0, -8.0})
            land.bar(vec(x - 2.5, -0.06, z), vec(x + 2.5, -0.06, z), 0.14, 0.12, {0xd8a040, 7});
    }
    // The bars run from z = -5 to -12.7, the full length of the chute volume in machines().
    for (double x : {-1.17, 1.17})
        land.bar(vec(x, 1.9, -5), vec(x, 1.4, -12.7), 0.5, 0.3, {0xd8a040, 7});
    for (double z : {-0.22, 2.22})
        land.arc(vec(12.9, 10.05, z), vec(1, 0, 0), vec(0, 1, 0), 1.6, 0.5, 24, 2 * contentPi, 0, {0xd8a040, 7});
    // The gate is centred on x = -7, the line of the spawn and of the last leg of the way-out
    // walk, which passes between its posts.
    land.bar(vec(-8.78, 0, -24), vec(-8.78, 3.2, -24), 0.3, 0.3, {0x29e7db, 4});
    land.bar(vec(-5.22, 0, -24), vec(-5.22, 3.2, -24), 0.3, 0.3, {0x29e7db, 4});
    land.bar(vec(-8.78, 3.2, -24), vec(-5.22, 3.2, -24), 0.3, 0.3, {0x29e7db, 4});
    for (double y : {22.6, 34.0})
        land.arc(vec(0, y, 1), vec(1, 0, 0), vec(0, 1, 0) * 0.0f + vec(0, 0, 1), 4.58, 0.6, 32, 2 * contentPi, 0,
                 {0xef245d, 4});

    // These are the same vectors that passed checkFactory; altering them after that call would
    // record an untested floor plan.
    addRecordEntry(content, "collision/galleries", ramps);
    addRecordEntry(content, "collision/machines", boxes);

    ElementList drop;
    // Five tapering arms, 72 degrees apart in the x-y plane.
    for (int k = 0; k < 5; ++k) {
        double a = k * 2 * contentPi / 5;
        drop.tube(vec(0, 0, 0), vec(0.3 * detCos(a), 0.3 * detSin(a), 0), 0.12, 0.02, 8, {0xfff0f0, 7});
    }
    drop.blob(vec(0, 0, 0), vec(0.16, 0.16, 0.12), 12, 8, 0.05, {0x29e7db, 12});
    addModelEntry(content, "star-drop", drop, 28000);

    ElementList parcel;
    parcel.block(vec(-0.35, 0, -0.3), vec(0.35, 0.45, 0.3), {0xf0c8d8, 7});
    // The ribbon is 0.01 larger than the box on each side so that it lies over the faces instead
    // of in them.
    parcel.block(vec(-0.36, 0.18, -0.31), vec(0.36, 0.26, 0.31), {0xef245d, 4});
    parcel.spindle(vec(0, 0.55, 0), 0.1, {0xffac1b, 4});
    addModelEntry(content, "wrapped-box", parcel, 28000);

    ElementList whisk;
    // Eight hoops over half a turn are enough, because a full circle through the axis shows at
    // both an angle and its opposite.
    for (int k = 0; k < 8; ++k) {
        double a = k * contentPi / 8;
        whisk.arc(vec(0, 0, 0), vec(detCos(a), 0, detSin(a)), vec(0, 1, 0), 2.2, 0.12, 32, 2 * contentPi, 0,
                  {0xd8d8e8, 7});
    }
    whisk.tube(vec(0, 2.2, 0), vec(0, 5, 0), 0.25, 0.25, 12, {0xd8a040, 7});
    addModelEntry(content, "balloon-whisk", whisk, 28000);

    ElementList punch;
    punch.tube(vec(0, 0, 0), vec(0, 0.9, 0), 0.12, 0.12, 12, {0xd8d8e8, 7});
    punch.panel(vec(0, 0, 0), vec(0.2, 0, 0), vec(0, 0, 0.2), 1.0, {0xffac1b, 7});
    addModelEntry(content, "star-punch", punch, 28000);

    ElementList goodsCar;
    // the car floor stands 2 cm proud of the floors it stops at, so the two never fight
    goodsCar.block(vec(-1.5, -0.2, -1.5), vec(1.5, 0.02, 1.5), {0x8a5a3a, 7});
    for (double x : {-1.45, 1.45})
        goodsCar.bar(vec(x, 0, -1.45), vec(x, 2.4, -1.45), 0.1, 0.1, {0xd8a040, 7});
    goodsCar.block(vec(-1.5, 2.4, -1.5), vec(1.5, 2.55, 1.5), {0x8a5a3a, 7});
    addModelEntry(content, "goods-car", goodsCar, 28000);

    ElementList porter;
    porter.blob(vec(0, 1.15, 0), vec(0.3, 0.38, 0.24), 14, 8, 0, {0xf0c8d8, 7});
    porter.blob(vec(0, 1.62, 0), vec(0.2, 0.2, 0.2), 14, 8, 0, {0xffe0c0, 7});
    porter.blob(vec(0, 1.78, 0), vec(0.22, 0.08, 0.22), 12, 4, 0, {0xef245d, 7});
    porter.blob(vec(0, 1.64, 0.17), vec(0.12, 0.04, 0.05), 10, 4, 0, {0x29e7db, 4});
    addModelEntry(content, "porter", porter, 28000);

    ElementList boot;
    // The origin is the upper end and the leg hangs down from it, to about -0.83 at the sole; the
    // arm below is built the same way.
    boot.tube(vec(0, 0, 0), vec(0, -0.7, 0), 0.08, 0.07, 10, {0xf0c8d8, 7});
    boot.blob(vec(0, -0.76, 0.06), vec(0.09, 0.07, 0.15), 10, 6, 0, {0x6a3a2a, 7});
    addModelEntry(content, "boot", boot, 28000);

    ElementList arm;
    arm.tube(vec(0, 0, 0), vec(0, -0.55, 0.05), 0.06, 0.05, 10, {0xf0c8d8, 7});
    arm.blob(vec(0, -0.6, 0.06), vec(0.06, 0.07, 0.06), 8, 5, 0, {0xffe0c0, 7});
    addModelEntry(content, "arm", arm, 28000);

    for (double x : {-6.0, 4.0, 20.0})
        content.previewExtras.append(porter.placed(vec(x, 0, -12), 0));
    // At this height the hoops, of radius 2.2, reach down to 8.28 and so dip into the syrup at 9.
    content.previewExtras.append(whisk.placed(vec(0, 10.48, 1), 0));
    content.camera.eye = vec(-14, 9, -24.4);
    content.camera.target = vec(6, 7, 10);
    content.camera.fieldOfView = 1.2;
    // These three colours repeat the first three of head.skyColours, and the sun below repeats the
    // direction stored in head.surface, so a change of light has to be made in both places.
    content.camera.skyTop = 0x3a4a8a;
    content.camera.skyHorizon = 0xffb070;
    content.camera.fog = 0xe8c8a0;
    content.camera.fogDensity = 0.004;
    content.camera.sun = vec(-0.57, 0.86, 0.43);
    content.atlas = {29, 4, 3, 0.45};
    content.sound = {29, 293.7, 5};
    return content;
}

} // namespace talq
