/*
 * Checks that the mix inputs follow the portal and ride state, and that the clip source hands out
 * views into the asset table instead of copies. Both tests install the World they need into the
 * shared table first.
 */
#include "shell/WorldView.h"

#include "constructs/Install.h"
#include "constructs/Tables.h"
#include "gameplay/GameState.h"
#include "gameplay/OrbitPier.h"

#include <gtest/gtest.h>

using namespace talq;

TEST(MixFromGame, ReadsThePortalAndTheRide)
{
    GameState game;
    game.world = World::BigMarket;
    // Against a portal at the origin this makes a 3-4-5 triangle, hence the distance of 5 below.
    game.position = {3.0f, 0.0f, 4.0f};
    game.portal.open = true;
    game.portal.destination = World::Timberfall;
    game.portal.leadsHome = true;
    game.portal.position = {0.0f, 0.0f, 0.0f};
    MixInput mix = mixFromGame(game);
    EXPECT_EQ(mix.currentWorld, static_cast<int>(World::BigMarket));
    EXPECT_TRUE(mix.portalOpen);
    EXPECT_EQ(mix.portalWorld, static_cast<int>(World::Timberfall));
    EXPECT_TRUE(mix.portalHome);
    EXPECT_FLOAT_EQ(mix.portalDistance, 5.0f);
    EXPECT_FALSE(mix.onRide);
    EXPECT_FLOAT_EQ(mix.rideSpeed, 0.0f);

    loadWorld(World::OrbitPier);
    game.world = World::OrbitPier;
    game.rides.ride = 0;
    game.rides.rideClock = 9.0f;
    mix = mixFromGame(game);
    EXPECT_TRUE(mix.onRide);
    // Without this check the comparison below would also pass if both speeds were zero.
    EXPECT_GT(mix.rideSpeed, 1.0f);
    EXPECT_FLOAT_EQ(mix.rideSpeed, rideSpeed(game));
}

TEST(InstalledClips, HandsOverTheAssetTablesClips)
{
    loadWorld(World::Timberfall);
    const ClipSource clips = installedClips();
    const auto& installed = assetTable()[static_cast<std::size_t>(World::Timberfall)].clips;
    for (std::size_t s = 0; s < soundCount; ++s) {
        const auto span = clips(static_cast<int>(World::Timberfall), static_cast<int>(s));
        // Equal pointers, not just equal samples, show that nothing was copied.
        EXPECT_EQ(span.data(), installed[s].data()) << s;
        EXPECT_EQ(span.size(), installed[s].size()) << s;
    }
    EXPECT_FALSE(clips(static_cast<int>(World::Timberfall), soundAmbient).empty());
    EXPECT_TRUE(clips(7, 0).empty());
    EXPECT_TRUE(clips(0, 21).empty());
    EXPECT_TRUE(clips(-1, 0).empty());
}
