/*
 * Computes loop volumes and effect pitch as plain arithmetic, then applies them through OpenAL.
 * mixPlan and effectPitch touch no device, so they work without one. Audio::start must succeed
 * before play or updateMix has any effect, since both return early until ready is set. Clips sit
 * in one flat buffer table indexed by World times audioSoundCount plus sound, and 0 there means
 * silence.
 */
#include "audio/Audio.h"

#include "geometry/Random.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>

namespace talq {

MixPlan mixPlan(const MixInput& input, bool muted)
{
    MixPlan plan;
    plan.master = muted ? 0.0f : 0.73f;
    // Falls off with distance: 1 at the portal, 1 / 4.05 or about 0.247 at 5 metres, which gives a
    // hum of 0.205 and a leak of 0.052. Without a portal it is 0 and silences both.
    float closeness = input.portalOpen ? 1.0f / (0.61f * input.portalDistance + 1.0f) : 0.0f;
    float leak = 0.21f * closeness;
    float hum = 0.83f * closeness;
    for (int w = 0; w < audioWorldCount; ++w) {
        bool current = w == input.currentWorld;
        float ambience = current ? 0.41f : 0.0f;
        // Added, not assigned, so a portal that leads to the current World raises its 0.41 instead
        // of replacing it.
        if (input.portalOpen && !input.portalHome && w == input.portalWorld)
            ambience += leak;
        plan.gain[w][0] = ambience;
        plan.ratio[w][0] = 1.0f;
        plan.gain[w][1] = current ? hum : 0.0f;
        plan.ratio[w][1] = 1.0f;
    }
    // Orbit Pier's hum voice doubles as the ride sound.
    if (input.currentWorld == worldOrbitPier && input.onRide) {
        // At 7.5 m/s s is 0.25, giving ratio 0.91 and gain 0.3325. This replaces any portal hum
        // set in the loop, and a ride standing still keeps a gain of 0.12.
        float s = std::clamp(input.rideSpeed / 30.0f, 0.0f, 1.0f);
        plan.ratio[worldOrbitPier][1] = 0.61f + 1.2f * s;
        plan.gain[worldOrbitPier][1] = 0.12f + 0.85f * s;
    }
    return plan;
}

float effectPitch(int sound, std::uint32_t& jitter)
{
    // Other sounds return before the generator steps, so they leave its sequence unchanged.
    if (sound != soundShot && sound != soundStep)
        return 1.0f;
    jitter = lcgNext(jitter);
    return 0.88f + 0.24f * lcgUnit(jitter);
}

Audio::~Audio()
{
    if (context) {
        // OpenAL calls act on the current context, so it is made current for the deletions.
        // Sources go before buffers because a buffer still attached to a source cannot be deleted.
        alcMakeContextCurrent(context);
        alDeleteSources(20, effectSources);
        alDeleteSources(audioWorldCount * 2, &loopSources[0][0]);
        std::vector<ALuint> made;
        for (std::uint32_t b : buffers)
            if (b != 0)
                made.push_back(b);
        if (!made.empty())
            alDeleteBuffers(static_cast<ALsizei>(made.size()), made.data());
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
    }
    if (device)
        alcCloseDevice(device);
}

void Audio::start(const ClipSource& clips)
{
    // A device kept from an earlier call blocks a second start, even if that start failed later
    // on. The early returns below leave their handles for the destructor to release.
    if (device)
        return;
    device = alcOpenDevice(nullptr);
    if (!device)
        return;
    context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context))
        return;
    // Clears an older error so that the test below sees only the source creation.
    alGetError();
    alGenSources(20, effectSources);
    alGenSources(audioWorldCount * 2, &loopSources[0][0]);
    if (alGetError() != AL_NO_ERROR)
        return;

    buffers.assign(audioWorldCount * audioSoundCount, 0);
    for (int w = 0; w < audioWorldCount; ++w) {
        for (int s = 0; s < audioSoundCount; ++s) {
            std::span<const std::int16_t> samples = clips ? clips(w, s) : std::span<const std::int16_t>{};
            if (samples.empty())
                continue; // an empty clip plays as silence
            ALuint buffer = 0;
            alGenBuffers(1, &buffer);
            // The size is in bytes: 44100 samples make 88200. OpenAL copies the data, so the span
            // may end afterwards.
            alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * 2), 44100);
            buffers[static_cast<std::size_t>(w * audioSoundCount + s)] = buffer;
        }
    }
    for (int w = 0; w < audioWorldCount; ++w) {
        for (int k = 0; k < 2; ++k) {
            ALuint source = loopSources[w][k];
            ALuint buffer =
                buffers[static_cast<std::size_t>(w * audioSoundCount + (k == 0 ? soundAmbient : soundPortal))];
            // Loops start silent and keep running; updateMix later changes only their gain and
            // pitch.
            alSourcef(source, AL_GAIN, 0.0f);
            alSourcei(source, AL_LOOPING, AL_TRUE);
            if (buffer != 0) {
                alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
                alSourcePlay(source);
            }
        }
    }
    ready = alGetError() == AL_NO_ERROR;
}

void Audio::play(int sound, int world)
{
    if (!ready || sound < 0 || sound >= audioSoundCount)
        return;
    if (world < 0 || world >= audioWorldCount)
        world = 0;
    ALuint source = effectSources[nextVoice % 20];
    nextVoice += 1;
    alSourceStop(source); // a sound still playing on this source is cut
    // Detached before the empty-clip return, so the source does not keep its previous clip.
    alSourcei(source, AL_BUFFER, 0);
    alSourcef(source, AL_PITCH, effectPitch(sound, jitter));
    ALuint buffer = buffers[static_cast<std::size_t>(world * audioSoundCount + sound)];
    if (buffer == 0)
        return;
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcePlay(source);
}

void Audio::updateMix(const MixInput& input, bool muted)
{
    if (!ready)
        return;
    MixPlan plan = mixPlan(input, muted);
    // Listener gain scales every source, so muting silences one-shot effects as well as loops.
    alListenerf(AL_GAIN, plan.master);
    for (int w = 0; w < audioWorldCount; ++w) {
        for (int k = 0; k < 2; ++k) {
            alSourcef(loopSources[w][k], AL_GAIN, plan.gain[w][k]);
            alSourcef(loopSources[w][k], AL_PITCH, plan.ratio[w][k]);
        }
    }
}

} // namespace talq
