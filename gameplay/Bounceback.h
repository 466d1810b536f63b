#pragma once
// Zirivivide Vuverada (Bounceback): the care visit from the reception reader through the
// examination and the treatment to the return doors, the doors that open by stage, the
// waiting benches and the fixed camera shots of the care scenes.

#include "constructs/ConstructDef.h"
#include "gameplay/GameState.h"
#include "gameplay/Interaction.h"

#include <cstdint>
#include <vector>

namespace talq {

inline constexpr std::int32_t careStationCount = 13;
inline constexpr std::int32_t careTreatmentStep = 13; // the "CARE" number of a finished treatment
inline constexpr std::int32_t noTreatment = 3;

std::int32_t maximumHealth(const GameState& game);

// The plate of care station 0..12.
InteractionTarget careStationTarget(std::int32_t station);
// The stations offered in the current care stage, in the order the aim test tries them.
std::vector<InteractionTarget> careTargets(const GameState& game);
// The pod price of the chosen treatment while one is offered to an injured Traveller; else 0.
std::int32_t rapidCarePrice(const GameState& game);
bool atCareStation(const GameState& game, std::int32_t station);
// A completed care-station hold.
void useCareStation(GameState& game, std::int32_t station);
// Once per substep in Bounceback; true when the Traveller left through a return door.
bool updateCare(GameState& game, float dt);
// The server's "CARE" result for a treatment in stage 5.
void careResult(GameState& game, bool success);

Vec3 treatmentSpot(const GameState& game);
std::int32_t returnDoorAt(const GameState& game);
bool hospitalDoorOpen(const GameState& game, std::int32_t door);
// False while a circle of the radius at the point stands in a doorway that is not open enough.
bool hospitalDoorClear(const GameState& game, Vec3 point, float radius);
// 3 nothing to treat, 0 the tonic bar, 1 a ward bed, 2 surgery.
std::int32_t careBand(const CareRules& care, std::int32_t health, std::int32_t maximum);

// Bench i (0..15 without 2, 7, 9 and 13) of the waiting area.
Vec3 careBenchPosition(std::int32_t bench);
bool isCareBench(std::int32_t bench);
// The bench within 1.94 m of the Traveller, -1 for none.
std::int32_t careBenchAt(const GameState& game);

// Care stage 3 or 5, or seated on a waiting bench: the care camera owns the view.
bool careSceneRunning(const GameState& game);
// A leaving key (W, A, S, D, Space, Escape or Tab) while careSceneRunning: stands up from the
// bench when one is chosen, else steps back from the examination to the call, or from a running
// treatment to the choice of treatment; Sound tap.
void leaveCareScene(GameState& game);
// A primary press in Bounceback. Ignored during the examination or a running treatment; stands
// up from a chosen bench (Sound step); otherwise, up to the call, standing on the ground with no
// panel, summon, open portal or target, sits down on the bench within reach (halted, Sound tap).
// True when the press ends here, false when it goes on to the interaction.
bool benchPress(GameState& game);
// The care-station targets on offer, each with two empty texts; with all set or before check-in,
// only the reception reader.
void forEachCareTarget(const GameState& game, bool all, const SignBuilder& builder);
Camera careCamera(const GameState& game);
Camera lookAtCamera(Vec3 eye, Vec3 target, float viewAngle);

} // namespace talq
