#pragma once
// What the Zirivivide Vuverada builders share besides HospitalLayout.h: the per-frame context,
// the view test, the prop placer and the numbering of the hospital models. Scenery only.

#include "constructs/ConstructDef.h"
#include "gameplay/GameState.h"
#include "geometry/Materials.h"
#include "geometry/Maths.h"
#include "geometry/Vertex.h"
#include "scenery/HospitalLayout.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace talq {

// One frame's hospital context; the list and the state are borrowed for the call.
struct HospitalProps {
    VertexList* list = nullptr;
    const GameState* state = nullptr;
    Camera camera;
    bool throughPortal = false;
    CareState care;
    float time = 0.0f;                   // seconds, the game state's total time
    const CareRules* settings = nullptr; // Zirivivide Vuverada's care block
};

HospitalProps makeHospitalProps(VertexList& list, const GameState& game, const Camera& camera, bool throughPortal);

// Which region builders a camera at horizontal position (x, z) runs.
struct HospitalRegions {
    bool frontHall = false;
    bool examRooms = false;
    bool westWing = false;
    bool ward = false;
    bool eastWing = false;
};
HospitalRegions hospitalRegionsAt(float x, float z);

// Model numbers: figure kind k has its head at 2k and body at 2k + 1; prop p is at 20 + p.
inline constexpr int hospitalPropBase = 20;
enum HospitalProp : int {
    propPip = 0,
    propEchoFork = 1,
    propScanTablet = 2,
    propPillow = 3,
    propLeafyPalm = 4,
    propArmchair = 5,
    propSpringDoor = 6,
    propSmallFish = 7,
    propCart = 8,
    propCoffee = 9,
};

// The installed hospital model of that number; nullptr when it is missing or empty.
const VertexList* hospitalModel(int index);

// The turn about +y by yaw: rows (cos, 0, -sin), (0, 1, 0), (sin, 0, cos).
Basis yawBasis(float yaw);

bool inViewCone(const HospitalProps& props, Vec3 point, float radius, float range);
void placeHospitalProp(const HospitalProps& props, int prop, Vec3 point, float yaw, float scale);
// The planned length of the current care stage; 0 for stages without one.
float careStageSeconds(const CareState& care, const CareRules& settings);

// Figures.
void addHospitalFigure(const HospitalProps& props, int kind, Vec3 point, float yaw, bool seated, float gaitAmplitude,
                       float gaitPhase);
void addCareGlyph(VertexList& list, int glyph, Vec3 centre, float size, std::uint32_t colour, Vec3 axisU, Vec3 axisV);

// Always-built fixtures.
void addRotor(const HospitalProps& props, Vec3 centre, float radius, float angle, int blades);
void buildAtriumRotors(const HospitalProps& props);
void buildHospitalDoors(const HospitalProps& props);
void buildCarePod(const HospitalProps& props);

// Regions.
void addSpringPip(const HospitalProps& props, Vec3 point, float scale);
void buildFrontHallProps(const HospitalProps& props);
void buildExamRoomProps(const HospitalProps& props);
void buildWestWingProps(const HospitalProps& props);
void buildSeabreezeWard(const HospitalProps& props);
void buildEastWingProps(const HospitalProps& props);

inline float fractionalPart(float x) { return x - std::floor(x); }

} // namespace talq
