#pragma once
// Floor heights, free-spot and can-stand queries of the Worlds, and the obstacle and deck grids
// they read. Pure functions of their arguments and of the installed definitions.

#include "constructs/ConstructDef.h"
#include "constructs/Records.h"
#include "constructs/World.h"
#include "geometry/Maths.h"

#include <array>
#include <vector>

namespace talq {

inline constexpr int obstacleGridSide = 72;       // cells of 16 m over -576..576 m
inline constexpr float noGround = -4096.0f;       // groundHeightAt with no deck under the point

// Per-World grid of obstacle copies: each cell holds the obstacles whose circle, widened by 1 m,
// touches it. Index = column + row x obstacleGridSide.
using ObstacleGrid = std::vector<std::vector<Obstacle>>;

// Cell 0..71 of a coordinate in the obstacle grid.
int obstacleCell(float v);
// Cell 0..31 of a coordinate in the deck grid.
int deckCell(float v);

// Fills the deck grid of a layout; throws "Invalid Schematic surface density" beyond 360,000 entries.
void buildDeckGrid(DeckLayout& layout);
// Rebuilds a built-in World's obstacle grid from its list in obstacleTable().
void buildObstacleGrid(World world);
// The grid of a built-in World (empty until built).
const ObstacleGrid& obstacleGrid(World world);

// Standing trunk circles (x, y, z, radius) per built-in World; empty means no trunks.
std::array<std::vector<Obstacle>, worldCount>& trunkTable();

// Height of the triangle's surface under the point (x/z), or noGround when not over it.
float triangleSurface(const DeckTriangle& triangle, Vec3 point);
// Highest deck surface under the point not above point.y + step; noGround when none.
float groundHeightAt(const DeckLayout& layout, Vec3 point, float step);
// Highest ramp surface under the point at most 0.54 above it; 0 when none.
float rampFloorHeight(const std::vector<GalleryRamp>& ramps, Vec3 point);
float floorHeight(World world, Vec3 point);
// The Schematic with decks: deck ground raised to the shuttle stop heights inside its circle.
float schematicFloorHeight(Vec3 point, float step);
// Inside the shuttle circle of a deck layout, edge included.
bool insideShuttleCircle(const DeckLayout& layout, Vec3 point);

bool marketSpotFree(const MarketHall& hall, Vec3 point, float radius);
// previous: a mover's current point, or nullptr.
bool schematicSpotFree(const DeckLayout& layout, Vec3 point, float radius, float height,
                       const Vec3* previous = nullptr);
bool hospitalSpotFree(const std::vector<ClinicPartition>& partitions, Vec3 point, float radius);
bool factorySpotFree(const std::vector<GalleryRamp>& galleries, const std::vector<VolumeBox>& machines,
                     Vec3 point, float radius);
// Crown Foundry arena: inside the octagon and clear of the solid boxes in the body's height band.
bool foundryWalkable(const FoundryRules& foundry, Vec3 point, float radius);
// Highest Foundry floor box containing the point (grown by margin) at most 0.68 above it; -40 when none.
float foundryFloorHeight(const FoundryRules& foundry, Vec3 point, float margin);

bool isSpotFree(World world, Vec3 point, float radius);
bool canStandInWorld(World world, Vec3 point);
// A nearby standing spot at floor height, searched in rings around the point; the spawn point
// when there is none.
Vec3 findStandingSpot(World world, Vec3 point, Vec3 direction);

// The spawn of a built-in World's definition; (0, floor, 0) for any other value.
Vec3 spawnPoint(World world);

} // namespace talq
