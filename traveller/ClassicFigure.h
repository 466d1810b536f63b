#pragma once
// The procedural Classic Traveller: legs and shoes, the two coat halves, the torso, the head with
// its visor, and the arms with their hands. Every builder appends whole triangles to the caller's
// list and keeps nothing between calls. Model space: metres, y up, the figure faces -z, +x is the
// side of joints 3..8. Colours 0xRRGGBB; materials 50 matte cloth, 51 cool gloss, 52 brass,
// 53 lit contour, 54 satin leather, 55 dark glass, 56 glow, 57 bright glow.

#include "geometry/Maths.h"
#include "geometry/Vertex.h"
#include "traveller/TravellerRecords.h"

#include <array>
#include <cstdint>

namespace talq {

struct GameState;

// The colours of one figure, from its decoded appearance.
struct BodyColours {
    std::uint32_t base = 0;      // baseColours[base]
    std::uint32_t highlight = 0; // highlightColours[highlight]
    std::uint32_t coatTone = 0;  // coatTones[base]
    std::uint32_t coat = 0;      // 0x141B31 toward coatTone by 0.29
    std::uint32_t trim = 0;      // 0x8D776A toward base by 0.52 (0.22 for base index 0)
    std::int32_t model = 0;
    std::int32_t baseIndex = 0;
};

inline constexpr std::array<std::uint32_t, 8> coatTones = {
    0x263F71, 0x345B91, 0x246261, 0x4B5A3B, 0x965033, 0x833B59, 0x533D81, 0x25314B,
};

// Indices outside the tables are clamped to them.
BodyColours makeBodyColours(const Appearance& look);

// Each channel times k, capped at 255, truncated.
std::uint32_t scaleColour(std::uint32_t colour, float k);

/* Legs */

// One whole leg from hip h, knee h + 1 and ankle h + 2 of the posed skeleton, with its shoe.
void addLimbSegment(VertexList& list, const Skeleton& skeleton, int hip);
// One shoe about the ankle (origin at the ankle, toe toward -z).
void addClassicShoe(VertexList& list);

/* Coat */

// What one coat half is shaped from; the skeleton is borrowed for the call.
struct CoatParams {
    float flare = 0.0f;                 // how far the front opens
    float stepWave = 0.0f;              // sin(2 pi walkPhase)
    float side = 1.0f;                  // -1 the -x half, +1 the +x half
    Vec3 origin;                        // the body point (0, 1.03, 0) carried with the chest
    const Skeleton* skeleton = nullptr; // the pelvis rotation gives the coat's axes
    Vec3 kneeOffset;                    // this side's posed knee minus origin
    float rearKnee = 0.0f;              // how far the rearmost knee lies behind origin, never negative
};

// The surface point at height u (0 collar, 1 hem) and around v (0 front opening, 1 back centre).
Vec3 coatPoint(const CoatParams& p, float u, float v);
// One coat half: a 10 x 25 grid (1296 vertices) with gold hem stitches and seams of 36 each.
void buildCoatSurface(VertexList& list, const CoatParams& p, std::uint32_t colour, std::int32_t material,
                      bool sideSeams, bool frontSeam);

/* Torso */

// Torso, shirt front, collar, belt and neck in rest-pose body coordinates.
void addClassicTorso(VertexList& list, const BodyColours& colours);

/* Head */

// The visor outline by legacy model digit.
struct VisorShape {
    float radiusX = 0.132f;
    float radiusY = 0.116f;
    float exponent = 2.0f; // superellipse exponent
};

VisorShape visorShapeFor(std::int32_t legacyModel);

// The visor glass and its frame in head-local coordinates: 18 rings of 36 points, 3564 vertices.
void addClassicVisor(VertexList& list, const VisorShape& shape, std::uint32_t base);

// The head in head-local coordinates (the visor looks toward -z): shell, visor and frame, ear
// pieces, hair and the visor expression. sway in metres.
void buildHead(VertexList& list, const Appearance& look, float hairSway, std::int32_t hairStyle,
               std::int32_t hairColour);

/* Arms and hands */

// How a hand is placed. Hand-local +y runs from the wrist toward the finger tips, x across the
// knuckles, the fingers curl toward +z.
struct HandFrame {
    Vec3 position;          // the wrist, model space
    Basis rotation;         // rows: hand-local x, y, z in model space
    std::uint8_t glove = 0; // the leather glove instead of the armoured hand
    float scale = 1.0f;
};

// The whole arm from shoulder joint 3 (+x) or 9 (-x); with a game state the own Traveller's raised
// hands first adjust the pose of the avatar's skeleton in place.
void addTravellerArm(VertexList& list, TravellerAvatar& avatar, int shoulder, const BodyColours& colours,
                     const GameState* state);
// Turns joint k toward the target rows 0 and 1 by weight w and re-places its child joint.
void blendArmJoint(Skeleton& skeleton, float w, int joint, Vec3 target0, Vec3 target1);
void addClassicUpperArm(VertexList& list, Vec3 shoulder, Vec3 elbow, Vec3 reference, const BodyColours& colours);
void addClassicForearm(VertexList& list, Vec3 elbow, Vec3 wrist, const BodyColours& colours, Vec3 reference);
// One hand: built hand-local, then placed with the frame. grip 0 open .. 1 closed; time in seconds.
void addClassicHand(VertexList& list, const HandFrame& frame, const BodyColours& colours, float grip, float time);
// One glove phalanx from a to b.
void addGloveFinger(VertexList& list, Vec3 a, Vec3 b, float radius, bool tip);
// One armoured phalanx from a to b.
void addFingerSegment(VertexList& list, Vec3 a, Vec3 b, Vec3 reference, float radius, const BodyColours& colours,
                      bool tip);

} // namespace talq
