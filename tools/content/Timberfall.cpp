// Timberfall: a forested valley about 100 m across, closed to the north by a cliff with three
// falls into a plunge pool, a ropeway along the cliff top, 48 spruces and 14 amber deposits on
// rocks. The floor is flat at 0; rocks, the pool and the cliff foot are obstacles.
#include "tools/content/WorldKit.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

// The placement rules, the obstacle checks and the lane north of this point are all measured from
// it.
const Vec3 spawnPoint = {0, 0, -34};
constexpr double poolX = 0, poolZ = 21.65;

// Position on the flat floor and a value from 0 to 1 that sets a tree's size and colour, or a
// deposit's turn in the preview.
struct Node {
    double x = 0, z = 0, variation = 0;
};

double distance(double ax, double az, double bx, double bz)
{
    return std::sqrt((ax - bx) * (ax - bx) + (az - bz) * (az - bz));
}

// The 48 trees and 14 deposits: the first of each fixed, the rest scattered by the LCG with
// the spacing rules of the definition and the runs (clear spawn, portal lane, node 0 approach).
void placeNodes(std::vector<Node>& trees, std::vector<Node>& ores)
{
    // The fixed seed gives the same valley on each run. An attempt draws x and z, and an accepted
    // node draws one more number, so changing any rejection rule moves the nodes that follow.
    ContentRandom random{20250605u};
    // Both fixed nodes are tested again as literal text in buildTimberfall, so their numbers must
    // be changed there too.
    trees.push_back({-9, -24, 0.610403});
    ores.push_back({15, -21, 0.916923});
    auto clearOfSpawn = [](double x, double z) {
        if (distance(x, z, spawnPoint.x, spawnPoint.z) < 7.5)
            return false;
        // Keeps a lane 7 wide and 14 long open to the north. The point (3, -22) is 12.4 from the
        // spawn and passes the circle, but is refused here.
        return !(std::fabs(x - spawnPoint.x) < 3.5 && z > spawnPoint.z && z < spawnPoint.z + 14);
    };
    auto outsidePoolAndCliff = [](double x, double z) {
        return z < 14.5 && distance(x, z, poolX, poolZ) > 9 && std::fabs(x) <= 45 && z >= -45;
    };
    // Counts attempts over both loops, so the ore limit of 200000 includes those the trees used.
    int guard = 0;
    while (trees.size() < 48) {
        contentCheck(++guard < 100000, "tree placement does not converge");
        double x = quantiseDecimal(random.range(-44, 44));
        double z = quantiseDecimal(random.range(-44, 13));
        if (!clearOfSpawn(x, z) || !outsidePoolAndCliff(x, z))
            continue;
        bool spaced = true;
        for (const Node& t : trees)
            spaced = spaced && distance(x, z, t.x, t.z) > 5.0;
        for (const Node& o : ores)
            spaced = spaced && distance(x, z, o.x, o.z) > 4.0;
        if (!spaced)
            continue;
        trees.push_back({x, z, quantiseDecimal(random.unit())});
    }
    while (ores.size() < 14) {
        contentCheck(++guard < 200000, "ore placement does not converge");
        double x = quantiseDecimal(random.range(-42, 42));
        double z = quantiseDecimal(random.range(-42, 12));
        if (!clearOfSpawn(x, z) || !outsidePoolAndCliff(x, z))
            continue;
        // The spacing is mirrored from the tree loop: 4 between unlike nodes, 5 between like ones.
        bool spaced = true;
        for (const Node& t : trees)
            spaced = spaced && distance(x, z, t.x, t.z) > 4.0;
        for (const Node& o : ores)
            spaced = spaced && distance(x, z, o.x, o.z) > 5.0;
        if (!spaced)
            continue;
        ores.push_back({x, z, quantiseDecimal(random.unit())});
    }
}

// Gives circles with a radius: one rock for each deposit, the pool, then the cliff foot. Trees are
// not among them.
std::vector<ObstacleRecord> timberObstacles(const std::vector<Node>& ores)
{
    std::vector<ObstacleRecord> list;
    for (const Node& o : ores)
        list.push_back({quantise(o.x), 0, quantise(o.z), 1.0f});
    list.push_back({0, 0, quantise(poolZ), 6.5f});
    // Thirteen circles of radius 8, only 8 apart, overlap into one wall from x = -48 to 48. Its
    // face is at z = 26.5 in front of a centre and about 27.6 midway between two.
    for (int k = 0; k < 13; ++k)
        list.push_back({quantise(-48 + 8 * k), 0, 34.5f, 8.0f});
    return list;
}

// Tests the finished layout separately from the rules that placed it, including the two fixed
// nodes, which never went through those rules.
void checkTimberfall(const std::vector<Node>& trees, const std::vector<Node>& ores,
                     const std::vector<ObstacleRecord>& obstacles)
{
    contentCheck(trees.size() == 48 && ores.size() == 14, "node counts");
    for (std::size_t i = 0; i < ores.size(); ++i) {
        const Node& o = ores[i];
        contentCheck(std::fabs(o.x) <= 49 && std::fabs(o.z) <= 49, "ore placement");
        contentCheck(distance(o.x, o.z, spawnPoint.x, spawnPoint.z) > 2, "ore near the spawn");
        for (const Node& t : trees)
            contentCheck(distance(o.x, o.z, t.x, t.z) > 1.5, "ore intersects tree");
        // Comparing only with earlier deposits covers each pair once.
        for (std::size_t k = 0; k < i; ++k)
            contentCheck(distance(o.x, o.z, ores[k].x, ores[k].z) > 1.8, "overlapping ore");
        bool onRock = false;
        // The margin of 0.32 on top of the rock's radius still counts as being on it.
        for (const ObstacleRecord& r : obstacles)
            onRock = onRock || distance(o.x, o.z, r.x, r.z) < r.radius + 0.32;
        contentCheck(onRock, "deposit on a rock");
    }
    for (const Node& t : trees)
        contentCheck(t.variation >= 0 && t.variation <= 1 && distance(t.x, t.z, spawnPoint.x, spawnPoint.z) > 2,
                     "tree placement");
    double cellSum = 0;
    // Maps a coordinate to one of 72 cells, each 16 wide and starting at -576, with anything
    // outside clamped to the edge cells; 0 falls in cell 36.
    auto cell = [](double v) { return std::clamp(static_cast<int>((v + 576) * 0.0625), 0, 71); };
    for (const ObstacleRecord& r : obstacles) {
        contentCheck(r.radius > 0 && r.radius <= 16 && std::fabs(r.x) <= 1024 && std::fabs(r.z) <= 1024, "obstacle");
        contentCheck(distance(r.x, r.z, spawnPoint.x, spawnPoint.z) >= r.radius + 0.32, "obstacle or blocked spawn");
        // Adds up the cells that each obstacle's square touches, with a margin of 1. The first
        // rock, at (15, -21) with radius 1, spans cells 36 to 37 in x and only 34 in z, so it
        // counts 2.
        cellSum += (cell(r.x + r.radius + 1) - cell(r.x - r.radius - 1) + 1) *
                   (cell(r.z + r.radius + 1) - cell(r.z - r.radius - 1) + 1);
    }
    contentCheck(cellSum < 200000, "collision grid");
    // the spawn circle and the portal lane north of it stay clear
    for (const ObstacleRecord& r : obstacles)
        contentCheck(distance(r.x, r.z, spawnPoint.x, spawnPoint.z) > r.radius + 6 &&
                         !(std::fabs(r.x) < r.radius + 1.6 && r.z - r.radius < spawnPoint.z + 9),
                     "spawn surroundings");
    // node 0 of each kind is the nearest in its harvest cone from the stands the runs use
    const Node& t0 = trees[0];
    for (std::size_t i = 1; i < trees.size(); ++i)
        contentCheck(distance(trees[i].x, trees[i].z, t0.x, t0.z) > 4.5, "tree 0 stands alone");
    for (const Node& o : ores)
        contentCheck(distance(o.x, o.z, t0.x, t0.z) > 4.5, "tree 0 stands alone");
    for (const Node& t : trees)
        contentCheck(distance(t.x, t.z, ores[0].x, ores[0].z) > 4.0, "ore 0 stands alone");
}

// ---- terrain ------------------------------------------------------------------------------

// Lip heights of the falls: the centre, the positive side, the negative side.
double plateauHeight(double x)
{
    // The limit is a little wider than the centre fall, whose top edge reaches 4.4 to either side.
    if (std::fabs(x) < 4.55)
        return 24.35;
    return x > 0 ? 17.2 : 11.9;
}

// Builds the height in layers whose order matters: the rising outskirts, the cliff where it is
// higher, then the pool's bowl cut from the result.
double terrainHeight(double x, double z)
{
    double h = 0;
    // Only the distance outside the square of half width 50 counts, and not on the north side,
    // which the cliff closes. At x = 60, z = 0 it is 10, giving a height of 7.5.
    double ax = std::max(0.0, std::fabs(x) - 50), az = std::max(0.0, -z - 50);
    double out = std::sqrt(ax * ax + az * az);
    h += out * out * 0.035 + out * 0.4;
    if (z > 24) {
        double t = std::clamp((z - 24) / 5.0, 0.0, 1.0);
        // Smooths the cliff so that it starts and ends level: halfway, at z = 26.5, the centre
        // stands at 12.175 of its 24.35. Beyond z = 40 the ground climbs on by 0.8 per unit.
        t = t * t * (3 - 2 * t);
        h = std::max(h, t * plateauHeight(x) + std::max(0.0, z - 40) * 0.8);
    }
    double d = distance(x, z, poolX, poolZ);
    // The bowl is 0.7 deep in the middle and runs out at 8. The pool surface at -0.125 meets it
    // about 6.57 from the centre, so the water disc's outer edge lies under the ground.
    if (d < 8 && z < 27)
        h -= 0.7 * (1 - d / 8);
    return h;
}

std::uint32_t terrainColour(double h, double z)
{
    if (z > 25 && h > 3 && h < 10)
        return 0x7a756a;
    return h > 8 ? 0x4f7a3a : 0x5f8f3f;
}

// Steep faces are banded rock, the rest grass; the cliff behind the falls is cut finer, so the
// steps between the three lips stand as faces instead of long slanted teeth.
void addTerrainCell(ElementList& land, double x0, double z0, double step)
{
    // Corner heights come from terrainHeight alone, so neighbouring cells of one size share their
    // edges exactly.
    double x1 = x0 + step, z1 = z0 + step;
    Vec3 a = vec(x0, terrainHeight(x0, z0), z0), b = vec(x0, terrainHeight(x0, z1), z1);
    Vec3 cc = vec(x1, terrainHeight(x1, z1), z1), d = vec(x1, terrainHeight(x1, z0), z0);
    double hMid = (a.y + cc.y) * 0.5;
    double rise = std::max({a.y, b.y, cc.y, d.y}) - std::min({a.y, b.y, cc.y, d.y});
    // The threshold scales with the cell: a rise of 2.25 over a coarse cell of 2.5, or 0.45 over a
    // fine one of 0.5.
    if (z0 > 22 && rise > 0.9 * step) {
        // The two waves keep the brightness factor between 0.72 and 1.0.
        double band = 0.86 + 0.1 * detSin(hMid * 1.9 + x0 * 0.21) + 0.04 * detSin(x0 * 1.3 + z0);
        land.quad(a, b, cc, d, {shadeColour(hMid > 14 ? 0x8a7f6c : 0x7d7466, band), 18});
        return;
    }
    std::uint32_t material = (z0 > 24 && hMid > 2) ? 18 : 11;
    land.quad(a, b, cc, d, {terrainColour(hMid, z0), material});
}

void addTerrain(ElementList& land)
{
    // 88 cells of 2.5 cover -110 to 110 both ways.
    const double step = 2.5;
    const int n = 88;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            double x0 = -110 + c * step, z0 = -110 + r * step;
            // Each of these coarse cells, between z = 22.5 and 32.5 and within 15 of the middle,
            // becomes 25 cells of 0.5.
            if (std::fabs(x0 + step / 2) < 15 && z0 >= 22.5 && z0 < 32.5) {
                const int split = 5;
                for (int i = 0; i < split; ++i)
                    for (int j = 0; j < split; ++j)
                        addTerrainCell(land, x0 + i * step / split, z0 + j * step / split, step / split);
            } else {
                addTerrainCell(land, x0, z0, step);
            }
        }
}

// ---- models -------------------------------------------------------------------------------

double treeScale(double variation) { return 0.33 * variation + 0.78; }

// The origin is the foot of the trunk, which sits on the stump. The size enters twice, in the
// height and in the scale, so the trunk runs from 5.85 at variation 0 to about 12.8 at 1.
ElementList treeCrown(const Node& t, bool near)
{
    ElementList m;
    double f = treeScale(t.variation);
    double height = (7.5 + 4.0 * t.variation) * f;
    std::uint32_t green = shadeColour(0x2f6a34, 0.85 + 0.3 * t.variation);
    m.tube(vec(0, 0, 0), vec(0, height, 0), 0.3 * f, 0.08 * f, near ? 10 : 6, {0x6b4a30, 13});
    int layers = near ? 6 : 3;
    // The far crown has half the layers, but each is taller, so both outlines end at nearly the
    // same height: 1.12 times the trunk when near and 1.15 when far.
    for (int i = 0; i < layers; ++i) {
        double y = height * (0.28 + 0.7 * i / layers);
        double r = (2.1 - 1.6 * i / layers) * f;
        m.tube(vec(0, y, 0), vec(0, y + height * (near ? 0.26 : 0.4), 0), r, 0, near ? 14 : 8,
               {shadeColour(green, 0.9 + 0.05 * i), 15}, 0.4 * i, true);
    }
    return m;
}

ElementList treeStump(const Node& t, bool near)
{
    ElementList m;
    double f = treeScale(t.variation);
    m.tube(vec(0, 0, 0), vec(0, 0.35, 0), 0.36 * f, 0.32 * f, near ? 12 : 6, {0x7a5636, 13});
    if (near) {
        // the cut: pale sapwood inside the bark rim, the growth rings round the heart
        const Vec3 cut = vec(0, 0.351, 0);
        m.arc(cut, vec(1, 0, 0), vec(0, 0, -1), 0.15 * f, 0.3 * f, 24, 2 * contentPi, 0, {0xdcb47c, 13});
        // The rings lie 0.001 above the cut, itself 0.001 above the trunk's end, so that no two
        // share a plane. Their radii go from about 0.093 to 0.285 before scaling, inside the 0.3
        // of the cut.
        for (int k = 1; k <= 5; ++k)
            m.arc(cut + vec(0, 0.001, 0), vec(1, 0, 0), vec(0, 0, -1),
                  (0.045 + 0.048 * k + 0.006 * detSin(k + t.variation)) * f, 0.009 * f, 24, 2 * contentPi, 0,
                  {0x9a6a3e, 13});
        m.arc(cut + vec(0, 0.001, 0), vec(1, 0, 0), vec(0, 0, -1), 0.012 * f, 0.024 * f, 10, 2 * contentPi, 0,
              {0x8a5a30, 13});
    }
    if (near)
        for (int k = 0; k < 3; ++k) {
            // Adding the variation turns the three roots differently from tree to tree.
            double a = k * 2.0 * contentPi / 3 + t.variation;
            m.blob(vec(0.3 * f * detCos(a), 0.05, 0.3 * f * detSin(a)), vec(0.18 * f, 0.1, 0.18 * f), 6, 3, 0.1,
                   {0x6b4a30, 13});
        }
    return m;
}

// Part 0 is the base rock with one small crystal; parts 1 and 2 are pairs of crystals about 120
// degrees apart around it.
ElementList orePart(int part)
{
    ElementList m;
    if (part == 0) {
        m.blob(vec(0, -0.12, 0), vec(0.62, 0.28, 0.55), 12, 6, 0.15, {0x6f6a62, 18});
        m.spindle(vec(0.1, 0.12, 0.05), 0.28, {0xffa51f, 4});
    } else {
        double a = part * 2.1;
        m.spindle(vec(0.28 * detCos(a), 0.22, 0.28 * detSin(a)), 0.42, {0xffb833, 4});
        m.spindle(vec(0.22 * detCos(a + 0.8), 0.1, 0.22 * detSin(a + 0.8)), 0.26, {0xe08a10, 4});
    }
    return m;
}

} // namespace

// Places and checks the nodes before anything is written or drawn, since the obstacles, the text
// and the models all derive from the same two lists.
WorldContent buildTimberfall()
{
    WorldContent content;
    content.world = 2;
    content.slug = "timberfall";

    std::vector<Node> trees, ores;
    placeNodes(trees, ores);
    content.obstacles = timberObstacles(ores);
    checkTimberfall(trees, ores, content.obstacles);

    DefinitionHead head;
    head.id = 5;
    head.slug = "timberfall";
    head.title = "Timberfall";
    head.category = "Work";
    head.hint = "Fell spruces with the axe and break amber ore with the pickaxe. The falls thunder to the north.";
    head.boundsLabel = "Valley";
    head.spawn = spawnPoint;
    head.sky = 18;
    head.skyColours[0] = 0x2f6fb8;
    head.skyColours[1] = 0xf2c27a;
    head.skyColours[2] = 0xcfb58a;
    head.skyColours[3] = 0xfff0c8;
    head.skyDensity = 0.009;
    double len = std::sqrt(0.27 * 0.27 + 0.34 * 0.34 + 1.0);
    head.surface[0] = quantiseDecimal(-0.27 / len);
    head.surface[1] = quantiseDecimal(0.34 / len);
    head.surface[2] = quantiseDecimal(1.0 / len);
    head.surface[3] = 0.35;
    head.surface[4] = 0.55;
    head.surface[5] = 0.15;
    head.motesCount = 140;
    head.motesColour = 0xfff0b0;
    checkDefinitionHead(head);
    std::string text = definitionHeadText(head);
    text += "harvest 3 1 3 14 3.28 0.38\n";
    text += "leaves 51 e3792c eed65f\n";
    text += "gravity 6 2.25 13\n";
    // The count is written ahead of its entries, and the order of the entries is the order of the
    // tree model names below.
    text += "trees " + std::to_string(trees.size()) + "\n";
    for (const Node& t : trees)
        text += "tree " + defNumber(t.x) + " 0 " + defNumber(t.z) + " " + defNumber(t.variation) + "\n";
    text += "ore " + std::to_string(ores.size()) + "\n";
    for (const Node& o : ores)
        text += "deposit " + defNumber(o.x) + " 0 " + defNumber(o.z) + " " + defNumber(o.variation) + "\n";
    // The line breaks on both sides make this a match of whole lines, so it also catches a change
    // in how defNumber writes numbers.
    contentCheck(text.find("\ntree -9 0 -24 0.610403\n") != std::string::npos &&
                     text.find("\ndeposit 15 0 -21 0.916923\n") != std::string::npos,
                 "first tree and deposit");
    content.definition = text;

    ElementList& land = content.landscape;
    addTerrain(land);
    // the falls: centre lip 23.85, east 16.7, west 11.4, into the plunge pool
    land.quad(vec(-4.4, 23.85, 27.2), vec(4.4, 23.85, 27.2), vec(4.8, -0.1, 24.6), vec(-4.8, -0.1, 24.6),
              {0xcfeaf4, 6});
    // The side falls start 0.5 below the heights in plateauHeight, 16.7 against 17.2 here and 11.4
    // against 11.9 on the other side; keep the two in step.
    land.quad(vec(6, 16.7, 28.4), vec(11, 16.7, 28.4), vec(10, -0.1, 25.2), vec(6, -0.1, 24.8), {0xcfeaf4, 6});
    land.quad(vec(-11, 11.4, 28.2), vec(-6, 11.4, 28.2), vec(-6, -0.1, 24.8), vec(-10, -0.1, 25.2), {0xcfeaf4, 6});
    // the pool lies under the ripple rings drawn over it (from 0.113 m below the ground up)
    land.arc(vec(poolX, -0.125, poolZ), vec(1, 0, 0), vec(0, 0, -1), 3.4, 6.8, 48, 2 * contentPi, 0, {0x3f8fa8, 6});
    // white water where the falls strike
    ContentRandom foam{18u};
    for (double x0 : {-4.2, -2.8, -1.4, 0.0, 1.4, 2.8, 4.2, 6.6, 8.0, 9.4, -6.6, -8.0, -9.4}) {
        // The side falls land slightly further north than the centre one, so their foam is set
        // back to match.
        const double z = std::fabs(x0) > 5 ? 24.75 : 24.35;
        land.blob(vec(x0 + foam.range(-0.3, 0.3), -0.06, z + foam.range(-0.2, 0.2)),
                  vec(foam.range(0.7, 1.0), 0.14, foam.range(0.4, 0.6)), 10, 4, 0.3, {0xe4f6fa, 0});
    }
    for (int k = 0; k < 16; ++k) {
        double a = k * contentPi / 8;
        // low stones on the valley side, so the pool and the foot of the falls show from the spawn
        const double high = detSin(a) > 0.1 ? 0.6 : 0.28;
        land.blob(vec(poolX + 7.2 * detCos(a), 0.1, poolZ + 7.2 * detSin(a)), vec(0.9, high, 0.8), 8, 4, 0.25,
                  {0x8a8478, 18});
    }
    // ropeway along the cliff top: towers, stations and cables
    for (double x : {-19.5, 19.5}) {
        // The two sides of the cliff differ in height, so the towers do too, 21.4 and 26.7, while
        // their tops meet the same level of 38.6.
        double base = plateauHeight(x);
        land.bar(vec(x, base, 33.8), vec(x, 38.6, 33.8), 0.6, 0.6, {0x6b4a30, 13});
        land.block(vec(x - 2.5, base, 31.5), vec(x + 2.5, base + 3.2, 36.1), {0x8a5a32, 13});
        land.block(vec(x - 2.9, base + 3.2, 31.2), vec(x + 2.9, base + 3.6, 36.4), {0x5a3b22, 13});
        land.bar(vec(x, 38.6, 32.3), vec(x, 38.6, 35.3), 0.3, 0.3, {0x6b4a30, 13});
    }
    for (double dz : {-1.21, 1.21}) {
        // The sag is two straight pieces that meet at 32.6 in the middle, 5.8 below the ends.
        land.bar(vec(-19.5, 38.4, 33.8 + dz), vec(0, 32.6, 33.8 + dz), 0.05, 0.05, {0x303030, 7});
        land.bar(vec(0, 32.6, 33.8 + dz), vec(19.5, 38.4, 33.8 + dz), 0.05, 0.05, {0x303030, 7});
    }
    // boulders under the deposits, a few beside the paths
    for (const Node& o : ores)
        land.blob(vec(o.x, 0.05, o.z), vec(1.05, 0.35, 0.95), 10, 5, 0.2, {0x77726a, 18});
    // the forest edge beyond the bounds
    ContentRandom edge{77u};
    for (int k = 0; k < 90; ++k) {
        // Uses its own generator, so changes to this edge leave the placed trees and deposits
        // where they are.
        double a = edge.range(0, 2 * contentPi);
        double r = edge.range(56, 90);
        double x = r * detCos(a), z = r * detSin(a);
        // Points behind the cliff line are dropped and not drawn again, so 90 is an upper limit.
        if (z > 24)
            continue;
        addConifer(land, vec(x, terrainHeight(x, z), z), edge.range(8, 14), edge.range(2, 3.2), 0x2f5a30, 8);
    }

    ElementList leaf;
    leaf.quad(vec(-0.03, 0, -0.05), vec(0, 0.005, 0.06), vec(0.03, 0, -0.05), vec(0, -0.004, -0.07), {0xe3792c, 15});
    addModelEntry(content, "leaf", leaf, 144);
    for (std::size_t n = 0; n < trees.size(); ++n) {
        const Node& t = trees[n];
        // Stump and crown are separate models, each in a near and a far version, which makes four
        // entries for a tree.
        ElementList farStump = treeStump(t, false), farCrown = treeCrown(t, false);
        ElementList nearStump = treeStump(t, true), nearCrown = treeCrown(t, true);
        std::string base = "tree-" + std::to_string(n);
        addModelEntry(content, base + "-far-stump", farStump, 10000);
        addModelEntry(content, base + "-far-crown", farCrown, 10000);
        addModelEntry(content, base + "-near-stump", nearStump, 10000);
        addModelEntry(content, base + "-near-crown", nearCrown, 10000);
        content.previewExtras.append(nearStump.placed(vec(t.x, 0, t.z), 0));
        // The crown starts at 0.32, slightly below the stump's top at 0.35, so no gap shows
        // between them.
        content.previewExtras.append(nearCrown.placed(vec(t.x, 0.32, t.z), 0));
    }
    for (int part = 0; part < 3; ++part) {
        ElementList ore = orePart(part);
        addModelEntry(content, "ore-" + std::to_string(part), ore, 10000);
        // All deposits share the three parts and differ only by a turn taken from the variation.
        // At 0.24 the base sits sunk into its boulder, whose top is at about 0.40.
        for (const Node& o : ores)
            content.previewExtras.append(ore.placed(vec(o.x, 0.24, o.z), 2 * contentPi * o.variation));
    }

    content.camera.eye = vec(-6, 7.5, -47);
    content.camera.target = vec(1, 9, 26);
    content.camera.fieldOfView = 0.95;
    // The colours repeat the first three of head.skyColours, and the sun is the direction in
    // head.surface before scaling to unit length; change them together.
    content.camera.skyTop = 0x2f6fb8;
    content.camera.skyHorizon = 0xf2c27a;
    content.camera.fog = 0xcfb58a;
    content.camera.fogDensity = 0.0045;
    content.camera.sun = vec(-0.27, 0.34, 1.0);
    content.atlas = {18, 5, 2, 0.5};
    content.sound = {18, 174.6, 2};
    return content;
}

} // namespace talq
