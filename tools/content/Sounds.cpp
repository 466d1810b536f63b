// The 21 sound clips of a World, synthesised: short one-shots and two seamless loops (ambient
// and portal), mono 44.1 kHz 16-bit in a RIFF WAVE with one fmt and one data chunk.
#include "tools/content/Content.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

// Builds each clip by adding tones and filtered noise into a zeroed buffer of doubles, then turns
// that buffer into a complete WAV byte image. The generators only add to the samples, so layers
// stack in one clip and are limited only when wavBytes runs. One-shots shape their layers with an
// attack and decay envelope and get a short tail fade; loops use generators that join end to start
// and skip the fade. One random generator is shared by all noise layers, so the order of the clips
// and their layers affects the result.
constexpr int sampleRate = 44100;
constexpr double twoPi = 2.0 * contentPi;

struct Clip {
    std::vector<double> samples;
    // The fractional sample is cut off, and the zero fill matters because every generator adds to
    // what is already there.
    explicit Clip(double seconds) : samples(static_cast<std::size_t>(seconds * sampleRate), 0.0) {}
    std::size_t size() const { return samples.size(); }
    // Passing size() gives the clip length in seconds, which the sweeps and loop tones rely on.
    double time(std::size_t i) const { return static_cast<double>(i) / sampleRate; }
};

// Attack then exponential decay.
double envelope(double t, double attack, double decay)
{
    // With a zero attack this branch is never taken for t >= 0, so there is no division by zero.
    // Decay must not be zero; it is the time in seconds for the level to fall to about 37%.
    if (t < attack)
        return t / attack;
    return detExp(-(t - attack) / decay);
}

// A sine whose frequency moves from f0 to f1 over the clip.
void sweep(Clip& clip, double f0, double f1, double amplitude, double attack, double decay)
{
    double phase = 0;
    double length = clip.time(clip.size());
    for (std::size_t i = 0; i < clip.size(); ++i) {
        double t = clip.time(i);
        double f = f0 + (f1 - f0) * (t / length);
        // Phase is accumulated rather than computed as f * t, because with a moving frequency that
        // product would sweep past f1.
        phase += twoPi * f / sampleRate;
        // One subtraction is enough as long as f stays below the sample rate.
        if (phase > twoPi)
            phase -= twoPi;
        clip.samples[i] += amplitude * envelope(t, attack, decay) * detSin(phase);
    }
}

// Filtered noise: one-pole low-pass with the given smoothing (0 = white).
void noise(Clip& clip, ContentRandom& random, double amplitude, double smoothing, double attack, double decay)
{
    double state = 0;
    for (std::size_t i = 0; i < clip.size(); ++i) {
        double white = random.unit() * 2.0 - 1.0;
        state = state * smoothing + white * (1.0 - smoothing);
        // Smoothing makes the noise quieter, so the gain restores part of the level: 0.92 gives 1
        // / (1 - 0.828), about 5.8. Smoothing must stay below 1, or the filter never leaves zero.
        double gain = smoothing > 0 ? 1.0 / (1.0 - smoothing * 0.9) : 1.0;
        clip.samples[i] += amplitude * gain * state * envelope(clip.time(i), attack, decay);
    }
}

// A bell: a few inharmonic partials with their own decays.
void bell(Clip& clip, double f, double amplitude, double decay)
{
    const double ratios[4] = {1.0, 2.76, 5.4, 8.93};
    const double weights[4] = {1.0, 0.45, 0.25, 0.12};
    for (int k = 0; k < 4; ++k) {
        for (std::size_t i = 0; i < clip.size(); ++i) {
            double t = clip.time(i);
            // Higher partials die sooner: a decay of 0.12 becomes 0.12, 0.06, 0.04 and 0.03
            // seconds.
            clip.samples[i] +=
                amplitude * weights[k] * envelope(t, 0.002, decay / (1.0 + k)) * detSin(twoPi * f * ratios[k] * t);
        }
    }
}

// A loop of whole cycles: each partial completes an integral number of periods in the clip.
void loopTone(Clip& clip, double f, double amplitude, double wobble)
{
    double length = clip.time(clip.size());
    // Rounding shifts the pitch slightly to close the loop: 27.7 Hz over 2 seconds is 55.4 cycles,
    // played as 55, or 27.5 Hz. The floor of 1 keeps a very low tone from becoming silence.
    double cycles = std::max(1.0, std::nearbyint(f * length));
    // Both a 1 second and a 2 second loop get one wobble cycle, since 0.5 rounds to 0 and is
    // raised to 1.
    double wobbleCycles = std::max(1.0, std::nearbyint(0.5 * length));
    for (std::size_t i = 0; i < clip.size(); ++i) {
        // Here t is the fraction of the loop, not seconds.
        double t = clip.time(i) / length;
        double am = 1.0 + wobble * detSin(twoPi * wobbleCycles * t);
        clip.samples[i] += amplitude * am * detSin(twoPi * cycles * t);
    }
}

// Low-passed noise that wraps around: filtered twice round the loop so the end meets the start.
void loopNoise(Clip& clip, ContentRandom& random, double amplitude, double smoothing)
{
    // The noise is stored so that both filter passes see identical input.
    std::vector<double> white(clip.size());
    for (double& w : white)
        w = random.unit() * 2.0 - 1.0;
    double state = 0;
    std::vector<double> filtered(clip.size());
    // The first pass only warms up the filter state. The second overwrites its output, starting
    // from the state left at the end of the loop, so the seam has no jump.
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < clip.size(); ++i) {
            state = state * smoothing + white[i] * (1.0 - smoothing);
            filtered[i] = state;
        }
    double gain = 1.0 / (1.0 - smoothing * 0.9);
    for (std::size_t i = 0; i < clip.size(); ++i)
        clip.samples[i] += amplitude * gain * filtered[i];
}

// Fades the very end of a one-shot so it never stops on a click.
void fadeTail(Clip& clip)
{
    // At most 441 samples, 10 ms, are faded, and never more than a quarter of the clip. The last
    // sample becomes exactly zero.
    std::size_t fade = std::min<std::size_t>(clip.size() / 4, 441);
    for (std::size_t k = 0; k < fade; ++k)
        clip.samples[clip.size() - 1 - k] *= static_cast<double>(k) / static_cast<double>(fade);
}

std::vector<std::uint8_t> wavBytes(const Clip& clip)
{
    std::vector<std::uint8_t> out;
    // Bytes are pushed lowest first, as RIFF requires, whatever the host byte order.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto text = [&](const char* s) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(s[i]));
    };
    std::uint32_t dataSize = static_cast<std::uint32_t>(clip.size() * 2);
    text("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 88200 samples give 176400 data bytes and
    // 176436 here.
    u32(36 + dataSize);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(sampleRate);
    u32(sampleRate * 2);
    u16(2);
    u16(16);
    text("data");
    u32(dataSize);
    for (double s : clip.samples) {
        double clamped = std::clamp(s, -1.0, 1.0);
        // Scaling by 32000 keeps full level inside the 16-bit range; a sum of 1.5 is clamped and
        // stored as 32000.
        auto v = static_cast<std::int16_t>(std::nearbyint(clamped * 32000.0));
        u16(static_cast<std::uint16_t>(v));
    }
    return out;
}

} // namespace

// Clips are returned without names, so their position in the list is their only identity; keep the
// order of the blocks.
std::vector<std::vector<std::uint8_t>> synthesiseClips(const SoundStyle& style)
{
    // Adding or resizing a noise layer changes the noise of every later clip.
    ContentRandom random{style.seed * 2654435761u + 7u};
    double f = style.baseFrequency;
    std::vector<std::vector<std::uint8_t>> clips;

    // Call this last for each clip, since the bytes are copied out here and later layers would be
    // lost.
    auto finish = [&](Clip& clip, bool loop) {
        if (!loop)
            fadeTail(clip);
        clips.push_back(wavBytes(clip));
    };

    {
        Clip c(0.55);
        sweep(c, f, f * 2.0, 0.35, 0.05, 0.3);
        // Starting at 1.5 f and also rising an octave, this layer stays a fifth above the first.
        sweep(c, f * 1.5, f * 3.0, 0.2, 0.08, 0.25);
        finish(c, false);
    } // open
    {
        Clip c(0.45);
        noise(c, random, 0.5, 0.92, 0.12, 0.15);
        sweep(c, f * 0.5, f * 1.2, 0.15, 0.1, 0.2);
        finish(c, false);
    } // cross
    {
        Clip c(0.2);
        noise(c, random, 0.6, 0.3, 0.001, 0.04);
        sweep(c, f * 4, f * 1.2, 0.35, 0.001, 0.05);
        finish(c, false);
    } // shot
    {
        Clip c(0.18);
        sweep(c, f * 0.6, f * 0.3, 0.6, 0.002, 0.05);
        noise(c, random, 0.3, 0.8, 0.001, 0.03);
        finish(c, false);
    } // hit
    {
        Clip c(0.3);
        bell(c, f * 4.0, 0.3, 0.12);
        finish(c, false);
    } // vox
    {
        Clip c(0.3);
        sweep(c, f * 0.5, f * 0.35, 0.4, 0.005, 0.12);
        // The slight detuning makes the two tones beat: at f = 220 they start at 110 and 116.6 Hz.
        sweep(c, f * 0.53, f * 0.37, 0.3, 0.005, 0.12);
        finish(c, false);
    } // hurt
    {
        Clip c(0.16);
        sweep(c, f * 1.2, f * 2.4, 0.4, 0.003, 0.06);
        finish(c, false);
    } // jump
    {
        Clip c(0.08);
        noise(c, random, 0.5, 0.85, 0.001, 0.02);
        finish(c, false);
    } // step
    {
        Clip c(0.06);
        sweep(c, f * 6, f * 5, 0.35, 0.0005, 0.012);
        finish(c, false);
    } // tap
    {
        Clip c(0.6);
        sweep(c, f * 0.5, f * 2.5, 0.3, 0.05, 0.35);
        noise(c, random, 0.15, 0.95, 0.1, 0.3);
        finish(c, false);
    } // boost
    {
        Clip c(0.6);
        bell(c, f * 2.0, 0.25, 0.3);
        bell(c, f * 3.0, 0.18, 0.25);
        finish(c, false);
    } // chime
    {
        Clip c(0.2);
        sweep(c, f * 0.45, f * 0.2, 0.7, 0.001, 0.06);
        finish(c, false);
    } // kick
    {
        Clip c(0.15);
        sweep(c, f * 0.35, f * 0.25, 0.5, 0.002, 0.04);
        noise(c, random, 0.25, 0.9, 0.001, 0.03);
        finish(c, false);
    } // land
    {
        Clip c(0.35);
        sweep(c, f, f * 1.6, 0.3, 0.03, 0.2);
        finish(c, false);
    } // prime
    {
        Clip c(0.3);
        bell(c, f * 3.0, 0.25, 0.1);
        bell(c, f * 4.5, 0.2, 0.08);
        finish(c, false);
    } // deposit
    {
        Clip c(0.7);
        sweep(c, f * 3.0, f * 1.5, 0.2, 0.2, 0.3);
        noise(c, random, 0.12, 0.6, 0.2, 0.3);
        finish(c, false);
    } // materialize
    {
        Clip c(0.5);
        noise(c, random, 0.6, 0.2, 0.001, 0.12);
        bell(c, f * 5.0, 0.1, 0.08);
        finish(c, false);
    } // shatter
    {
        Clip c(0.2);
        bell(c, f * 6.0, 0.22, 0.05);
        finish(c, false);
    } // clink
    {
        Clip c(0.1);
        noise(c, random, 0.5, 0.1, 0.0005, 0.01);
        finish(c, false);
    } // snap
    { // ambient, looped
        Clip c(2.0);
        double smoothing[7] = {0.985, 0.96, 0.9, 0.97, 0.99, 0.95, 0.93};
        // The modulo wraps larger kinds into the table, so kind 9 uses 0.9. Higher values give a
        // duller noise.
        loopNoise(c, random, 0.12, smoothing[style.ambientKind % 7]);
        loopTone(c, f * 0.25, 0.08, 0.3);
        loopTone(c, f * 0.375, 0.05, 0.5);
        finish(c, true);
    }
    { // portal, looped: a tonal hum that also serves as a ride whoosh
        Clip c(1.0);
        // Over 1 second the pitches round to whole hertz, so f = 220 gives 110, 165 and 220.
        loopTone(c, f * 0.5, 0.18, 0.25);
        loopTone(c, f * 0.75, 0.1, 0.4);
        loopTone(c, f * 1.0, 0.06, 0.6);
        loopNoise(c, random, 0.06, 0.9);
        finish(c, true);
    }
    return clips;
}

} // namespace talq
