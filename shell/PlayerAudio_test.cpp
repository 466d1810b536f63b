/*
 * Checks which OpenAL buffers and source settings a test-mode Player ends up with, by reading them
 * back from OpenAL instead of listening. SetUp starts audio on a silent device and enters play
 * mode, and each test then sets game state by hand. One test calls mixAudio to push ride speed
 * into a loop source. The others compare the buffer attached to a source with the flat buffers
 * table.
 */
#include "shell/Player.h"
#include "shell/WorldView.h"

#include "constructs/Tables.h"
#include "gameplay/OrbitPier.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace talq;

namespace {

// A test-mode Player with sound started on OpenAL Soft's silent output device.
struct PlayerAudio : testing::Test {
    Player player;

    void SetUp() override
    {
        // Must be set before startAudio, because OpenAL Soft reads the driver choice from the
        // environment when it initialises.
        setenv("ALSOFT_DRIVERS", "null", 1);
        player.create(true);
        player.startAudio();
        if (!player.audio.ready)
            GTEST_SKIP() << "no audio device";
        player.active = 1;
        player.setUiMode(UiMode::Play);
    }

    float loopPitch(World world, int voice) const
    {
        float pitch = 0.0f;
        alGetSourcef(player.audio.loopSources[static_cast<int>(world)][voice], AL_PITCH, &pitch);
        return pitch;
    }
    float loopGain(World world, int voice) const
    {
        // Starts at -1, which no source gain can be, so a query that fails is not mistaken for
        // silence.
        float gain = -1.0f;
        alGetSourcef(player.audio.loopSources[static_cast<int>(world)][voice], AL_GAIN, &gain);
        return gain;
    }
};

} // namespace

TEST_F(PlayerAudio, EveryInstalledClipGetsABuffer)
{
    int clips = 0;
    for (std::size_t w = 0; w < worldCount; ++w) {
        for (std::size_t s = 0; s < soundCount; ++s) {
            const bool hasClip = !assetTable()[w].clips[s].empty();
            // The table holds one row of soundCount buffers per World, so World 2, Sound 3 is at 2
            // * soundCount + 3.
            const bool hasBuffer = player.audio.buffers[w * soundCount + s] != 0;
            EXPECT_EQ(hasBuffer, hasClip) << "World " << w << " Sound " << s;
            clips += hasClip ? 1 : 0;
        }
    }
    EXPECT_GT(clips, 100);
    // The loops play their World's clip.
    ALint buffer = 0;
    alGetSourcei(player.audio.loopSources[0][0], AL_BUFFER, &buffer);
    EXPECT_EQ(static_cast<std::uint32_t>(buffer), player.audio.buffers[soundAmbient]);
    EXPECT_NE(buffer, 0);
}

TEST_F(PlayerAudio, RideSpeedDrivesTheOrbitPierRideVoice)
{
    player.gameState.world = World::OrbitPier;
    player.gameState.rides.ride = 0;
    player.gameState.rides.rideClock = 9.0f;
    const float speed = rideSpeed(player.gameState);
    ASSERT_GT(speed, 1.0f);
    player.mixAudio();
    // A speed of 15 gives s = 0.5, so pitch 1.21 and gain 0.545; from 30 upwards they stay at 1.81
    // and 0.97.
    const float s = std::clamp(speed / 30.0f, 0.0f, 1.0f);
    EXPECT_NEAR(loopPitch(World::OrbitPier, 1), 0.61f + 1.2f * s, 1e-5f);
    EXPECT_NEAR(loopGain(World::OrbitPier, 1), 0.12f + 0.85f * s, 1e-5f);

    player.gameState.rides.ride = -1; // off the ride the voice is the portal hum again
    player.mixAudio();
    EXPECT_FLOAT_EQ(loopPitch(World::OrbitPier, 1), 1.0f);
}

TEST_F(PlayerAudio, AnEffectPlaysTheCurrentWorldsClip)
{
    player.gameState.world = World::Timberfall;
    player.testMode = 0; // the hook is silent in test mode
    player.playSoundEffect(Sound::Materialise);
    player.testMode = 1;
    ALint buffer = 0;
    alGetSourcei(player.audio.effectSources[0], AL_BUFFER, &buffer);
    const std::size_t slot =
        static_cast<std::size_t>(World::Timberfall) * soundCount + static_cast<std::size_t>(Sound::Materialise);
    EXPECT_EQ(static_cast<std::uint32_t>(buffer), player.audio.buffers[slot]);
    EXPECT_NE(buffer, 0);
}
