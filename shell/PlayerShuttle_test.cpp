/*
 * Starts a Schematic shuttle ride through the game state and times it in 20 ms updates.
 */
#include "shell/Player.h"

#include "constructs/Tables.h"
#include "gameplay/Interaction.h"

#include <gtest/gtest.h>

using namespace talq;

TEST(PlayerShuttle, TheBuiltInShuttleTakesItsTravelTimeBetweenStops)
{
    Player player;
    player.create(true);
    GameState& game = player.gameState;
    ASSERT_EQ(game.world, World::Schematic);
    const DeckLayout& layout = definitionOf(World::Schematic).deckLayout;
    ASSERT_FLOAT_EQ(game.position.y, layout.heights[3]); // the entry level is stop 1
    startShuttle(game, 2);
    float seconds = 0.0f;
    // A negative stopTarget marks arrival, expected after about 205 steps; the 20 s limit ends a
    // ride that never arrives.
    while (game.shuttle.stopTarget >= 0 && seconds < 20.0f) {
        player.update(0.02f);
        seconds += 0.02f;
    }
    EXPECT_NEAR(seconds, 4.1f, 0.03f); // the built-in shuttle line's travel time per stop
    EXPECT_NEAR(game.position.y, layout.heights[6], 0.01f);
}
