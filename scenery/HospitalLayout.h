#pragma once
// The parts of Zirivivide Vuverada's layout and care record that the hospital scenery shares
// with its callers: the ten room doors and the rule that opens them.

#include "gameplay/GameState.h"

#include <array>
#include <cstdint>

namespace talq {

// The care fields the hospital scenery reads, taken from the game state or the resting record.
struct CareState {
    std::int32_t careStage = 0;          // CareStage 0..6
    std::int32_t calledRoom = 0;         // examination room 0 or 1
    std::int32_t wardBed = 3;            // Seabreeze Ward bed 0..5
    std::int32_t treatment = 3;          // 0 Tonic bar, 1 Seabreeze Ward, 2 Core surgery, 3 none
    bool podChosen = false;              // the rapid pod replaces the treatment room
    float stageTime = 0.0f;              // seconds in the current stage
    float stagePulse = 0.0f;             // 1 at each stage change, falling to 0
    std::array<float, 10> doorOpening{}; // 0 closed .. 1 open, by room
};

// A hospital at rest: what a view through a portal shows.
inline constexpr CareState restingCareState{};

CareState careStateOf(const GameState& game);

inline constexpr int roomDoorCount = 10;

// Door centres (x, z) by room: exam fronts 0-1, exam backs 2-3, treatment rooms 4-6, returns 7-9.
// The sill is at height 0.
inline constexpr std::array<std::array<float, 2>, roomDoorCount> roomDoors = {{
    {-8.0f, -14.0f},
    {8.0f, -14.0f},
    {-8.0f, 2.0f},
    {8.0f, 2.0f},
    {-22.0f, 10.0f},
    {0.0f, 10.0f},
    {22.0f, 10.0f},
    {-22.0f, 30.0f},
    {0.0f, 30.0f},
    {22.0f, 30.0f},
}};

// The door rule of the care visit, on the given care record: whether room door `room` may open.
bool careDoorMayOpen(const CareState& care, int room);

} // namespace talq
