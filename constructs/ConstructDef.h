#pragma once
// One World's rules as parsed and checked from its "construct.def" text, and the parser.
// Fields not given a default here are zero, false or empty.

#include "constructs/Records.h"
#include "constructs/World.h"
#include "geometry/Maths.h"

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace talq {

// A named point of a World, from a "site" line.
struct Site {
    std::string name;
    Vec3 position;
};

// A Big Market stock slot, indexed by stock ID 0..31.
struct ShopOffer {
    Vec3 displayPosition;
    std::int32_t price = 0;
    std::string name;
    std::int32_t shop = -1; // -1: not on a shelf
    std::int32_t quantity = 1;
};

inline constexpr std::size_t offerCount = 32;

struct MarketLevel {
    std::string code;
    std::string label;
    float height = 0.0f;
    std::uint32_t colour = 0; // 0xRRGGBB
    bool open = false;
};

struct MarketShop {
    std::int32_t level = -1; // -1: not read
    std::int32_t offerCount = 0;
    std::string name;
    Vec3 position; // the hand pad on its level
    std::uint32_t colour = 0;
    std::array<std::int32_t, 4> offerIds{}; // stock IDs in shelf order
};

struct MarketLift {
    Vec3 position;
    float radius = 0.0f;
    float size2 = 0.0f;
};

// Big Market.
struct MarketHall {
    bool present = false;
    float halfWidth = 0.0f;
    float halfDepth = 0.0f;
    float cornerCut = 0.0f;
    float dimension4 = 0.0f;
    std::array<float, 3> stairs{};
    std::array<MarketLevel, 4> levels;
    std::array<MarketShop, 12> shops;
    std::array<MarketLift, 2> lifts;
    std::array<float, 3> rotation{};
    std::vector<VolumeBox> hallVolumes; // from "collision/volumes"
};

// A Timberfall tree or ore deposit template.
struct TreeSpot {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float variation = 0.0f; // 0..1
};

// One cell of The Schematic's deck grid: indices of the deck triangles and garden posts
// that reach it.
struct DeckCell {
    std::vector<std::int32_t> triangles;
    std::vector<std::int32_t> posts;
};

inline constexpr int deckGridSide = 32; // cells of 4 m over -64..64 m

// The Schematic with decks.
struct DeckLayout {
    bool present = false;
    std::array<float, 7> heights{}; // ascending; heights[3] is the entry level
    Vec3 shuttle;
    Vec3 overviewEye;
    Vec3 overviewTarget;
    std::array<float, 3> shuttleSizes{}; // radius, a second size, travel time per stop in seconds
    float returnPlane = 0.0f;
    std::vector<DeckTriangle> deckTriangles;
    std::vector<GardenPost> gardenPosts;
    // deckGridSide x deckGridSide cells once built (index = column + row x side), else empty.
    // Part of the definition, so a copied definition keeps its grid.
    std::vector<DeckCell> deckGrid;
};

// Orbit Pier, world coordinates; the defaults are the built-in Orbit Pier's.
struct OrbitLayout {
    Vec3 wheel{-28.991377f, 15.5f, 30.405592f};
    Vec3 tower{36.769554f, 0.0f, -12.727922f};
    Vec3 swings{11.313708f, 0.0f, -36.76955f};
    float wheelRadius = 12.45f;
};

struct EnemyType {
    std::int32_t health = 0;
    std::int32_t second = 0;
    float speed = 0.0f;
    float radius = 0.0f;
    float height = 0.0f;
};

struct FoundryPost {
    Vec3 position;
    std::int32_t type = 0; // 0 S, 1 R, 2 W
    float yaw = 0.0f;      // radians
};

struct EnemyAttack {
    std::int32_t damage = 0;
    float t1 = 0.0f;
    float reach = 0.0f;
    float t2 = 0.0f;
};

// Crown Foundry.
struct FoundryRules {
    std::array<EnemyType, 3> types;
    std::array<FoundryPost, 8> posts;
    std::array<EnemyAttack, 8> attacks; // by attack kind 1..7; slot 0 stays zero
    std::vector<FoundryFloor> floors;   // from "collision/decks"
    std::vector<FoundrySolid> solids;   // from "collision/solids"
    std::array<Vec3, 6> sitePositions;  // sites 1..6; [3] is the East lift
    float axeReach = 0.0f;
    float combatRange = 0.0f;
    float combatSecond = 0.0f;
    std::array<std::int32_t, 3> axeValues{};
};

// Bounceback.
struct CareRules {
    std::int32_t high = 70; // percent of maximum health
    std::int32_t low = 35;
    std::array<float, 6> durations{0.85f, 2.5f, 4.0f, 3.0f, 8.0f, 12.0f};
    std::vector<ClinicPartition> partitions; // from "collision/clinic"
    float podTime = 1.0f;
    std::array<std::int32_t, 3> podPrices{1, 2, 3};
};

// Starberry Works.
struct StarberryBatch {
    std::int32_t recipe = 0;
    std::int32_t extra = 0;
    std::array<float, 4> cycles{};
};

struct ConstructDefinition {
    std::string title;
    std::string category;
    std::string hint;
    bool danger = false; // Crown Foundry
    std::array<std::uint32_t, 4> skyColours{};
    std::array<float, 6> surface{};
    float skyDensity = 0.0f;
    std::int32_t bounds = 0; // side of the room cube, metres
    std::int32_t places = 1; // Traveller places, 1..64
    std::int32_t fare = 0;
    std::int32_t sky = 0; // sky look number
    std::string boundsLabel;
    Vec3 spawn;
    std::vector<Site> sites;
    std::int32_t motesCount = 0;
    std::uint32_t motesColour = 0;
    std::array<ShopOffer, offerCount> offers;
    MarketHall hall;
    // Timberfall.
    std::vector<TreeSpot> trees;
    std::vector<TreeSpot> deposits;
    bool crystals = false;
    std::array<std::int32_t, 3> harvestInts{};
    std::array<float, 3> harvestFloats{};
    std::array<float, 3> gravity{};
    std::int32_t leafCount = 0;
    std::array<std::uint32_t, 2> leafColours{};
    DeckLayout deckLayout;
    std::vector<TrackPoint> track; // Orbit Pier, from "rides/track"
    OrbitLayout orbit;
    FoundryRules foundry;
    CareRules care;
    // Starberry Works.
    std::vector<GalleryRamp> galleries;
    std::vector<VolumeBox> machines;
    StarberryBatch batch;
};

// Parses and checks a World's construct.def text into a definition that starts from the
// defaults. Every failure throws std::runtime_error "Invalid Construct - " + what failed.
ConstructDefinition parseDefinition(const std::string& text, World world);

// Finite and of magnitude at most the limit.
bool withinLimit(float value, float limit);
bool pointWithin(Vec3 point, float limit);

// Reads one word and fails with "expected " + keyword unless it is the keyword.
void expectKeyword(std::istream& in, const char* keyword);
// Three floats, checked against the room of the World; fails "placement outside room".
Vec3 readPlacement(std::istream& in, World world, std::int32_t bounds);
// A placement turned 45 degrees about the vertical; fails "ride location" beyond 47.
Vec3 readRideLocation(std::istream& in, World world, std::int32_t bounds);

} // namespace talq
