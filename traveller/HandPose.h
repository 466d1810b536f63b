#pragma once
// The pose of the two first-person hands (17 joint frames each, placed in camera space), the
// grip frame of a held item, and the held-item frame of the third-person Classic arm.
// Pure computation; reads the game state only.

#include "gameplay/GameState.h"
#include "geometry/Maths.h"
#include "traveller/TravellerRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace talq {

inline constexpr std::size_t handJointCount = 17;

// Maps a hand-model point p to hand space: x p.x + y p.y + z p.z + origin.
struct JointFrame {
    Vec3 x{1.0f, 0.0f, 0.0f};
    Vec3 y{0.0f, 1.0f, 0.0f};
    Vec3 z{0.0f, 0.0f, 1.0f};
    Vec3 origin;
};

// Joints: 0 wrist, 1 palm, 2..4 little, 5..7 ring, 8..10 middle, 11..13 index, 14..16 thumb.
// A model point p under joint j sits at scale (joint j applied to p) + offset in camera space.
struct HandPose {
    std::array<JointFrame, handJointCount> joints{};
    Vec3 offset;            // camera space: x right, y up, z forward, metres
    float scale = 0.0f;     // hand size; 0.25, eased to 0.213 while reaching
    float heldRaise = 0.0f; // 0..1 raise blend of the held item (right hand only)
    float palmGlow = 0.0f;  // 0..1 glow of the palm lens
};

// Knuckle points of the two hand models (model space), finger 0..4 (little, ring, middle,
// index, thumb), knuckle 0..2.
using KnuckleTable = std::array<std::array<Vec3, 3>, 5>;
extern const std::array<KnuckleTable, 2> handKnuckles;

// Grip curls in radians, fingers 0..3 (little..index), knuckles 0..2.
extern const std::array<std::array<float, 3>, 4> gripCurls;
// Thumb grip angles per knuckle: (about y, about z, about x).
extern const std::array<Vec3, 3> thumbGripAngles;

void initHandPoses(HandPose* poses, std::size_t count);
void resetJointFrames(JointFrame* frames, std::size_t count);
Vec3 applyFrame(const JointFrame& frame, Vec3 p);

// hand 0 (left, the palm-device hand) or 1 (right, the item hand); any other value poses hand 1.
// aspect = view width / height; tanHalfFov = tangent of half the vertical view angle.
HandPose handPose(const GameState& game, std::int32_t hand, float aspect, float tanHalfFov);

// The grip axes of a held item from the palm joint; row 1 is the handle axis.
Basis tiltedFrame(const HandPose& pose);

// World direction of a camera-space vector (no translation).
Vec3 cameraVectorToWorld(const Camera& camera, Vec3 q);
// World position of hand-model point p under joint.
Vec3 handPointToWorld(const HandPose& pose, const Camera& camera, Vec3 p, std::size_t joint);

struct HeldItemPose {
    Vec3 itemPosition;
    Basis itemAxes;
    Vec3 handPosition;
    Basis handAxes;
    std::uint32_t glove = 0; // 1 when held in the gloved -x hand
    float scale = 1.0f;
};

// The hand frame around a held item: glove picks the side.
Basis gripFrame(bool glove, Vec3 up, Vec3 forward);
// The held item of a third-person figure at its posed wrist; game may be null (pitch, muzzle and
// shot timers then read as 0).
HeldItemPose heldItemPose(const TravellerAvatar& avatar, const GameState* game);

} // namespace talq
