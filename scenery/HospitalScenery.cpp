/*
 * Assembles the hospital's moving scenery for one frame. buildHospitalProps packs the vertex list,
 * game, camera and care record into one context, runs the fixtures that are always built, then the
 * regions chosen by the camera's position. The builders append triangles to the shared list and
 * use the helpers here to skip what is out of view or has no model. The door and duration rules
 * read just the care record, so a portal view, which gets the resting record, shows a hospital
 * without a patient.
 */
#include "scenery/HospitalInternal.h"
#include "scenery/Scenery.h"
#include "scenery/SceneryInternal.h"

#include "constructs/Tables.h"
#include "geometry/Primitives.h"

#include <algorithm>
#include <cmath>

namespace talq {

// Values are copied without range checks, so code that uses treatment as an index must test it
// first, as careStageSeconds does.
CareState careStateOf(const GameState& game)
{
    CareState care;
    care.careStage = static_cast<std::int32_t>(game.care.careStage);
    care.calledRoom = game.care.calledRoom;
    care.wardBed = game.care.bedChoice;
    care.treatment = game.care.treatment;
    care.podChosen = game.care.rapidCare;
    care.stageTime = game.care.careClock;
    care.stagePulse = game.care.careFlash;
    care.doorOpening = game.care.doorOpen;
    return care;
}

HospitalProps makeHospitalProps(VertexList& list, const GameState& game, const Camera& camera, bool throughPortal)
{
    HospitalProps props;
    props.list = &list;
    props.state = &game;
    props.camera = camera;
    props.throughPortal = throughPortal;
    // Only the care record is replaced for a portal. The time still comes from the game, so idle
    // motion goes on there.
    props.care = throughPortal ? restingCareState : careStateOf(game);
    props.time = game.totalTime;
    props.settings = &definitionOf(World::Bounceback).care;
    return props;
}

// The regions overlap on purpose of their limits: at (0, 5) the exam rooms and all three wings
// run. The comparisons are strict, so z = -27 leaves just the front hall, yet every finite
// position gets at least one builder.
HospitalRegions hospitalRegionsAt(float x, float z)
{
    HospitalRegions regions;
    regions.frontHall = z < 1.0f;
    regions.examRooms = z > -27.0f && z < 12.0f;
    if (z > 0.0f) {
        regions.westWing = x < 1.0f;
        regions.ward = std::fabs(x) < 21.0f;
        regions.eastWing = x > -1.0f;
    }
    return regions;
}

const VertexList* hospitalModel(int index)
{
    const auto& models = assetTable()[worldIndex(World::Bounceback)].models;
    // The negative test must come before the cast, which would turn -1 into a huge index, and the
    // size test before the element is read.
    if (index < 0 || static_cast<std::size_t>(index) >= models.size() ||
        models[static_cast<std::size_t>(index)].empty()) {
        return nullptr;
    }
    return &models[static_cast<std::size_t>(index)];
}

Basis yawBasis(float yaw)
{
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    return {{{c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}}};
}

bool inViewCone(const HospitalProps& props, Vec3 point, float radius, float range)
{
    const Vec3 offset = point - props.camera.eye;
    const float d = vectorLength(offset);
    // The 1.38 * radius slack keeps near things whose centre is beside or behind the eye. With
    // radius 1, a point 1.1 straight behind passes, since -1.1 > 0.231 - 1.38, but one 1.2 behind
    // fails.
    return d < radius + range && dot(offset, cameraForward(props.camera)) > 0.21f * d - 1.38f * radius;
}

void placeHospitalProp(const HospitalProps& props, int prop, Vec3 point, float yaw, float scale)
{
    const float range = prop == propLeafyPalm ? 28.0f : 34.0f;
    // The test point is 1 above the prop's foot and the radius ignores scale. Palms thus end at
    // 30.1 from the eye and other props at 36.1.
    if (!inViewCone(props, pointAbove(point, 1.0f), 2.1f, range)) {
        return;
    }
    if (const VertexList* model = hospitalModel(hospitalPropBase + prop)) {
        appendTransformed(*props.list, *model, point, yawBasis(yaw), scale);
    }
}

float careStageSeconds(const CareState& care, const CareRules& settings)
{
    switch (care.careStage) {
    case 1: return settings.durations[1];
    case 3: return settings.durations[2];
    case 5:
        // This check keeps the index below within 3 to 5, and it also means the pod's time counts
        // only once a treatment is chosen.
        if (care.treatment >= 0 && care.treatment <= 2) {
            return care.podChosen ? settings.podTime : settings.durations[static_cast<std::size_t>(3 + care.treatment)];
        }
        return 0.0f;
    default: return 0.0f;
    }
}

// Doors open in the order of the visit and stay allowed in later stages. At stage 4 with room 1
// called and treatment 2, rooms 1, 3 and 6 may open; at stage 6 all three return doors may.
bool careDoorMayOpen(const CareState& care, int room)
{
    const int stage = care.careStage;
    const bool chosen = care.treatment >= 0 && care.treatment <= 2;
    if (room == 0 || room == 1) {
        return stage >= 2 && room == care.calledRoom;
    }
    if (room == 2 || room == 3) {
        return stage >= 4 && chosen && room - 2 == care.calledRoom;
    }
    if (room >= 4 && room <= 6) {
        return stage >= 4 && chosen && room - 4 == care.treatment;
    }
    if (room >= 7 && room <= 9) {
        return stage == 6 && chosen;
    }
    return false;
}

void buildHospitalProps(VertexList& list, const GameState& game, const Camera& camera, bool throughPortal)
{
    const HospitalProps props = makeHospitalProps(list, game, camera, throughPortal);

    buildAtriumRotors(props);
    buildHospitalDoors(props);
    buildCarePod(props);

    // The choice uses where the eye stands, not where it looks; the view tests inside the builders
    // deal with direction.
    const HospitalRegions regions = hospitalRegionsAt(camera.eye.x, camera.eye.z);
    if (regions.frontHall) {
        buildFrontHallProps(props);
    }
    if (regions.examRooms) {
        buildExamRoomProps(props);
    }
    if (regions.westWing) {
        buildWestWingProps(props);
    }
    if (regions.ward) {
        buildSeabreezeWard(props);
    }
    if (regions.eastWing) {
        buildEastWingProps(props);
    }
}

} // namespace talq
