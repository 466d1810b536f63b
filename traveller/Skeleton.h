#pragma once
// Rotation helpers, the joint hierarchy, forward kinematics and posing of the 15-joint skeleton
// by pose kind. Pure functions; nothing here allocates.
//
// Rotations are Basis records whose rows are the rotated frame's x, y and z axes: a vector
// (x, y, z) in the rotated frame is x row0 + y row1 + z row2 in the parent frame. The product
// multiply(a, b) puts frame a inside frame b (rows of a expressed in the rows of b).

#include "geometry/Maths.h"
#include "traveller/TravellerRecords.h"

#include <array>
#include <cstdint>

namespace talq {

// Pose kinds of TravellerAvatar::animKind.
enum PoseKind : std::int32_t {
    poseIdle = 0,
    poseWalk = 1,
    poseRun = 2,
    poseAirborne = 3,
    poseWave = 4, // the -x arm raised and waving
    poseRest = 5, // the bind pose unchanged
};

// Parent of each joint; the pelvis (0) is the root and has none (-1).
inline constexpr std::array<std::int32_t, skeletonJointCount> jointParents = {
    -1, 0, 1, 1, 3, 4, 0, 6, 7, 1, 9, 10, 0, 12, 13,
};

// Elementary turns: about x (pitch), about y (yaw) and about z (roll), angles in radians.
Basis rotationX(float a);
Basis yawMatrix(float a);
Basis rollMatrix(float a);

// The matrix product a b: frame a placed inside frame b.
Basis multiply(const Basis& a, const Basis& b);
Basis transposed(const Basis& m);
// d.x row0 + d.y row1 + d.z row2.
Vec3 applyRows(const Basis& m, Vec3 d);

// Sets all 15 joint rotations to m (the identity Basis to reset them).
void fillJointRotations(Skeleton& skeleton, const Basis& m);
// row1 = normalise(direction); row0 = -k normalise(row1 x hint); row2 = -k (row0 x row1).
Basis scaledBasis(Vec3 direction, Vec3 hint, float k);
// The turn that takes direction a onto direction b (applyRows(result, a) is along b). Exactly
// opposite directions have no defined turn and give the identity.
Basis rotationBetween(Vec3 a, Vec3 b);
// Blends two bases at t keeping them orthonormal; hand (+1 or -1) picks the frame's handedness.
Basis blendBasis(const Basis& a, const Basis& b, float t, float hand);

// A child joint carried by its parent: parentPosition + (bindChild - bindParent) taken by the
// rows of the parent's rotation.
Vec3 placeChild(Vec3 parentPosition, const Basis& parentRotation, Vec3 bindChild, Vec3 bindParent);

// Forward kinematics: the pelvis's world rotation is local[0] and its position stays as set in
// skeleton.joints[0]; joints 1..14 follow in index order, world(j) = local(j) world(parent).
// Writes joints 1..14 and all jointRotations.
void forwardKinematics(Skeleton& skeleton, const std::array<Basis, skeletonJointCount>& local);

// Poses joints and jointRotations from bindJoints. kind: a PoseKind (any other value poses like
// idle without breathing); phase 0..1 of the cycle; speed the motion factor (1 without a game
// state); forward and lateral the direction of motion in the figure's frame (1, 0 without a
// game state); stateDriven: a game state supplies the figure's height, so no jump lift is added.
void animateSkeleton(Skeleton& skeleton, std::int32_t kind, float phase, float speed, float forward, float lateral,
                     bool stateDriven);

} // namespace talq
