#pragma once
// Where a Traveller may stand: floor heights, free-spot and can-stand tests for every World,
// and the two acceleration grids behind them (the obstacle grid of each World and the deck
// grid of The Schematic).
//
// The forms that take a definition or one of its blocks are pure functions of their arguments;
// the loader runs them against the World it is loading. The forms that take only a World read
// the installed tables (definitionTable, and the obstacle grids built by buildObstacleGrid).
// Main thread, or the loading thread before the tables are read by anyone else.

#include "constructs/ConstructDef.h"
#include "constructs/Records.h"
#include "constructs/World.h"
#include "geometry/Maths.h"

#include <array>
#include <optional>
#include <vector>

namespace talq {

// Obstacle grid: 72 x 72 cells of 16 m over -576..576 m; cell index = column + row x 72.
inline constexpr int obstacleGridSide = 72;
inline constexpr std::size_t obstacleGridCells = 72 * 72;

// Height given when no surface lies under a point.
inline constexpr float noGround = -4096.0f;

// Cell number 0..71 of a coordinate: the integer part of (v + 576) / 16, clamped (NaN gives 0).
int obstacleCell(float v);

// Rebuilds a World's obstacle grid from its installed obstacle list: each obstacle is copied
// into every cell its circle, widened by 1 m, touches. Only the radius of a query up to 1 m is
// covered by reading a single cell.
void buildObstacleGrid(World world);

// The obstacles registered in the grid cell of a point (empty for a World above 6).
const std::vector<Obstacle>& obstaclesAt(World world, Vec3 point);

// Standing trunks per built-in World, (x, y, z, radius); empty unless someone fills them.
std::array<std::vector<Obstacle>, worldCount>& trunkCircleTable();

// Fills the 32 x 32 deck grid of The Schematic from its triangles and garden posts.
// Throws "Invalid Schematic surface density" beyond 360,000 cell entries.
// Cell 0..31 of a coordinate in the deck grid.
int deckCell(float v);
void buildDeckGrid(DeckLayout& decks);

// Height of the triangle's surface over the point (x/z barycentric, edges included with a
// tolerance of 0.00004), or noGround when the point is not over it.
float deckSurfaceAt(const DeckTriangle& triangle, Vec3 point);

// The highest deck surface under the point that is not above point.y + step; noGround when none.
float groundHeightAt(const DeckLayout& decks, Vec3 point, float step);
float groundHeightAt(Vec3 point, float step); // installed Schematic

// The highest ramp surface under the point at most 0.54 above it; 0 when none.
float rampFloorHeight(const std::vector<GalleryRamp>& ramps, Vec3 point);

// Crown Foundry arena: the highest floor box containing the point (grown by the margin) whose
// surface is at most y + 0.68, -40 when none.
float foundryFloorHeight(const FoundryRules& foundry, Vec3 point, float margin);
// Inside the arena outline and not within the radius of a solid box overlapping y..y + 1.8.
bool foundryWalkable(const FoundryRules& foundry, Vec3 point, float radius);
// Walkable, on a floor within 0.01 of the point's y, and outside the East lift's square.
bool foundryEntryClear(const FoundryRules& foundry, Vec3 point, float radius);

// Floor height under a point for a World, from the given definition or the installed one.
float floorHeight(const ConstructDefinition& definition, World world, Vec3 point);
float floorHeight(World world, Vec3 point);

// The Schematic with decks: deck ground raised to the shuttle stop heights inside its circle.
float schematicFloorHeight(const DeckLayout& decks, Vec3 point, float step);
float schematicFloorHeight(Vec3 point, float step);

// The circle lies inside the Big Market hall outline and clear of its volume boxes.
bool marketSpotFree(const MarketHall& hall, Vec3 point, float radius);

// A circle of the radius, height tall, clear of The Schematic's posts and deck slabs. With a
// previous point, a post the mover is already nearer to than before does not block.
bool schematicSpotFree(const DeckLayout& decks, Vec3 point, float radius, float height,
                       std::optional<Vec3> previous = std::nullopt);
bool schematicSpotFree(Vec3 point, float radius, float height, std::optional<Vec3> previous = std::nullopt);

// The circle lies inside the Bounceback floor and clear of its partitions.
bool hospitalSpotFree(const std::vector<ClinicPartition>& partitions, Vec3 point, float radius);

// The circle lies inside the Starberry hall, clear of the central column, machines and gallery edges.
bool factorySpotFree(const std::vector<GalleryRamp>& galleries, const std::vector<VolumeBox>& machines, Vec3 point,
                     float radius);

// The Schematic with decks: the point can carry a portal or be a safe spot.
bool portalGroundClear(const DeckLayout& decks, Vec3 point);

// The per-World free test of a circle, on the installed tables.
// Inside the shuttle circle of a deck layout, edge included.
bool insideShuttleCircle(const DeckLayout& decks, Vec3 point);
bool isSpotFree(World world, Vec3 point, float radius);

// Whether the Traveller may stand at the point (false for a World above 6).
bool canStandInWorld(World world, Vec3 point);

// A nearby spot where the Traveller may stand, at floor height; the World's spawn point when
// none of the 16 rings around the point has one.
Vec3 findStandingSpot(World world, Vec3 point, Vec3 direction);
// The spawn of a built-in World's definition; (0, floor, 0) for any other value.
Vec3 spawnPoint(World world);

} // namespace talq
