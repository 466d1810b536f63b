#pragma once
// The first-person view's geometry: both hands posed in front of the eye, the palm points the
// overlay panels anchor to, and one vertex list of everything the hands carry or send out (held
// item, glove beams, palm pulses, portal summon, VOX and offer streams, the pick-up display and
// the palm-inventory figure). Pure computation; the renderer draws the list and the hand models.

#include "gameplay/GameState.h"
#include "geometry/Vertex.h"
#include "traveller/HandPose.h"
#include "traveller/TravellerRecords.h"

#include <array>
#include <cstdint>

namespace talq {

// Palm lens centres and the right hand's grip point, hand-model space under joint 1 (palm).
inline constexpr std::array<Vec3, 2> palmLensPoints = {Vec3{-0.085f, 0.12f, 0.13f}, Vec3{-0.071f, 0.147f, 0.129f}};
inline constexpr Vec3 rightGripPoint{-0.087f, 0.339f, 0.182f};

// Overlay positions (x, y in overlay units, z 0): 0 left palm lens, 1 right palm lens, 2..8 the
// spots of palm modules 0..6 on the palm-inventory figure.
using PalmPoints = std::array<Vec3, 9>;

// What one first-person frame sees and where it writes.
struct FirstPersonInput {
    const GameState* game = nullptr; // borrowed for the call
    Camera camera;                   // the frame's eye
    float tanHalfFov = 0.6f;         // tangent of half the vertical view angle
    float aspect = 16.0f / 9.0f;     // view width / height in pixels
    float uiWidth = 1440.0f;         // overlay units
    float uiHeight = 810.0f;
    TravellerAvatar* ownAvatar = nullptr; // the palm-inventory figure; null: none shown
};

struct FirstPersonFrame {
    std::array<HandPose, 2> hands{}; // 0 left, 1 right
    std::array<Vec3, 2> palmLens{};  // world positions of the two palm lenses
};

// Overlay position of a world point seen by the camera (depth floored at 0.04 m).
Vec3 projectToOverlay(const Camera& camera, Vec3 point, float tanHalfFov, float uiWidth, float uiHeight);

// Builds the frame: clears `list` and fills it, writes palm points 0 and 1 (and 2..8 while the
// palm inventory is open with an avatar) and returns true. While the arrival materialise runs it
// changes nothing and returns false: nothing is to be drawn.
bool buildFirstPersonView(VertexList& list, PalmPoints& palmPoints, FirstPersonFrame& frame,
                          const FirstPersonInput& input);

// Twin helix beam of 64 boxes from `from` (the right palm lens) to `target`; strength scales both
// the helix radius and the thickness.
void addGloveBeam(VertexList& list, const GameState& game, const Camera& camera, Vec3 from, Vec3 target,
                  float strength);

// The palm-inventory figure's spot of palm module 0..6 in figure space (metres, +y up), from its
// posed skeleton; classic lowers module 6's spot.
Vec3 palmModuleSpot(const Skeleton& skeleton, std::int32_t module, bool classic);

} // namespace talq
