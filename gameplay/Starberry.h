#pragma once
// Starberry Works: one order worked through its stations (hopper, Mixer, optional Glaze, Star
// press, Packing), the payout, the goods lift between the floors and the exit line.

#include "constructs/ConstructDef.h"
#include "gameplay/GameState.h"

#include <cstdint>

namespace talq {

// Order stages.
enum StarberryStage : std::int32_t {
    orderNone = 0,
    orderPicked = 1,
    orderMixing = 2,
    orderMixed = 3,
    orderStamping = 4,
    orderStamped = 5,
    orderPacking = 6,
};

inline constexpr std::int32_t goodsLiftStation = 7;
inline constexpr float goodsLiftTop = 12.0f;

// Whether the station takes work at an order stage (glazed: the order has its glaze); the goods
// lift (7) always does.
bool starberryStationUsable(std::int32_t stage, bool glazed, std::int32_t station);
bool starberryStationUsable(const GameState& game, std::int32_t station);

// What working a usable station 0..6 does to the order: the stage it starts and how long that
// stage runs before it ends by itself (0: it waits for the next station).
struct StarberryStep {
    std::int32_t stage = orderNone;
    float seconds = 0.0f;
};
StarberryStep starberryStationStep(const StarberryBatch& batch, std::int32_t stage, std::int32_t station);
// The stage a running stage ends in when its time is up: mixing is mixed, stamping is stamped and
// packing pays out (orderNone).
std::int32_t starberryStageEnd(std::int32_t stage);
// A completed station hold: rides the goods lift, or works the order and reports "WORK n".
void useStation(GameState& game, std::int32_t station);
// Once per substep in Starberry Works; true when the Traveller left the World.
bool tickStarberryShift(GameState& game, float dt, Vec3 previousPosition);
// The server refused a "WORK": the order starts again and the payout flash ends. A running
// lift ride finishes, so the Traveller is never left between floors.
void starberryWorkFailed(GameState& game);

} // namespace talq
