/*
 * Answers two questions for a point in a World: how high the floor is, and whether a circle of
 * radius r fits there. floorHeight and isSpotFree pick the rules for the World, and
 * canStandInWorld and findStandingSpot build on them. Obstacles, deck triangles and posts are
 * looked up through square grids, where a query reads just the one cell under its point. The grids
 * must therefore be built first, and again whenever their source data changes; an empty grid
 * blocks nothing, and an empty deck grid also yields noGround.
 */
#include "gameplay/SpatialQueries.h"

#include "constructs/Tables.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace talq {

namespace {

constexpr float obstacleGridHalf = 576.0f;
constexpr float deckGridHalf = 64.0f;
constexpr std::size_t deckGridLimit = 360000;

std::array<ObstacleGrid, worldCount>& gridTable()
{
    static std::array<ObstacleGrid, worldCount> grids;
    return grids;
}

float horizontalDistanceSquared(Vec3 a, float x, float z)
{
    const float dx = a.x - x;
    const float dz = a.z - z;
    return dx * dx + dz * dz;
}

// Bounds of the room cube and its obstacles; Worlds without a room of their own use the box of
// a loaded Construct.
bool roomSpotFree(World world, Vec3 p, float r)
{
    if (!isBuiltInWorld(world)) {
        return std::fabs(p.x) <= 16.97f && p.z >= -4.98f && p.z <= 28.98f;
    }
    // Shrinking the half width by r keeps the whole circle inside the walls, not just its centre.
    const float half = static_cast<float>(definitionOf(world).bounds) / 2.0f - r;
    if (std::fabs(p.x) > half || std::fabs(p.z) > half) {
        return false;
    }
    const ObstacleGrid& grid = obstacleGrid(world);
    if (grid.empty()) {
        return true;
    }
    const auto cell = static_cast<std::size_t>(obstacleCell(p.x) + obstacleCell(p.z) * obstacleGridSide);
    for (const Obstacle& o : grid[cell]) {
        const float reach = r + o.radius;
        // Squared distances avoid a square root. The test is strict, so a circle that just touches
        // an obstacle is still free.
        if (reach * reach > horizontalDistanceSquared(p, o.x, o.z)) {
            return false;
        }
    }
    return true;
}

} // namespace

// Cells are 16 units wide and start at -576, so v = 0 falls in cell 36. Positions beyond either
// end share the border cell, which keeps the index valid for points outside the grid.
int obstacleCell(float v)
{
    const float cell = (v + obstacleGridHalf) * 0.0625f;
    // Written as a negated comparison so that NaN also lands in cell 0 instead of reaching the
    // integer cast.
    if (!(cell > 0.0f)) {
        return 0;
    }
    return std::min(static_cast<int>(cell), obstacleGridSide - 1);
}

// Same scheme as obstacleCell with 4 unit cells starting at -64: v = 0 gives cell 16, and v = 5
// gives 17.
int deckCell(float v)
{
    const float cell = (v + deckGridHalf) * 0.25f;
    if (!(cell > 0.0f)) {
        return 0;
    }
    return std::min(static_cast<int>(cell), deckGridSide - 1);
}

// Rebuilds the grid from nothing, storing indices into deckTriangles and gardenPosts. Reordering
// or erasing from either vector makes the stored indices wrong until this runs again.
void buildDeckGrid(DeckLayout& layout)
{
    layout.deckGrid.assign(static_cast<std::size_t>(deckGridSide * deckGridSide), DeckCell{});
    std::size_t entries = 0;
    const auto fill = [&](float x0, float x1, float z0, float z1, std::int32_t index, bool post) {
        for (int row = deckCell(z0); row <= deckCell(z1); ++row) {
            for (int column = deckCell(x0); column <= deckCell(x1); ++column) {
                // Counts index entries over the whole layout, triangles and posts together, so
                // large overlapping shapes cannot use unbounded memory. Throwing here leaves the
                // grid partly filled.
                if (++entries > deckGridLimit) {
                    throw std::runtime_error("Invalid Schematic surface density");
                }
                DeckCell& cell = layout.deckGrid[static_cast<std::size_t>(column + row * deckGridSide)];
                (post ? cell.posts : cell.triangles).push_back(index);
            }
        }
    };
    for (std::size_t i = 0; i < layout.deckTriangles.size(); ++i) {
        const DeckTriangle& t = layout.deckTriangles[i];
        const float x0 = std::min({t.a.x, t.b.x, t.c.x}) - 1.0f;
        const float x1 = std::max({t.a.x, t.b.x, t.c.x}) + 1.0f;
        const float z0 = std::min({t.a.z, t.b.z, t.c.z}) - 1.0f;
        const float z1 = std::max({t.a.z, t.b.z, t.c.z}) + 1.0f;
        fill(x0, x1, z0, z1, static_cast<std::int32_t>(i), false);
    }
    for (std::size_t i = 0; i < layout.gardenPosts.size(); ++i) {
        const GardenPost& p = layout.gardenPosts[i];
        // The extra 1.0 lets a query read one cell and still find posts centred in a neighbouring
        // one. It covers query radii up to 1.0; a larger radius could miss a post.
        const float reach = p.radius + 1.0f;
        fill(p.base.x - reach, p.base.x + reach, p.base.z - reach, p.base.z + reach,
             static_cast<std::int32_t>(i), true);
    }
}

// Cells hold copies of the obstacles, so later edits to obstacleTable have no effect on queries
// until this is called again for that World.
void buildObstacleGrid(World world)
{
    ObstacleGrid& grid = gridTable()[worldIndex(world)];
    grid.resize(static_cast<std::size_t>(obstacleGridSide * obstacleGridSide));
    for (auto& cell : grid) {
        cell.clear();
    }
    for (const Obstacle& o : obstacleTable()[worldIndex(world)]) {
        // The same 1.0 margin as for deck posts: roomSpotFree reads one cell, so its radius must
        // not exceed 1.0.
        const float reach = o.radius + 1.0f;
        for (int row = obstacleCell(o.z - reach); row <= obstacleCell(o.z + reach); ++row) {
            for (int column = obstacleCell(o.x - reach); column <= obstacleCell(o.x + reach); ++column) {
                grid[static_cast<std::size_t>(column + row * obstacleGridSide)].push_back(o);
            }
        }
    }
}

const ObstacleGrid& obstacleGrid(World world) { return gridTable()[worldIndex(world)]; }

std::array<std::vector<Obstacle>, worldCount>& trunkTable()
{
    static std::array<std::vector<Obstacle>, worldCount> trunks;
    return trunks;
}

// Solves for p in the triangle's own axes, seen from above; p.y plays no part. With a = (0,1,0), b
// = (4,1,0), c = (0,3,4) and p at x 1, z 2, det is 16, u is 0.25, v is 0.5 and the height is 1 +
// 0.5 * 2 = 2.
float triangleSurface(const DeckTriangle& t, Vec3 p)
{
    const float e1x = t.b.x - t.a.x;
    const float e1z = t.b.z - t.a.z;
    const float e2x = t.c.x - t.a.x;
    const float e2z = t.c.z - t.a.z;
    const float det = e1x * e2z - e2x * e1z;
    // Zero area in plan, as for an upright triangle, has no single height and would divide by
    // zero.
    if (det == 0.0f) {
        return noGround;
    }
    const float dx = p.x - t.a.x;
    const float dz = p.z - t.a.z;
    const float u = (dx * e2z - e2x * dz) / det;
    const float v = (e1x * dz - dx * e1z) / det;
    // The small tolerance stops rounding from opening a gap along an edge shared by two triangles.
    if (u < -0.00004f || v < -0.00004f || u + v > 1.00004f) {
        return noGround;
    }
    return t.a.y + u * (t.b.y - t.a.y) + v * (t.c.y - t.a.y);
}

// Picks the highest surface no more than step above p.y, so decks overhead are ignored and the one
// underfoot wins. noGround comes back when nothing qualifies.
float groundHeightAt(const DeckLayout& layout, Vec3 p, float step)
{
    if (layout.deckGrid.empty()) {
        return noGround;
    }
    const DeckCell& cell = layout.deckGrid[static_cast<std::size_t>(deckCell(p.x) + deckCell(p.z) * deckGridSide)];
    float best = noGround;
    for (std::int32_t index : cell.triangles) {
        const float h = triangleSurface(layout.deckTriangles[static_cast<std::size_t>(index)], p);
        if (h <= p.y + step && h > best) {
            best = h;
        }
    }
    return best;
}

float rampFloorHeight(const std::vector<GalleryRamp>& ramps, Vec3 p)
{
    float best = 0.0f;
    for (const GalleryRamp& g : ramps) {
        if (p.x < g.x0 || p.x > g.x1 || p.z < g.z0 || p.z > g.z1) {
            continue;
        }
        const float depth = g.z1 - g.z0;
        // Height grows linearly along z. With base 0, rise 3 and z from 0 to 6, a point 2 in
        // stands at height 1, and counts only if p.y is at least 0.46. Outside the ramps the floor
        // stays 0.
        const float s = depth != 0.0f ? g.base + (p.z - g.z0) * g.rise / depth : g.base;
        if (p.y + 0.54f >= s && s > best) {
            best = s;
        }
    }
    return best;
}

bool insideShuttleCircle(const DeckLayout& layout, Vec3 p)
{
    const float r = layout.shuttleSizes[0];
    return horizontalDistanceSquared(p, layout.shuttle.x, layout.shuttle.z) <= r * r;
}

// Extends groundHeightAt with the shuttle stops: inside the circle, the heights at indices 0, 3
// and 6 also act as floors under the same step limit.
float schematicFloorHeight(Vec3 p, float step)
{
    const DeckLayout& layout = definitionOf(World::Schematic).deckLayout;
    float h = groundHeightAt(layout, p, step);
    if (insideShuttleCircle(layout, p)) {
        for (int stop = 0; stop < 3; ++stop) {
            const float stopHeight = layout.heights[static_cast<std::size_t>(3 * stop)];
            if (p.y + step >= stopHeight && stopHeight > h) {
                h = stopHeight;
            }
        }
    }
    return h;
}

namespace {

float marketFloorHeight(const MarketHall& hall, Vec3 p)
{
    const auto& s = hall.stairs;
    // The stairs are mirrored in x: s[0] is the centre line, s[2] the half width and s[1] the half
    // length along z.
    if (std::fabs(std::fabs(p.x) - s[0]) < s[2] && std::fabs(p.z) < s[1]) {
        // The strip nearer the middle of the hall climbs to level 0, the outer strip to level 2.
        // Both start at 0 at z = s[1]; with s[1] = 4, z = 2 gives (4 - 2) / 8, a quarter of the
        // climb.
        const float top = std::fabs(p.x) < s[0] ? hall.levels[0].height : hall.levels[2].height;
        return top * saturate((s[1] - p.z) / (2.0f * s[1]));
    }
    const float h0 = hall.levels[0].height;
    const float h1 = hall.levels[1].height;
    const float h2 = hall.levels[2].height;
    // Off the stairs the floor is the level closest to p.y, even if it lies above. A tie between
    // levels 0 and 1 goes to 1, and level 2 must be strictly closer.
    const float nearer = std::fabs(p.y - h1) <= std::fabs(p.y - h0) ? h1 : h0;
    return std::fabs(p.y - h2) < std::fabs(p.y - nearer) ? h2 : nearer;
}

} // namespace

float floorHeight(World world, Vec3 p)
{
    switch (world) {
    case World::Schematic: {
        const DeckLayout& layout = definitionOf(world).deckLayout;
        // The result can be noGround here, so callers must be ready for a point with no deck under
        // it.
        return layout.present ? groundHeightAt(layout, p, 0.32f) : 0.0f;
    }
    case World::BigMarket: {
        const MarketHall& hall = definitionOf(world).hall;
        return hall.present ? marketFloorHeight(hall, p) : 0.0f;
    }
    case World::CrownFoundry: return foundryFloorHeight(definitionOf(world).foundry, p, 0.0f);
    case World::StarberryWorks: return rampFloorHeight(definitionOf(world).galleries, p);
    default: return 0.0f;
    }
}

bool marketSpotFree(const MarketHall& hall, Vec3 p, float r)
{
    // The last condition cuts the corners at 45 degrees. Moving such a line inwards by r lowers
    // |x| + |z| by r times the square root of 2, hence 1.415.
    if (std::fabs(p.x) > hall.halfWidth - r || std::fabs(p.z) > hall.halfDepth - r ||
        std::fabs(p.x) + std::fabs(p.z) > hall.halfWidth + hall.halfDepth - hall.cornerCut - 1.415f * r) {
        return false;
    }
    for (const VolumeBox& v : hall.hallVolumes) {
        if (std::fabs(p.y - v.centre.y) > v.halfSize.y) {
            continue;
        }
        const float dx = std::fabs(p.x - v.centre.x);
        const float dz = std::fabs(p.z - v.centre.z);
        if (dx > v.halfSize.x + r || dz > v.halfSize.z + r) {
            continue;
        }
        // Gaps from the box to the centre, zero on an axis where they overlap. With r = 1, gaps of
        // 0.8 and 0.8 give 1.28, so the circle clears the corner although each gap alone is below
        // r.
        const float ox = std::max(dx - v.halfSize.x, 0.0f);
        const float oz = std::max(dz - v.halfSize.z, 0.0f);
        if (r * r > oz * oz + ox * ox) {
            return false;
        }
    }
    return true;
}

bool schematicSpotFree(const DeckLayout& layout, Vec3 p, float r, float height, const Vec3* previous)
{
    if (layout.deckGrid.empty()) {
        return true;
    }
    const DeckCell& cell = layout.deckGrid[static_cast<std::size_t>(deckCell(p.x) + deckCell(p.z) * deckGridSide)];
    for (std::int32_t index : cell.posts) {
        const GardenPost& post = layout.gardenPosts[static_cast<std::size_t>(index)];
        if (!(post.base.y < p.y + height && p.y < post.base.y + post.height)) {
            continue;
        }
        const float d2 = horizontalDistanceSquared(p, post.base.x, post.base.z);
        const float reach = r + post.radius;
        if (reach * reach > d2) {
            // A mover already overlapping a post may take a step that increases its distance, so
            // it can get out instead of being stuck.
            if (previous != nullptr && d2 > horizontalDistanceSquared(*previous, post.base.x, post.base.z)) {
                continue;
            }
            return false;
        }
    }
    for (std::int32_t index : cell.triangles) {
        const DeckTriangle& t = layout.deckTriangles[static_cast<std::size_t>(index)];
        const float s = triangleSurface(t, p);
        if (s == noGround) {
            continue;
        }
        // A deck blocks when it is too high to step onto and the body reaches its underside. For a
        // surface at 2.5, thickness 0.2 and height 1.8, feet at 0.4 pass below, 0.6 is blocked,
        // and 2.2 steps up.
        if (p.y + 0.32f < s && p.y + height > s - t.thickness) {
            return false;
        }
    }
    return true;
}

bool hospitalSpotFree(const std::vector<ClinicPartition>& partitions, Vec3 p, float r)
{
    if (std::fabs(p.x) > 44.0f - r || std::fabs(p.z) > 44.0f - r) {
        return false;
    }
    for (const ClinicPartition& w : partitions) {
        // Negative when the centre lies within the partition's span on that axis; the clamps below
        // turn that into a zero gap. Height is not considered.
        const float cx = std::fabs(p.x - w.centreX) - w.halfX;
        const float cz = std::fabs(p.z - w.centreZ) - w.halfZ;
        const float ox = std::max(cx, 0.0f);
        const float oz = std::max(cz, 0.0f);
        if (r > cx && r > cz && r * r > ox * ox + oz * oz) {
            return false;
        }
    }
    return true;
}

bool factorySpotFree(const std::vector<GalleryRamp>& galleries, const std::vector<VolumeBox>& machines,
                     Vec3 p, float r)
{
    if (std::fabs(p.x) > 32.38f - r || std::fabs(p.z) > 24.8f - r) {
        return false;
    }
    // A round area of radius 6.45 centred on x 0, z 1 is closed at every height.
    if (horizontalDistanceSquared(p, 0.0f, 1.0f) < (r + 6.45f) * (r + 6.45f)) {
        return false;
    }
    for (const VolumeBox& m : machines) {
        const bool overlaps = m.centre.y - m.halfSize.y < p.y + 1.8f && p.y < m.centre.y + m.halfSize.y;
        if (overlaps && r + m.halfSize.x > std::fabs(p.x - m.centre.x) &&
            r + m.halfSize.z > std::fabs(p.z - m.centre.z)) {
            return false;
        }
    }
    for (const GalleryRamp& g : galleries) {
        // Level galleries never block. Sloping ones are widened by r in x but not in z, so their
        // two ends stay open to walk onto.
        if (g.rise == 0.0f || !(g.x0 - r < p.x && p.x < g.x1 + r && g.z0 < p.z && p.z < g.z1)) {
            continue;
        }
        const float depth = g.z1 - g.z0;
        const float s = depth != 0.0f ? g.base + (p.z - g.z0) * g.rise / depth : g.base;
        // Blocks the space under the low part of a ramp. From p.y = 0, a surface at 1.5 blocks,
        // while one at 2.5 leaves room to pass.
        if (p.y < s - 0.58f && p.y + 2.2f > s) {
            return false;
        }
    }
    return true;
}

bool foundryWalkable(const FoundryRules& foundry, Vec3 p, float r)
{
    if (std::fabs(p.x) > 48.0f - r || std::fabs(p.z) > 48.0f - r ||
        std::fabs(p.x) + std::fabs(p.z) > 89.16f - 1.415f * r) {
        return false;
    }
    for (const FoundrySolid& s : foundry.solids) {
        if (!(s.base < p.y + 1.8f && p.y < s.base + s.height)) {
            continue;
        }
        // Distance from the point to the rectangle on each axis, zero between its sides, so the
        // circle test below rounds the corners.
        const float ox = std::max({s.x0 - p.x, 0.0f, p.x - s.x1});
        const float oz = std::max({s.z0 - p.z, 0.0f, p.z - s.z1});
        if (ox * ox + oz * oz < r * r) {
            return false;
        }
    }
    return true;
}

// Returns the highest floor within 0.68 above p.y, or -40 if there is none. m widens each floor's
// rectangle on all sides.
float foundryFloorHeight(const FoundryRules& foundry, Vec3 p, float m)
{
    float best = -40.0f;
    bool found = false;
    for (const FoundryFloor& f : foundry.floors) {
        if (p.x < f.x0 - m || p.x > f.x1 + m || p.z < f.z0 - m || p.z > f.z1 + m) {
            continue;
        }
        float surface = f.height;
        if (f.kind == 1 || f.kind == 2) {
            // Kind 1 climbs along x and kind 2 along z, in four flights of 4.8 with level landings
            // of 1.6 between them, 24 in all. At g = 10, flights is 1 and part is 3.6 / 4.8 =
            // 0.75, so the climb is 1.75 / 4 of slope.
            const float g = std::clamp(f.kind == 1 ? p.x - f.x0 : p.z - f.z0, 0.0f, 24.0f);
            const float flights = std::min(3.0f, std::floor(g / 6.4f));
            const float part = saturate((g - 6.4f * flights) / 4.8f);
            surface += f.slope * (flights + part) / 4.0f;
        }
        if (surface <= p.y + 0.68f && (!found || surface > best)) {
            best = surface;
            found = true;
        }
    }
    return best;
}

bool isSpotFree(World world, Vec3 p, float r)
{
    if (!isBuiltInWorld(world)) {
        return roomSpotFree(world, p, r);
    }
    const ConstructDefinition& def = definitionOf(world);
    switch (world) {
    case World::Schematic:
        if (def.deckLayout.present) {
            // A radius below 0.2 is tested as a body 0.15 tall, a larger one as 1.8 tall.
            return schematicSpotFree(def.deckLayout, p, r, r < 0.2f ? 0.15f : 1.8f);
        }
        return roomSpotFree(world, p, r);
    case World::BigMarket:
        if (def.hall.present && !marketSpotFree(def.hall, p, r)) {
            return false;
        }
        return roomSpotFree(world, p, r);
    case World::OrbitPier:
        if (horizontalDistanceSquared(p, 0.0f, 0.0f) < (r + 31.65f) * (r + 31.65f)) {
            return false;
        }
        return roomSpotFree(world, p, r);
    case World::CrownFoundry: {
        if (!foundryWalkable(def.foundry, p, r)) {
            return false;
        }
        // The square around this site, 3 to each side plus r, is closed whatever the height.
        const Vec3 shaft = def.foundry.sitePositions[3];
        const float half = r + 3.0f;
        return std::fabs(p.x - shaft.x) > half || std::fabs(p.z - shaft.z) > half;
    }
    case World::StarberryWorks: return factorySpotFree(def.galleries, def.machines, p, r);
    case World::Bounceback: return hospitalSpotFree(def.care.partitions, p, r);
    default: return roomSpotFree(world, p, r);
    }
}

bool canStandInWorld(World world, Vec3 p)
{
    constexpr float radius = 0.138f;
    if (!isBuiltInWorld(world) || !isSpotFree(world, p, radius)) {
        return false;
    }
    for (const Obstacle& t : trunkTable()[worldIndex(world)]) {
        // Trunks need 0.29 of clearance beyond contact: one of radius 0.5 keeps the point more
        // than 0.928 away.
        const float reach = t.radius + radius + 0.29f;
        if (horizontalDistanceSquared(p, t.x, t.z) <= reach * reach) {
            return false;
        }
    }
    return true;
}

// Searches outwards in 16 rings, from 0.85 to 8.2 away, trying 16 directions per ring from
// straight ahead, so the nearest ring with room wins. If none fits, the spawn point is used.
Vec3 findStandingSpot(World world, Vec3 p, Vec3 direction)
{
    Vec3 d = normalise(Vec3{direction.x, 0.0f, direction.z});
    // A direction that is almost purely vertical or zero has no usable heading, so -z stands in.
    if (vectorLength(d) < 0.4f) {
        d = {0.0f, 0.0f, -1.0f};
    }
    const Vec3 side{-d.z, 0.0f, d.x};
    for (int ring = 0; ring < 16; ++ring) {
        const float radius = 0.85f + 0.49f * static_cast<float>(ring);
        for (int k = 0; k < 16; ++k) {
            const float a = static_cast<float>(k) * 2.0f * 3.14159265f / 16.0f;
            Vec3 c = p + (d * std::cos(a) + side * std::sin(a)) * radius;
            // The second test asks for room 0.34 further along the heading too, so the spot does
            // not face straight into a wall.
            if (canStandInWorld(world, c) && canStandInWorld(world, c + d * 0.34f)) {
                c.y = floorHeight(world, c);
                return c;
            }
        }
    }
    return spawnPoint(world);
}

Vec3 spawnPoint(World world)
{
    if (isBuiltInWorld(world)) {
        return definitionOf(world).spawn;
    }
    return {0.0f, floorHeight(world, Vec3{}), 0.0f};
}

} // namespace talq
