/*
 * Draws the Orbit Pier's four rides for one frame. Each ride's clock is first turned into a ride
 * time tau, and train distance, wheel angle, drop height and swing angle all follow from tau.
 * RidePlacer then copies ready-made models into the output at those poses, while the drop ring,
 * the chains and the lamps are built directly from tubes and arcs. The train's distance is passed
 * on to the dressing as well, so that the water jets rise where the train is.
 */
#include "scenery/Scenery.h"

#include "constructs/Tables.h"
#include "gameplay/OrbitPier.h"
#include "scenery/OrbitPierDressing.h"
#include "scenery/SceneryInternal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace talq {

namespace {

// These values index the world's model list in the asset table, so their order must match the
// order of that list.
enum PierModel : std::size_t {
    locomotiveModel = 0,
    carriageModel = 1,
    wheelModel = 2,
    cabinModel = 3,
    dropSeatsModel = 4,
    canopyModel = 5,
    chairModel = 6,
};

constexpr float carSpacing = 3.69f;

struct RidePlacer {
    VertexList& list;
    const std::vector<VertexList>& models;
    Vec3 eye;
    Vec3 forward;

    // Places model k at the pose unless it lies too far behind the eye: 17 m for the wheel,
    // 10 m for the canopy, 4 m for the rest.
    void place(std::size_t k, Vec3 position, Vec3 forwardAxis, Vec3 up) const
    {
        const float margin = k == wheelModel ? 17.0f : (k == canopyModel ? 10.0f : 4.0f);
        // Culling looks only at the model's origin, hence the larger margins for the wide models.
        // An index past the end of the list is skipped, so a short or empty list draws fewer
        // models instead of reading out of range.
        if (dot(position - eye, forward) < -margin || k >= models.size()) {
            return;
        }
        Basis frame;
        // The rows are side, up and forward; they form a pure rotation only if up and forwardAxis
        // are unit vectors at right angles.
        frame.rows[0] = cross(up, forwardAxis);
        frame.rows[1] = up;
        frame.rows[2] = forwardAxis;
        appendTransformed(list, models[k], position, frame, 1.0f);
    }

    void place(std::size_t k, const SeatPose& pose) const { place(k, pose.position, pose.forward, pose.up); }
};

void addTrain(const RidePlacer& placer, const ConstructDefinition& pier, float distance)
{
    for (int i = 0; i < 4; ++i) {
        // Near the start the later cars get negative distances, such as -1.69 for the second car
        // when the first is at 2, and rely on sampleTrack to wrap them.
        placer.place(i == 0 ? locomotiveModel : carriageModel,
                     sampleTrack(pier, distance - carSpacing * static_cast<float>(i)));
    }
}

void addSunWheel(const RidePlacer& placer, const ConstructDefinition& pier, float tau)
{
    // The wheel and its cabins share theta, so the cabins keep to their places on the rim, a
    // sixteenth of a turn apart.
    const float theta = fullTurn * easeProfile(tau / 33.0f, 0.105f);
    placer.place(wheelModel, pier.orbit.wheel, parkPoint(0.0f, 0.0f, 1.0f),
                 parkPoint(-std::sin(theta), std::cos(theta), 0.0f));
    for (int n = 0; n < 16; ++n) {
        placer.place(cabinModel, sunWheelCabinPose(pier, fullTurn * static_cast<float>(n) / 16.0f + theta));
    }
}

void addRocketDrop(VertexList& list, const RidePlacer& placer, const ConstructDefinition& pier, float tau)
{
    const Vec3 base = pier.orbit.tower;
    const float level = base.y + rideHeightProfile(tau);
    addTube(list, {base.x, level - 0.53f, base.z}, {base.x, level - 0.16f, base.z}, 4.15f, 4.15f, 36, 0x083848,
            material::metal, 0.0f, true);
    addArc(list, {base.x, level - 0.14f, base.z}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 4.08f, 0.13f, 52, 0xffb749, 4,
           fullTurn, 0.0f);
    for (int n = 0; n < 12; ++n) {
        placer.place(dropSeatsModel, dropTowerSeatPose(pier, tau, n));
    }
}

void addTideSwings(VertexList& list, const RidePlacer& placer, const ConstructDefinition& pier, float tau)
{
    const float phi = 3.0f * fullTurn * easeProfile(tau / 24.0f, 0.21f) - 2.09f + 0.5f * pi;
    placer.place(canopyModel, pier.orbit.swings + Vec3{0.0f, 9.0f, 0.0f}, parkPoint(std::cos(phi), 0.0f, std::sin(phi)),
                 {0.0f, 1.0f, 0.0f});
    for (int n = 0; n < 16; ++n) {
        const SeatPose pose = swingRideSeatPose(pier, tau, n);
        placer.place(chairModel, pose);
        // The chains and their lamps are drawn whether or not the chair is.
        const Vec3 side = cross(pose.up, pose.forward);
        for (float sigma : {-1.0f, 1.0f}) {
            // One chain hangs on each side of the seat, 0.46 m from its middle and 6.83 m long.
            const Vec3 foot = pose.position + 0.46f * sigma * side;
            addTube(list, foot + 0.13f * pose.up, foot + 6.96f * pose.up, 0.022f, 0.022f, 5, 0xecc273, material::metal,
                    0.0f, false);
            for (int j = 1; j <= 6; ++j) {
                // Lamps sit from 1.31 to 6.31 m above the foot at 1 m steps; each is two cones
                // joined at their wide ends.
                const Vec3 lamp = foot + (0.13f + static_cast<float>(j) + 0.18f) * pose.up;
                const Vec3 half{0.0f, 0.062f, 0.0f};
                addTube(list, lamp - half, lamp, 0.0f, 0.0372f, 5, 0xffdf8e, material::brightGlow, 0.28f, false);
                addTube(list, lamp, lamp + half, 0.0372f, 0.0f, 5, 0xffdf8e, material::brightGlow, 0.28f, false);
            }
        }
    }
}

} // namespace

void buildPierRides(VertexList& list, const GameState& game, const Camera& camera, bool throughPortal)
{
    const ConstructDefinition& pier = definitionOf(World::OrbitPier);
    // The portal picture shows the rides at fixed clocks, whoever rides them.
    const std::int32_t ridden = throughPortal ? -1 : game.rides.ride;
    const float ownClock = throughPortal ? 0.0f : game.rides.rideClock;
    const std::array<float, rideCount> idle =
        throughPortal ? std::array<float, rideCount>{19.0f, 6.0f, 4.0f, 8.0f} : game.rides.idleRideClocks;
    std::array<float, rideCount> tau{};
    for (std::int32_t r = 0; r < rideCount; ++r) {
        const float clock = r == ridden ? ownClock : idle[static_cast<std::size_t>(r)];
        // Boarding time is taken off first, so a ride holds its start pose while boarding and its
        // end pose once its length has passed.
        tau[static_cast<std::size_t>(r)] = std::clamp(clock - rideBoardSeconds, 0.0f, rideLength(pier, r));
    }

    buildPierArms(list, camera, game.totalTime);

    const RidePlacer placer{list, assetTable()[worldIndex(World::OrbitPier)].models, camera.eye, cameraForward(camera)};
    const float trainDistance = trackValueAt(pier, tau[0]);
    addTrain(placer, pier, trainDistance);
    addSunWheel(placer, pier, tau[1]);
    addRocketDrop(list, placer, pier, tau[2]);
    addTideSwings(list, placer, pier, tau[3]);

    buildPierDressing(list, camera, game.totalTime, trainDistance);
}

} // namespace talq
