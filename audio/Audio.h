#pragma once
// Sound through OpenAL: a ring of 20 one-shot sources and, per World, two endless loops (the
// ambience and the portal hum) whose volumes follow the game every frame. Main thread only.
// When no device opens the game runs silently.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

struct ALCdevice_struct;
struct ALCcontext_struct;

namespace talq {

constexpr int audioWorldCount = 7;
constexpr int audioSoundCount = 21;
constexpr int soundShot = 2;
constexpr int soundStep = 7;
constexpr int soundAmbient = 19;
constexpr int soundPortal = 20;
constexpr int worldOrbitPier = 3;

// What the mix reads of the game each frame.
struct MixInput {
    int currentWorld = 0;
    bool portalOpen = false;
    int portalWorld = 0;      // destination of the open portal
    bool portalHome = false;  // a home portal lets no destination ambience in
    float portalDistance = 0; // metres from the Traveller to the portal
    bool onRide = false;      // seated on an Orbit Pier ride
    float rideSpeed = 0;      // metres per second
};

// Volumes and frequency ratios of the 7 x 2 loops and the master volume.
struct MixPlan {
    float master = 0.0f;
    float gain[audioWorldCount][2] = {};
    float ratio[audioWorldCount][2] = {};
};

MixPlan mixPlan(const MixInput& input, bool muted);

// Pitch of a one-shot: 1.0, except shots and steps, which take the next value of the jitter
// generator and play at 0.88..1.12.
float effectPitch(int sound, std::uint32_t& jitter);

// The decoded samples of World w's clip of a Sound (mono, 44.1 kHz, 16-bit).
using ClipSource = std::function<std::span<const std::int16_t>(int world, int sound)>;

struct Audio {
    ALCdevice_struct* device = nullptr;
    ALCcontext_struct* context = nullptr;
    std::uint32_t effectSources[20] = {};
    std::uint32_t loopSources[audioWorldCount][2] = {}; // [0] ambience, [1] portal hum
    std::vector<std::uint32_t> buffers;                 // World x Sound, 0 for an empty clip
    bool ready = false;
    std::uint32_t nextVoice = 0;
    std::uint32_t jitter = 6274;

    Audio() = default;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;
    ~Audio();

    // Opens the default device and creates every source; leaves ready false on any failure.
    void start(const ClipSource& clips);
    // Plays one effect from World `world`'s clips (World values above 6 use World 0's).
    void play(int sound, int world);
    void updateMix(const MixInput& input, bool muted);
};

} // namespace talq
