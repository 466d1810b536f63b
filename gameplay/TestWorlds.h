#pragma once
// Small hand-made Worlds for the gameplay tests: every World a 100 m room with its spawn at the
// origin, and helpers that add the few features a test needs. Test programs only.

#include "constructs/Tables.h"
#include "gameplay/GameState.h"
#include "constructs/SpatialQueries.h"

#include <vector>

namespace talq::testing {

// Resets every definition to a plain 100 m room (half extent 50) and clears the grids.
inline void installPlainWorlds()
{
    for (std::size_t i = 0; i < worldCount; ++i) {
        ConstructDefinition def;
        def.bounds = 100;
        def.places = 2;
        definitionTable()[i] = def;
        obstacleTable()[i].clear();
        trunkCircleTable()[i].clear();
        buildObstacleGrid(static_cast<World>(i));
    }
    definitionTable()[worldIndex(World::CrownFoundry)].danger = true;
}

inline ConstructDefinition& definitionFor(World world) { return definitionTable()[worldIndex(world)]; }

// Two triangles covering the square x0..x1, z0..z1 at height y.
inline void addDeckSquare(DeckLayout& layout, float x0, float x1, float z0, float z1, float y, float thickness = 0.3f)
{
    layout.deckTriangles.push_back({{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, thickness});
    layout.deckTriangles.push_back({{x0, y, z0}, {x1, y, z1}, {x0, y, z1}, thickness});
}

// The Schematic with decks: a floor square of the given half size at height 0, the shuttle far
// away and the fall height at -49.5.
inline DeckLayout& installSchematicDecks(float half = 20.0f)
{
    DeckLayout& layout = definitionFor(World::Schematic).deckLayout;
    layout = DeckLayout{};
    layout.present = true;
    layout.heights = {-42.0f, -30.0f, -10.0f, 0.0f, 10.0f, 30.0f, 42.0f};
    layout.shuttle = {40.0f, 0.0f, 40.0f};
    layout.shuttleSizes = {3.6f, 2.8f, 4.1f}; // radius, second value, travel time per stop
    layout.returnPlane = -49.5f;
    addDeckSquare(layout, -half, half, -half, half, 0.0f);
    buildDeckGrid(layout);
    return layout;
}

// A sound recorder for the playSound callback.
struct SoundLog {
    std::vector<Sound> sounds;
    void attach(GameState& game)
    {
        game.playSound = [this](Sound s) { sounds.push_back(s); };
    }
    int count(Sound s) const
    {
        int n = 0;
        for (Sound x : sounds) {
            n += x == s ? 1 : 0;
        }
        return n;
    }
};

// Installs a definition for one World while the fixture lives and restores the old one after.
struct InstalledWorld {
    World world;
    ConstructDefinition saved;
    InstalledWorld(World w, ConstructDefinition def) : world(w), saved(definitionTable()[worldIndex(w)])
    {
        definitionTable()[worldIndex(w)] = std::move(def);
    }
    ~InstalledWorld() { definitionTable()[worldIndex(world)] = saved; }
};

} // namespace talq::testing
