#pragma once
// Posing of a textured figure driven by a game state: pelvis bob, legs solved to procedural
// foot targets, chest and head turns. The arms stay in their bind pose for the arm pose.

#include "gameplay/GameState.h"
#include "geometry/Maths.h"
#include "traveller/TravellerRecords.h"

namespace talq {

struct FootTarget {
    Vec3 position; // model space, metres
    Basis rotation;
};

// The foot of one side (+1 the +x leg, -1 the -x leg) for the state's motion.
FootTarget footTarget(const GameState& state, Vec3 bindAnkle, float side, bool female);

// The knee of a two-bone leg from hip H to ankle target T with squared bone lengths a2 (thigh)
// and b2 (shin), bending towards -z and outwards on the given side. A target at the hip itself
// gives a knee straight along the pole.
Vec3 solveKnee(Vec3 hip, Vec3 target, float a2, float b2, float side);

// Writes joints and jointRotations from bindJoints; female: the textured model being posed.
void poseFromMotion(Skeleton& skeleton, const GameState& state, bool female);

} // namespace talq
