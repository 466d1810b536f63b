/*
 * Answers two questions about a point in a world: how high the floor is there, and whether an
 * upright body of a given radius fits. floorHeight and isSpotFree choose the rule for the world
 * and read its installed definition, while the overloads that take a layout or list work on data
 * passed in. Obstacles and deck parts are looked up through grids, so buildObstacleGrid and
 * buildDeckGrid must run before the queries and again after their source data changes. A query
 * reads the single cell under its point, which works because items are entered with a margin of 1
 * around them. findStandingSpot combines both answers to search for a place near a point.
 */
#include "constructs/SpatialQueries.h"

#include "constructs/Tables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace talq {

// Declared ahead because deckCellAt, in the unnamed namespace below, uses it before its
// definition.
int deckCell(float v);

namespace {

// Upper bound on triangle and post entries summed over all cells; it limits the memory that large
// or densely stacked surfaces can claim.
constexpr std::size_t maxDeckEntries = 360000;

using ObstacleGrid = std::array<std::vector<Obstacle>, obstacleGridCells>;

// Created on first use with empty cells, so before buildObstacleGrid has run a world looks free of
// obstacles.
std::array<ObstacleGrid, worldCount>& obstacleGrids()
{
    static std::array<ObstacleGrid, worldCount> grids;
    return grids;
}

// Gives null until the grid has its full size. A point outside the grid gets the nearest edge
// cell, not null.
const DeckCell* deckCellAt(const DeckLayout& decks, Vec3 point)
{
    if (decks.deckGrid.size() != static_cast<std::size_t>(deckGridSide * deckGridSide))
        return nullptr;
    return &decks.deckGrid[static_cast<std::size_t>(deckCell(point.x) + deckCell(point.z) * deckGridSide)];
}

float horizontalSquared(float dx, float dz) { return dx * dx + dz * dz; }

// Does no range check: the caller must already know that the world is built in.
const ConstructDefinition& installed(World world) { return definitionTable()[worldIndex(world)]; }

// The room test of Worlds 0 without decks, 1, 2 and 3: inside the bounds, clear of obstacles.
bool roomSpotFree(World world, const ConstructDefinition& definition, Vec3 p, float r)
{
    // The bounds are a full side length, so half of it less the radius keeps the whole circle
    // inside: a side of 40 with radius 0.5 allows coordinates up to 19.5.
    const float half = static_cast<float>(definition.bounds) / 2.0f - r;
    if (std::fabs(p.x) > half || std::fabs(p.z) > half)
        return false;
    // Obstacles are entered in the grid with a margin of 1, so this one cell is sufficient for a
    // radius up to 1. A larger radius would need a larger margin in buildObstacleGrid.
    for (const Obstacle& o : obstaclesAt(world, p)) {
        const float reach = r + o.radius;
        if (reach * reach > horizontalSquared(p.x - o.x, p.z - o.z))
            return false;
    }
    return true;
}

} // namespace

// Cells are 4 wide and start at -64: a coordinate of 10 gives 74 * 0.25 = 18.5, hence cell 18.
// Values outside are clamped to the first or last cell.
int deckCell(float v)
{
    const float f = (v + 64.0f) * 0.25f;
    // Written as a negation so that NaN also lands in cell 0; converting NaN to int would be
    // undefined.
    if (!(f >= 0.0f))
        return 0;
    if (f >= static_cast<float>(deckGridSide - 1))
        return deckGridSide - 1;
    return static_cast<int>(f);
}

// Same scheme as deckCell with cells 16 wide starting at -576: 100 gives 676 * 0.0625 = 42.25,
// hence cell 42.
int obstacleCell(float v)
{
    const float f = (v + 576.0f) * 0.0625f;
    if (!(f >= 0.0f))
        return 0;
    if (f >= static_cast<float>(obstacleGridSide - 1))
        return obstacleGridSide - 1;
    return static_cast<int>(f);
}

// Copies the world's obstacles into the cells they touch. Clearing first makes a repeated call
// replace the old entries instead of doubling them.
void buildObstacleGrid(World world)
{
    if (!isBuiltInWorld(world))
        return;
    ObstacleGrid& grid = obstacleGrids()[worldIndex(world)];
    for (std::vector<Obstacle>& cell : grid)
        cell.clear();
    for (const Obstacle& o : obstacleTable()[worldIndex(world)]) {
        // The margin of 1 stands for the radius of the body tested later. An obstacle at x = -1
        // with radius 2 reaches from -4 to 2 and is entered in columns 35 and 36.
        const float reach = o.radius + 1.0f;
        const int x0 = obstacleCell(o.x - reach);
        const int x1 = obstacleCell(o.x + reach);
        const int z0 = obstacleCell(o.z - reach);
        const int z1 = obstacleCell(o.z + reach);
        for (int row = z0; row <= z1; ++row)
            for (int column = x0; column <= x1; ++column)
                grid[static_cast<std::size_t>(column + row * obstacleGridSide)].push_back(o);
    }
}

// The reference points into the grid, so its contents change when buildObstacleGrid runs again. An
// unknown world gets a static empty list, which keeps the reference valid.
const std::vector<Obstacle>& obstaclesAt(World world, Vec3 point)
{
    static const std::vector<Obstacle> none;
    if (!isBuiltInWorld(world))
        return none;
    return obstacleGrids()[worldIndex(world)]
                          [static_cast<std::size_t>(obstacleCell(point.x) + obstacleCell(point.z) * obstacleGridSide)];
}

// Starts with an empty list per world; canStandInWorld tests against whatever has been added
// through this reference.
std::array<std::vector<Obstacle>, worldCount>& trunkCircleTable()
{
    static std::array<std::vector<Obstacle>, worldCount> trunks;
    return trunks;
}

// The cells hold indices into deckTriangles and gardenPosts, so reordering or shrinking either
// list requires a rebuild. If the density limit throws, the grid has its full size but is partly
// filled, and the layout must not be queried.
void buildDeckGrid(DeckLayout& decks)
{
    decks.deckGrid.assign(static_cast<std::size_t>(deckGridSide * deckGridSide), DeckCell{});
    std::size_t entries = 0;
    auto fill = [&](float xLow, float xHigh, float zLow, float zHigh, std::int32_t index, bool post) {
        const int x0 = deckCell(xLow);
        const int x1 = deckCell(xHigh);
        const int z0 = deckCell(zLow);
        const int z1 = deckCell(zHigh);
        for (int row = z0; row <= z1; ++row)
            for (int column = x0; column <= x1; ++column) {
                // Counts per cell, not per item: a triangle spanning 3 by 2 cells uses six
                // entries.
                if (++entries > maxDeckEntries)
                    throw std::runtime_error("Invalid Schematic surface density");
                DeckCell& cell = decks.deckGrid[static_cast<std::size_t>(column + row * deckGridSide)];
                (post ? cell.posts : cell.triangles).push_back(index);
            }
    };
    for (std::size_t i = 0; i < decks.deckTriangles.size(); ++i) {
        const DeckTriangle& t = decks.deckTriangles[i];
        // The bounding rectangle is entered, not the exact outline, so a cell may list triangles
        // that do not cover a given point; deckSurfaceAt settles that.
        const float xLow = std::min({t.a.x, t.b.x, t.c.x}) - 1.0f;
        const float xHigh = std::max({t.a.x, t.b.x, t.c.x}) + 1.0f;
        const float zLow = std::min({t.a.z, t.b.z, t.c.z}) - 1.0f;
        const float zHigh = std::max({t.a.z, t.b.z, t.c.z}) + 1.0f;
        fill(xLow, xHigh, zLow, zHigh, static_cast<std::int32_t>(i), false);
    }
    for (std::size_t i = 0; i < decks.gardenPosts.size(); ++i) {
        const GardenPost& p = decks.gardenPosts[i];
        // schematicSpotFree looks in one cell and adds the body's radius to the post's, so the
        // margin of 1 supports radii up to 1.
        const float reach = p.radius + 1.0f;
        fill(p.base.x - reach, p.base.x + reach, p.base.z - reach, p.base.z + reach, static_cast<std::int32_t>(i),
             true);
    }
}

// Finds the triangle's height above or below p by solving for its position along the two edges
// from a, seen from above; p.y is ignored. With a (0,0,0), b (4,2,0), c (0,0,4) and p at x = 1, z
// = 1, det is 16, u and v are 0.25 and the height is 0.5.
float deckSurfaceAt(const DeckTriangle& t, Vec3 p)
{
    const float e1x = t.b.x - t.a.x;
    const float e1z = t.b.z - t.a.z;
    const float e2x = t.c.x - t.a.x;
    const float e2z = t.c.z - t.a.z;
    const float dx = p.x - t.a.x;
    const float dz = p.z - t.a.z;
    const float det = e1x * e2z - e2x * e1z;
    // A zero determinant means the triangle has no area seen from above, as with a vertical one,
    // and the division below would be meaningless.
    if (det == 0.0f || !std::isfinite(det))
        return noGround;
    const float u = (dx * e2z - e2x * dz) / det;
    const float v = (e1x * dz - dx * e1z) / det;
    // The small slack keeps a point on an edge shared by two triangles from being refused by both
    // through rounding. The negated form also refuses NaN.
    if (!(u >= -0.00004f && v >= -0.00004f && u + v <= 1.00004f))
        return noGround;
    return t.a.y + u * (t.b.y - t.a.y) + v * (t.c.y - t.a.y);
}

float groundHeightAt(const DeckLayout& decks, Vec3 point, float step)
{
    const DeckCell* cell = deckCellAt(decks, point);
    float best = noGround;
    if (cell == nullptr)
        return best;
    for (std::int32_t index : cell->triangles) {
        const float h = deckSurfaceAt(decks.deckTriangles[static_cast<std::size_t>(index)], point);
        // Surfaces above the step height count as overhead, not as floor. A noGround result cannot
        // pass either, since it does not exceed the starting value.
        if (h > best && h <= point.y + step)
            best = h;
    }
    return best;
}

float groundHeightAt(Vec3 point, float step)
{
    return groundHeightAt(installed(World::Schematic).deckLayout, point, step);
}

// The base floor is 0 and a ramp counts when its surface is at most 0.54 above p. A ramp rising 3
// over z 0 to 6 is 1 high at z = 2: from y = 0.5 the result is 1, from y = 0.4 it is 0.
float rampFloorHeight(const std::vector<GalleryRamp>& ramps, Vec3 p)
{
    float best = 0.0f;
    for (const GalleryRamp& g : ramps) {
        if (p.x < g.x0 || p.x > g.x1 || p.z < g.z0 || p.z > g.z1)
            continue;
        const float s = g.base + (p.z - g.z0) * g.rise / (g.z1 - g.z0);
        if (p.y + 0.54f >= s)
            best = std::max(best, s);
    }
    return best;
}

// Returns the highest floor within a step of 0.68 above p, or -40 when there is none. The margin m
// widens the floor boxes on all sides; the found flag lets a floor lower than -40 still be chosen.
float foundryFloorHeight(const FoundryRules& foundry, Vec3 p, float m)
{
    float best = -40.0f;
    bool found = false;
    for (const FoundryFloor& f : foundry.floors) {
        if (p.x < f.x0 - m || p.x > f.x1 + m || p.z < f.z0 - m || p.z > f.z1 + m)
            continue;
        float surface = f.height;
        if (f.kind == 1 || f.kind == 2) {
            // Stairs consist of four flights of 6.4, each rising for 4.8 and level for the rest,
            // and slope is the total rise. With slope 4, a distance of 8 gives one flight plus a
            // third, 1.33 up; at 12 the part saturates to 1 and the height is 2, on a landing.
            const float g = std::clamp(f.kind == 1 ? p.x - f.x0 : p.z - f.z0, 0.0f, 24.0f);
            const float flights = std::min(3.0f, std::floor(g / 6.4f));
            const float part = saturate((g - 6.4f * flights) / 4.8f);
            surface = f.height + f.slope * (flights + part) / 4.0f;
        }
        if (surface <= p.y + 0.68f && (!found || surface > best)) {
            best = surface;
            found = true;
        }
    }
    return best;
}

bool foundryWalkable(const FoundryRules& foundry, Vec3 p, float r)
{
    // The outline is a square with its corners cut diagonally. Moving a diagonal edge inwards by r
    // lowers the limit on |x| + |z| by r times the square root of 2, here 1.415.
    if (!(std::fabs(p.x) <= 48.0f - r && std::fabs(p.z) <= 48.0f - r &&
          std::fabs(p.x) + std::fabs(p.z) <= 89.16f - 1.415f * r))
        return false;
    for (const FoundrySolid& s : foundry.solids) {
        // Compares the solid with a body 1.8 tall standing at p. The comparisons are strict, so a
        // solid whose top is exactly at p.y does not block someone standing on it.
        if (!(s.base < p.y + 1.8f && s.base + s.height > p.y))
            continue;
        // Distance to the box along one axis, zero between its sides; a point inside the box
        // therefore gets distance 0 and is blocked.
        const float dx = std::max({s.x0 - p.x, 0.0f, p.x - s.x1});
        const float dz = std::max({s.z0 - p.z, 0.0f, p.z - s.z1});
        if (horizontalSquared(dx, dz) < r * r)
            return false;
    }
    return true;
}

// Stricter than foundryWalkable: p must also be within 0.01 of the floor height and outside a
// square of half side r + 3 around the fourth site position.
bool foundryEntryClear(const FoundryRules& foundry, Vec3 p, float r)
{
    if (!foundryWalkable(foundry, p, r) || !(std::fabs(foundryFloorHeight(foundry, p, 0.0f) - p.y) <= 0.01f))
        return false;
    const Vec3 lift = foundry.sitePositions[3];
    return !(std::fabs(p.x - lift.x) < r + 3.0f && std::fabs(p.z - lift.z) < r + 3.0f);
}

float floorHeight(const ConstructDefinition& definition, World world, Vec3 p)
{
    switch (world) {
    case World::Schematic:
        return definition.deckLayout.present ? groundHeightAt(definition.deckLayout, p, 0.32f) : 0.0f;
    case World::BigMarket: {
        const MarketHall& hall = definition.hall;
        if (!hall.present)
            return 0.0f;
        const auto& s = hall.stairs;
        // Taking |x| handles the two mirrored staircases with one test; s holds the centre line,
        // the half length and the half width.
        if (std::fabs(std::fabs(p.x) - s[0]) < s[2] && std::fabs(p.z) < s[1]) {
            // The side of a staircase nearer the middle leads to the first level and the outer
            // side to the third. The height runs from 0 at z = s[1] to the full level at z =
            // -s[1], so z = 0 is halfway.
            const float h = std::fabs(p.x) < s[0] ? hall.levels[0].height : hall.levels[2].height;
            return h * saturate((s[1] - p.z) / (2.0f * s[1]));
        }
        const float d0 = std::fabs(p.y - hall.levels[0].height);
        const float d1 = std::fabs(p.y - hall.levels[1].height);
        const float d2 = std::fabs(p.y - hall.levels[2].height);
        // Away from the stairs the level nearest to p.y is used. A tie between the first two goes
        // to the second, and the third must be strictly nearer to win.
        const int nearer = d1 <= d0 ? 1 : 0;
        const float dn = nearer == 1 ? d1 : d0;
        return hall.levels[static_cast<std::size_t>(d2 < dn ? 2 : nearer)].height;
    }
    case World::CrownFoundry: return foundryFloorHeight(definition.foundry, p, 0.0f);
    case World::StarberryWorks: return rampFloorHeight(definition.galleries, p);
    default: return 0.0f;
    }
}

float floorHeight(World world, Vec3 point)
{
    if (!isBuiltInWorld(world))
        return 0.0f;
    return floorHeight(installed(world), world, point);
}

// Inside the shuttle circle the three stop heights count as floors too, when within the step, even
// where no deck triangle lies.
float schematicFloorHeight(const DeckLayout& decks, Vec3 p, float step)
{
    float h = groundHeightAt(decks, p, step);
    const float r = decks.shuttleSizes[0];
    if (horizontalSquared(p.x - decks.shuttle.x, p.z - decks.shuttle.z) <= r * r)
        for (float stop : {decks.heights[0], decks.heights[3], decks.heights[6]})
            if (p.y + step >= stop)
                h = std::max(h, stop);
    return h;
}

float schematicFloorHeight(Vec3 point, float step)
{
    return schematicFloorHeight(installed(World::Schematic).deckLayout, point, step);
}

bool marketSpotFree(const MarketHall& hall, Vec3 p, float r)
{
    const float ax = std::fabs(p.x);
    const float az = std::fabs(p.z);
    if (ax > hall.halfWidth - r || az > hall.halfDepth - r ||
        ax + az > hall.halfWidth + hall.halfDepth - hall.cornerCut - 1.415f * r)
        return false;
    for (const VolumeBox& box : hall.hallVolumes) {
        // The height of p alone is compared with the volume; no body height is added.
        if (!(std::fabs(p.y - box.centre.y) <= box.halfSize.y))
            continue;
        const float dx = std::fabs(p.x - box.centre.x);
        const float dz = std::fabs(p.z - box.centre.z);
        if (dx > box.halfSize.x + r || dz > box.halfSize.z + r)
            continue;
        const float ex = std::max(dx - box.halfSize.x, 0.0f);
        const float ez = std::max(dz - box.halfSize.z, 0.0f);
        if (r * r > ez * ez + ex * ex)
            return false;
    }
    return true;
}

// Tests an upright body of the given radius and height against posts and deck slabs. A layout
// without a built grid counts as free.
bool schematicSpotFree(const DeckLayout& decks, Vec3 p, float r, float height, std::optional<Vec3> previous)
{
    const DeckCell* cell = deckCellAt(decks, p);
    if (cell == nullptr)
        return true;
    for (std::int32_t index : cell->posts) {
        const GardenPost& post = decks.gardenPosts[static_cast<std::size_t>(index)];
        if (!(post.base.y < p.y + height && post.base.y + post.height > p.y))
            continue;
        const float d2 = horizontalSquared(p.x - post.base.x, p.z - post.base.z);
        const float reach = r + post.radius;
        if (!(reach * reach > d2))
            continue;
        // Moving away from a post is allowed although the circles overlap, so a body that already
        // touches one can leave: going from 0.3 to 0.4 from its centre passes, the reverse does
        // not.
        if (previous && d2 > horizontalSquared(previous->x - post.base.x, previous->z - post.base.z))
            continue;
        return false;
    }
    for (std::int32_t index : cell->triangles) {
        const DeckTriangle& t = decks.deckTriangles[static_cast<std::size_t>(index)];
        const float s = deckSurfaceAt(t, p);
        if (s == noGround)
            continue;
        // Surfaces up to 0.32 above the feet can be stepped onto and do not block. Above that, the
        // slab blocks if its underside is below the head: with height 1.8 and thickness 0.3, a
        // surface at 2 blocks feet at 0, one at 2.2 does not.
        if (p.y + 0.32f < s && p.y + height > s - t.thickness)
            return false;
    }
    return true;
}

bool schematicSpotFree(Vec3 point, float radius, float height, std::optional<Vec3> previous)
{
    return schematicSpotFree(installed(World::Schematic).deckLayout, point, radius, height, previous);
}

bool hospitalSpotFree(const std::vector<ClinicPartition>& partitions, Vec3 p, float r)
{
    if (std::fabs(p.x) > 44.0f - r || std::fabs(p.z) > 44.0f - r)
        return false;
    for (const ClinicPartition& w : partitions) {
        // Signed gap to the wall's side, negative inside. Comparing r with both gaps discards
        // distant walls before the rounded corner test.
        const float cx = std::fabs(p.x - w.centreX) - w.halfX;
        const float cz = std::fabs(p.z - w.centreZ) - w.halfZ;
        const float ex = std::max(cx, 0.0f);
        const float ez = std::max(cz, 0.0f);
        if (r > cx && r > cz && r * r > ex * ex + ez * ez)
            return false;
    }
    return true;
}

bool factorySpotFree(const std::vector<GalleryRamp>& galleries, const std::vector<VolumeBox>& machines, Vec3 p, float r)
{
    if (std::fabs(p.x) > 32.38f - r || std::fabs(p.z) > 24.8f - r)
        return false;
    const float column = r + 6.45f;
    if (horizontalSquared(p.x, p.z - 1.0f) < column * column)
        return false;
    for (const VolumeBox& box : machines) {
        if (!(box.centre.y - box.halfSize.y <= p.y + 1.8f && box.centre.y + box.halfSize.y >= p.y))
            continue;
        // Compares against the box enlarged by r with square corners, slightly stricter than the
        // rounded test in marketSpotFree.
        if (r + box.halfSize.x > std::fabs(p.x - box.centre.x) && r + box.halfSize.z > std::fabs(p.z - box.centre.z))
            return false;
    }
    for (const GalleryRamp& g : galleries) {
        if (g.rise == 0.0f)
            continue;
        if (!(g.x0 - r < p.x && p.x < g.x1 + r && g.z0 < p.z && p.z < g.z1))
            continue;
        const float s = g.base + (p.z - g.z0) * g.rise / (g.z1 - g.z0);
        // Blocks the space under a ramp where headroom is short: with the surface at 1.5 feet at 0
        // are blocked, at 2.5 they pass beneath.
        if (p.y < s - 0.58f && p.y + 2.2f > s)
            return false;
    }
    return true;
}

bool portalGroundClear(const DeckLayout& decks, Vec3 p)
{
    if (insideShuttleCircle(decks, p))
        return false;
    if (!schematicSpotFree(decks, p, 0.54f, 2.0f))
        return false;
    // Eight points on a circle of radius 1.05 must have ground within 0.19 of p.y, so the ground
    // has to be nearly level all round and not just at the centre.
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * fullTurn / 8.0f;
        const Vec3 probe{p.x + 1.05f * std::sin(a), p.y, p.z + 1.05f * std::cos(a)};
        if (!(std::fabs(groundHeightAt(decks, probe, 0.32f) - p.y) <= 0.19f))
            return false;
    }
    return true;
}

// Applies the world's own shape test, then the obstacle test where that world uses one. Outside
// the built-in worlds a fixed rectangle decides and r has no influence.
bool isSpotFree(World world, Vec3 p, float r)
{
    if (!isBuiltInWorld(world))
        return std::fabs(p.x) <= 16.97f && p.z >= -4.98f && p.z <= 28.98f;
    const ConstructDefinition& definition = installed(world);
    switch (world) {
    case World::Schematic:
        if (definition.deckLayout.present)
            return schematicSpotFree(definition.deckLayout, p, r, r < 0.2f ? 0.15f : 1.8f);
        return roomSpotFree(world, definition, p, r);
    case World::BigMarket:
        if (definition.hall.present && !marketSpotFree(definition.hall, p, r))
            return false;
        return roomSpotFree(world, definition, p, r);
    case World::OrbitPier: {
        const float inner = r + 31.65f;
        if (horizontalSquared(p.x, p.z) < inner * inner)
            return false;
        return roomSpotFree(world, definition, p, r);
    }
    case World::CrownFoundry: {
        if (!foundryWalkable(definition.foundry, p, r))
            return false;
        const Vec3 lift = definition.foundry.sitePositions[3];
        return !(std::fabs(p.x - lift.x) < r + 3.0f && std::fabs(p.z - lift.z) < r + 3.0f);
    }
    case World::StarberryWorks: return factorySpotFree(definition.galleries, definition.machines, p, r);
    case World::Bounceback: return hospitalSpotFree(definition.care.partitions, p, r);
    default: return roomSpotFree(world, definition, p, r);
    }
}

// Adds trunks to isSpotFree, with 0.29 of extra clearance: a trunk of radius 0.3 keeps the centre
// more than 0.728 away. Worlds that are not built in give false.
bool canStandInWorld(World world, Vec3 p)
{
    constexpr float radius = 0.138f;
    if (!isBuiltInWorld(world) || !isSpotFree(world, p, radius))
        return false;
    for (const Obstacle& trunk : trunkCircleTable()[worldIndex(world)]) {
        const float reach = trunk.radius + radius + 0.29f;
        if (horizontalSquared(p.x - trunk.x, p.z - trunk.z) <= reach * reach)
            return false;
    }
    return true;
}

// Searches 16 rings from 0.85 to 8.2 around p, 16 directions per ring beginning straight ahead,
// and takes the first hit, so nearer rings win. If none fits, the result is the spawn point.
Vec3 findStandingSpot(World world, Vec3 p, Vec3 direction)
{
    Vec3 d = normalise(Vec3{direction.x, 0.0f, direction.z});
    // A direction that is zero or points straight up or down leaves no horizontal part to follow,
    // so a fixed one is used.
    if (vectorLength(d) < 0.4f)
        d = {0.0f, 0.0f, -1.0f};
    const Vec3 side{-d.z, 0.0f, d.x};
    for (int ring = 0; ring < 16; ++ring) {
        const float radius = 0.85f + 0.49f * static_cast<float>(ring);
        for (int k = 0; k < 16; ++k) {
            const float a = static_cast<float>(k) * fullTurn / 16.0f;
            const Vec3 c = p + radius * (std::cos(a) * d + std::sin(a) * side);
            // The second test requires room 0.34 further along the direction as well, so the spot
            // does not face straight into something.
            if (canStandInWorld(world, c) && canStandInWorld(world, c + 0.34f * d))
                return {c.x, floorHeight(world, c), c.z};
        }
    }
    return spawnPoint(world);
}

// Height is ignored, and a point exactly on the rim counts as inside.
bool insideShuttleCircle(const DeckLayout& decks, Vec3 p)
{
    const float r = decks.shuttleSizes[0];
    return horizontalSquared(p.x - decks.shuttle.x, p.z - decks.shuttle.z) <= r * r;
}

Vec3 spawnPoint(World world)
{
    if (isBuiltInWorld(world))
        return installed(world).spawn;
    return {0.0f, floorHeight(world, Vec3{}), 0.0f};
}

} // namespace talq
