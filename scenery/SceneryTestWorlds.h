#pragma once
// Fixtures of the scenery tests: plain Worlds, a one-triangle model and small list queries.
// Test programs only.

#include "constructs/Tables.h"
#include "gameplay/GameState.h"
#include "gameplay/TestWorlds.h"
#include "geometry/Primitives.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>

namespace talq::testing {

inline VertexList oneTriangle(std::uint32_t colour)
{
    VertexList model;
    addTriangle(model, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, colour, 5);
    return model;
}

// Plain Worlds without packages; every model list the scenery reads starts empty.
class SceneryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installPlainWorlds();
        for (WorldAssets& assets : assetTable()) {
            assets.models.clear();
            assets.shuttle.clear();
        }
        camera.eye = {0.0f, 1.6f, 0.0f};
    }

    void TearDown() override { SetUp(); }

    GameState game;
    Camera camera; // at (0, 1.6, 0) looking along +z
    VertexList list;
};

inline std::size_t countColour(const VertexList& list, std::uint32_t colour, std::size_t first = 0)
{
    std::size_t n = 0;
    for (std::size_t i = first; i < list.size(); ++i) {
        n += list[i].colour == colour ? 1 : 0;
    }
    return n;
}

} // namespace talq::testing
