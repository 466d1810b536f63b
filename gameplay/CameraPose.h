#pragma once
// Where the own Traveller looks from: the plain camera pose, the eye pose the frame is drawn
// with, and the view vectors of a Camera.

#include "gameplay/GameState.h"

namespace talq {

// The explicit forward vector when its squared length is above 0.5, else from yaw and pitch.
Vec3 cameraForward(const Camera& camera);
// The explicit right vector when its squared length is above 0.5, else (cos yaw, 0, -sin yaw).
Vec3 cameraRight(const Camera& camera);
// forward x right.
Vec3 cameraUp(const Camera& camera);

// First person with head bob, the shattered boom, the override or the ride camera.
Camera cameraPose(const GameState& game);
// The camera of the frame: the care camera, the arrival camera and the lean toward a held target.
Camera eyePose(const GameState& game);
// Where the second place of a Construct stands beside the spawn; zero for place 0.
Vec3 arrivalOffset(const GameState& game, World world);

} // namespace talq
