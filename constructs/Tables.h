#pragma once
// The program-wide World tables: seven definitions, seven loaded packages and the obstacle
// lists of the spatial queries, each indexed by World. World installation writes them at
// start-up (and the Graphics set-up moves the previews out); afterwards they are only read.

#include "constructs/ConstructDef.h"
#include "constructs/Records.h"
#include "constructs/World.h"
#include "geometry/Shape.h"
#include "geometry/Vertex.h"

#include <array>
#include <cstdint>
#include <vector>

namespace talq {

inline constexpr std::size_t botPartCount = 14;
inline constexpr std::size_t marketPropCount = 5;
inline constexpr std::size_t previewBytes = 313600; // 400 x 196 x 4

// The four models of one Timberfall tree.
struct TreeModel {
    std::vector<Vertex> farStump;
    std::vector<Vertex> farCrown;
    std::vector<Vertex> nearStump;
    std::vector<Vertex> nearCrown;
};

// One World's loaded package. Holds large lists, so it moves but never copies.
struct WorldAssets {
    ConstructDefinition definition;
    ShapeList landscape; // unbuilt; smooth for Bounceback
    std::vector<District> districts;
    std::vector<ShapeList> districtModels; // unbuilt, one per district
    std::vector<Obstacle> obstacles;
    // Big Market offers 0..31, Orbit Pier ride models, Starberry Works models, Bounceback
    // patients and props, in the loader's order.
    std::vector<std::vector<Vertex>> models;
    std::array<std::vector<Vertex>, botPartCount> botParts;       // Crown Foundry
    std::array<std::vector<Vertex>, marketPropCount> marketProps; // Big Market
    std::vector<TreeModel> treeModels;                            // one per tree of the definition
    std::array<std::vector<Vertex>, 2> leaves;                    // recoloured in the two leaf colours
    std::vector<Vertex> shuttle;                                  // The Schematic with decks
    std::array<std::vector<Vertex>, 3> ores;
    std::array<std::vector<std::int16_t>, soundCount> clips; // by Sound
    std::vector<std::uint8_t> preview;                       // previewBytes once loaded; Graphics takes it over
    std::vector<std::uint8_t> surfaceJpeg;

    WorldAssets() = default;
    WorldAssets(const WorldAssets&) = delete;
    WorldAssets& operator=(const WorldAssets&) = delete;
    WorldAssets(WorldAssets&&) = default;
    WorldAssets& operator=(WorldAssets&&) = default;
};

using DefinitionTable = std::array<ConstructDefinition, worldCount>;
using AssetTable = std::array<WorldAssets, worldCount>;
using ObstacleTable = std::array<std::vector<Obstacle>, worldCount>;

// The tables, default-constructed on first use and destroyed at exit. Only World
// installation writes them (and the Graphics set-up, which moves the previews out).
DefinitionTable& definitionTable();
AssetTable& assetTable();
// A copy of each installed World's obstacles, for the spatial queries.
ObstacleTable& obstacleTable();

// The installed definition of a built-in World (defaults until it is installed).
const ConstructDefinition& definitionOf(World world);

// Appends Big Market offer model `model` at `position`, turned by `yaw` about +y and scaled.
// A model number outside the installed models throws std::out_of_range; the list is unchanged.
void appendOfferModel(VertexList& list, Vec3 position, int model, float scale, float yaw);

} // namespace talq
