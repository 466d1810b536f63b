/*
 * Checks the mix arithmetic and pitch jitter on plain values, then the ring of one-shot sources on
 * a live OpenAL context. The arithmetic tests need no device. The ring test asks OpenAL which
 * buffer each source holds, so it checks the real state and not Audio's own bookkeeping, and it is
 * skipped when start fails.
 */
#include "audio/Audio.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace talq;

TEST(AudioMix, CurrentAmbienceOnlyWithoutPortal)
{
    MixInput in;
    in.currentWorld = 2;
    MixPlan plan = mixPlan(in, false);
    EXPECT_FLOAT_EQ(plan.master, 0.73f);
    for (int w = 0; w < audioWorldCount; ++w) {
        EXPECT_FLOAT_EQ(plan.gain[w][0], w == 2 ? 0.41f : 0.0f) << w;
        EXPECT_FLOAT_EQ(plan.gain[w][1], 0.0f) << w;
    }
    EXPECT_FLOAT_EQ(mixPlan(in, true).master, 0.0f);
}

TEST(AudioMix, PortalLetsDestinationIn)
{
    MixInput in;
    in.currentWorld = 0;
    in.portalOpen = true;
    in.portalWorld = 4;
    // Distance 0 makes closeness exactly 1, so hum and leak appear at their full factors.
    in.portalDistance = 0.0f;
    MixPlan plan = mixPlan(in, false);
    EXPECT_FLOAT_EQ(plan.gain[0][1], 0.83f);
    EXPECT_FLOAT_EQ(plan.gain[4][0], 0.21f);
    EXPECT_FLOAT_EQ(plan.gain[0][0], 0.41f);

    in.portalDistance = 10.0f; // closeness 1 / 7.1
    plan = mixPlan(in, false);
    EXPECT_NEAR(plan.gain[0][1], 0.83f / 7.1f, 1e-6f);

    in.portalHome = true;
    plan = mixPlan(in, false);
    EXPECT_FLOAT_EQ(plan.gain[4][0], 0.0f);
}

TEST(AudioMix, RideSpeedDrivesOrbitPierSecondVoice)
{
    MixInput in;
    in.currentWorld = worldOrbitPier;
    in.onRide = true;
    in.rideSpeed = 15.0f;
    MixPlan plan = mixPlan(in, false);
    // 15 m/s is half of the 30 m/s range: 0.61 + 1.2 * 0.5 and 0.12 + 0.85 * 0.5.
    EXPECT_FLOAT_EQ(plan.ratio[worldOrbitPier][1], 1.21f);
    EXPECT_FLOAT_EQ(plan.gain[worldOrbitPier][1], 0.545f);
    // Beyond 30 m/s the speed share is clamped to 1, so the ratio stops at 0.61 + 1.2.
    in.rideSpeed = 90.0f;
    EXPECT_FLOAT_EQ(mixPlan(in, false).ratio[worldOrbitPier][1], 1.81f);
}

TEST(AudioPitch, OnlyShotsAndStepsJitter)
{
    // The same seed as Audio::jitter. The exact states below pin the generator, so a change to its
    // step fails here.
    std::uint32_t jitter = 6274;
    EXPECT_FLOAT_EQ(effectPitch(0, jitter), 1.0f);
    EXPECT_EQ(jitter, 6274u);
    EXPECT_NEAR(effectPitch(soundStep, jitter), 1.0402f, 1e-4f);
    EXPECT_EQ(jitter, 2867199481u);
    EXPECT_NEAR(effectPitch(soundShot, jitter), 0.9650f, 1e-4f);
    EXPECT_EQ(jitter, 1520373508u);
    EXPECT_NEAR(effectPitch(soundStep, jitter), 1.0430f, 1e-4f);
}

TEST(Audio, NotStartedPlaysNothing)
{
    Audio audio;
    audio.play(3, 0);
    // play returns before it takes a voice, so the ring has not moved.
    EXPECT_EQ(audio.nextVoice, 0u);
    audio.updateMix(MixInput{}, false);
    EXPECT_FALSE(audio.ready);
}

TEST(Audio, StartedRingReusesTheFirstSourceOnTheTwentyFirstEffect)
{
    // OpenAL Soft's silent output device stands in for a sound card.
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::vector<std::int16_t> clip(44100, 100); // one second each, so nothing ends on its own
    Audio audio;
    audio.start([&](int, int) { return std::span<const std::int16_t>(clip); });
    if (!audio.ready)
        GTEST_SKIP() << "no audio device";
    auto bufferOn = [&](int voice) {
        ALint buffer = 0;
        alGetSourcei(audio.effectSources[voice], AL_BUFFER, &buffer);
        return static_cast<std::uint32_t>(buffer);
    };
    auto playing = [&](int voice) {
        ALint state = 0;
        alGetSourcei(audio.effectSources[voice], AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    };
    // Effects 0..19 of World 1 fill the ring in order, each its own clip's buffer.
    for (int i = 0; i < 20; ++i)
        audio.play(i, 1);
    // World 1's clips begin at index 21, so voice i must hold buffer 21 + i.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(bufferOn(i), audio.buffers[static_cast<std::size_t>(audioSoundCount + i)]) << i;
        EXPECT_TRUE(playing(i)) << i;
    }
    // The twenty-first cuts the first and takes its source; the others play on.
    audio.play(soundPortal, 2);
    // Index 2 * 21 + 20 = 62, now on source 0 because 20 % 20 is 0.
    EXPECT_EQ(bufferOn(0), audio.buffers[static_cast<std::size_t>(2 * audioSoundCount + soundPortal)]);
    EXPECT_TRUE(playing(0));
    EXPECT_EQ(bufferOn(1), audio.buffers[static_cast<std::size_t>(audioSoundCount + 1)]);
    // A World above 6 plays World 0's clip.
    audio.play(5, 9);
    // The twenty-second effect takes source 1, and World 9 falls back to World 0, leaving index 5.
    EXPECT_EQ(bufferOn(1), audio.buffers[5]);
}
