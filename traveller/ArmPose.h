#pragma once
// Chest and arms of a textured figure posed for what it holds, its hands and held item, and
// the fading trail of a swung item's strike.

#include "gameplay/GameState.h"
#include "geometry/Vertex.h"
#include "traveller/TravellerRecords.h"

#include <cstdint>
#include <functional>

namespace talq {

// One hand to draw: placed at the wrist with hand-local axes (x across the knuckles, y from the
// wrist to the finger tips, fingers curling towards +z), in model space.
struct ArmHand {
    Vec3 position;
    Basis rotation;
    bool glove = false; // the leather glove of the -x arm
    float scale = 1.0f;
    float closure = 0.0f; // 0 open .. 1 closed fist
    float time = 0.0f;    // the avatar's clock, seconds
};

// Appends one hand to the list; supplied by the figure builder that owns the hand meshes.
using ArmHandBuilder = std::function<void(VertexList&, const ArmHand&)>;

// The held item's tip and the point where its blade or head meets the handle (model space);
// both zero when the -x arm holds no raised swung item.
struct ItemPoints {
    Vec3 tip;
    Vec3 base;
};

// Poses chest and arms of skeleton for the avatar's held item as it was timeOffset seconds ago.
// model: 0 Classic, 1 Male, 2 Female. With a list, both arms are posed, hands (through hands,
// when set), the held item and its muzzle flash appended and the avatar's handPoints written;
// without one only the -x arm is posed and nothing else changes. state may be null.
ItemPoints poseTraveller(TravellerAvatar& avatar, const GameState* state, std::int32_t model, Skeleton& skeleton,
                         VertexList* out, float timeOffset, const ArmHandBuilder& hands);

// Poses the avatar's own skeleton with poseTraveller and, while a swung item strikes, appends a
// trail from nine earlier re-poses (which leave the avatar's skeleton as posed).
void poseArmsAndTrail(TravellerAvatar& avatar, const GameState* state, std::int32_t model, VertexList& out,
                      const ArmHandBuilder& hands);

} // namespace talq
