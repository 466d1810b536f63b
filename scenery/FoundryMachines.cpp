/*
 * Draws the gates of the foundry and its moving machinery: furnace rings, a crane, coolant pools
 * and a ring above the crown. buildFoundryStructure picks the open or closed gate, and
 * buildFoundryMachines picks the groups to add from the camera's height and direction. Motion is
 * computed from t alone, with no stored particles, so a group that was skipped for a while
 * reappears in the right place. The foundry state affects only the colours and material of lights.
 */
#include "scenery/FoundryScenery.h"

#include "gameplay/CameraPose.h"
#include "gameplay/Foundry.h"
#include "geometry/Primitives.h"
#include "scenery/SceneryInternal.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

constexpr Vec3 axisX{1.0f, 0.0f, 0.0f};
constexpr Vec3 axisZ{0.0f, 0.0f, 1.0f};

constexpr std::uint32_t steel = 0x556579;
constexpr std::uint32_t copper = 0xbd7439;
constexpr std::uint32_t ember = 0xffbf55;

// Fills a doorway outline 7.92 wide up to 4.72 and narrowing to 5.5 at 5.99, then adds rising
// motes. The caller has already checked that context.list is not null.
void addOpenGate(const GateContext& context, Vec3 p, std::uint32_t colour)
{
    VertexList& list = *context.list;
    const Vec3 lowLeft{p.x - 3.96f, p.y, p.z};
    const Vec3 lowRight{p.x + 3.96f, p.y, p.z};
    const Vec3 highLeft{p.x - 3.96f, p.y + 4.72f, p.z};
    const Vec3 highRight{p.x + 3.96f, p.y + 4.72f, p.z};
    const Vec3 topLeft{p.x - 2.75f, p.y + 5.99f, p.z};
    const Vec3 topRight{p.x + 2.75f, p.y + 5.99f, p.z};
    addTriangle(list, lowLeft, lowRight, highRight, colour, 21);
    addTriangle(list, lowLeft, highRight, highLeft, colour, 21);
    addTriangle(list, highLeft, highRight, topRight, colour, 21);
    addTriangle(list, highLeft, topRight, topLeft, colour, 21);
    const Vec3 right = cameraRight(context.camera);
    const Vec3 up = cameraUp(context.camera);
    for (int i = 0; i < 54; ++i) {
        const auto fi = static_cast<float>(i);
        // Height loops from 0 to 5.4, at speed 1, 1.28 or 1.56 by i % 3, so the motes do not climb
        // as one sheet.
        const float e = std::fmod((1.0f + 0.28f * static_cast<float>(i % 3)) * context.t + 1.177f * fi, 5.4f);
        addPanel(list, {p.x + 3.34f * std::sin(1.32f * fi), p.y + e, p.z + 1.21f * std::cos(5.7f * fi)}, right, up,
                 0.058f, colour, 4);
    }
}

void addClosedGate(VertexList& list, Vec3 p)
{
    for (int i = -4; i <= 4; ++i) {
        // Follows the sloped top of the open gate: bars up to 3 from the middle keep 5.98, and the
        // outermost are 5.98 - (3.44 - 2.72) = 5.26 high.
        const float height = 5.98f - std::max(0.86f * static_cast<float>(std::abs(i)) - 2.72f, 0.0f);
        addBox(list, {p.x + 0.867f * static_cast<float>(i), p.y + height / 2.0f, p.z}, {0.425f, 0.0f, 0.0f},
               {0.0f, height / 2.0f, 0.0f}, {0.0f, 0.0f, 0.095f}, 0x27384c, material::metal);
    }
    for (float s : {-1.0f, 1.0f}) {
        addBox(list, {p.x + 0.23f * s, p.y + 2.88f, p.z - 0.16f}, {0.18f, 0.0f, 0.0f}, {0.0f, 2.88f, 0.0f},
               {0.0f, 0.0f, 0.14f}, 0x191f2a, material::metal);
        // The strip spans z - 0.35 to z - 0.29 and the post ends at z - 0.30, so the light stands
        // out in front instead of being buried.
        addBox(list, {p.x + 0.23f * s, p.y + 2.88f, p.z - 0.32f}, {0.048f, 0.0f, 0.0f}, {0.0f, 2.43f, 0.0f},
               {0.0f, 0.0f, 0.03f}, 0xff4224, material::brightGlow);
    }
}

// dot(forward, reference - eye) above the limit.
bool groupInView(const Camera& camera, Vec3 reference, float limit)
{
    // Limits are negative so that a group spread around its reference stays drawn while that point
    // is a little behind the eye. Nothing is tested sideways.
    return dot(cameraForward(camera), reference - camera.eye) > limit;
}

// Builds three rings of eight blocks around the vertical axis at x 0, z 32, then the sparks
// between them.
void addFurnace(VertexList& list, const FoundryState& state, float t)
{
    for (int m = 0; m < 3; ++m) {
        const float h = 7.9f + 8.7f * static_cast<float>(m);
        // The rings have radii 5.2, 4.5 and 5.2, and the middle one turns the other way.
        const float u = 4.5f + 0.7f * std::fabs(1.0f - static_cast<float>(m));
        const float v = m == 1 ? -0.48f * t : 0.28f * t;
        // The shift binds before the mask. The lower and upper rings both show relay bit 0, the
        // middle ring bit 1.
        const std::uint32_t glow = (state.relays >> (m % 2) & 1u) != 0 ? 0x58eaffu : ember;
        for (int k = 0; k < 8; ++k) {
            const float a = fullTurn * static_cast<float>(k) / 8.0f + v;
            const Vec3 radial{std::sin(a), 0.0f, std::cos(a)};
            const Vec3 tangent{std::cos(a), 0.0f, -std::sin(a)};
            auto at = [&](float r) { return Vec3{r * radial.x, h, 32.0f + r * radial.z}; };
            addBox(list, at(u), 0.37f * u * tangent, {0.0f, 0.57f, 0.0f}, 0.57f * radial, steel, 7);
            // The copper reaches u + 0.67, past the steel face at u + 0.57, and the light below
            // reaches u + 0.76, so the layers do not hide one another.
            addBox(list, at(u + 0.59f), 0.31f * u * tangent, {0.0f, 0.25f, 0.0f}, 0.08f * radial, copper, 7);
            addBox(list, at(u + 0.68f), 0.25f * u * tangent, {0.0f, 0.078f, 0.0f}, 0.08f * radial, glow, 4);
        }
    }
    for (int i = 0; i < 44; ++i) {
        const auto fi = static_cast<float>(i);
        const auto cycle = static_cast<float>(i % 5);
        const float f = std::fmod((0.041f * cycle + 0.34f) * t + 0.613f * fi, 1.0f);
        const float theta = 3.845f * fi;
        const float rho = 4.0f * f + 1.31f;
        // A parabola that is zero at both ends of the spark's life and peaks at (cycle + 5) / 4
        // halfway, from 1.25 to 2.25.
        const float lift = (cycle + 5.0f) * f * (1.0f - f);
        const Vec3 spark{rho * std::sin(theta), 3.25f + lift, 32.0f + rho * std::cos(theta)};
        // The factor 1 - 2f follows the slope of that parabola, so the streak points up while
        // rising and down while falling.
        addBar(list, spark, spark + Vec3{0.087f * std::sin(theta), 0.22f * (1.0f - 2.0f * f), 0.087f * std::cos(theta)},
               0.037f, ember, 4);
    }
}

void addCrane(VertexList& list, const Camera& camera, float t)
{
    const float s = 0.5f * std::sin(0.38f * t) + 0.5f;
    // Travels between x = -39.5 and x = -27.7 as s goes from 0 to 1.
    const float x = 11.8f * s - 39.5f;
    const float swing = 2.0f * s - 1.0f;
    // Squaring swing lowers the hook at both ends of the run: 8.93 below the beam there and 5.21
    // in the middle.
    const float hook = 39.81f - (5.21f + 3.72f * swing * swing);
    addTurnedBox(list, {x, 39.81f, 21.0f}, {3.3f, 1.02f, 2.96f}, copper, 7, 0.0f);
    addTurnedBox(list, {x, 39.59f, 21.0f}, {2.82f, 0.23f, 3.0f}, ember, 3, 0.0f);
    // Half opening of the claw, from 1.11 to 1.65; the upper and lower bars share this point, so
    // they stay joined.
    const float g = 1.38f + 0.27f * std::sin(0.72f * t);
    for (float j : {-1.0f, 1.0f}) {
        addBar(list, {x + 0.66f * j, 39.81f, 21.0f}, {x + 0.41f * j, hook, 21.0f}, 0.11f, steel, 7);
        addBar(list, {x, hook, 21.0f}, {x + g * j, hook - 1.0f, 21.0f}, 0.41f, copper, 7);
        addBar(list, {x + g * j, hook - 1.0f, 21.0f}, {x + 0.84f * j, hook - 2.11f, 21.0f}, 0.32f, steel, 7);
    }
    addTube(list, {x, hook, 20.56f}, {x, hook, 21.44f}, 0.73f, 0.73f, 8, steel, 7, 0.0f, true);
    // Starts where the drum ends, at z 20.56, and so shows as a disc on its face.
    addTube(list, {x, hook, 20.52f}, {x, hook, 20.56f}, 0.42f, 0.42f, 8, ember, 3, 0.0f, true);
    const Vec3 right = cameraRight(camera);
    const Vec3 up = cameraUp(camera);
    for (int i = 0; i < 28; ++i) {
        const auto fi = static_cast<float>(i);
        // These sparks stay around x = -35 and do not follow the crane. They shrink to nothing as
        // a reaches 1, which hides the jump back to 0.
        const float a = std::fmod((0.017f * static_cast<float>(i % 7) + 0.63f) * t + 0.1381f * fi, 1.0f);
        addPanel(list,
                 {1.92f * std::sin(2.98f * fi) - 35.0f, (static_cast<float>(i % 4) + 3.6f) * a * (1.0f - a) + 24.43f,
                  25.0f - 3.1f * a},
                 right, up, 0.048f * (1.0f - a), 0xffd088, material::brightGlow);
    }
}

void addCoolantPools(VertexList& list, const Camera& camera, float t)
{
    const Vec3 right = cameraRight(camera);
    const Vec3 up = cameraUp(camera);
    for (float x0 : {-42.0f, -36.0f}) {
        for (int j = 0; j < 4; ++j) {
            // Four ripples a quarter of a cycle apart. Each widens from 1.28 to 4.68 while its
            // thickness falls to zero, so the restart is not seen.
            const float o = std::fmod(0.25f * static_cast<float>(j) + 0.71f * t, 1.0f);
            addArc(list, {x0, -13.974f, -38.0f}, axisX, axisZ, 3.4f * o + 1.28f, 0.11f * (1.0f - o), 28,
                   scaledColour(0x58eaff, 1.0f - 0.7f * o), 3, fullTurn, 0.0f);
        }
        for (int j = 0; j < 13; ++j) {
            const auto fj = static_cast<float>(j);
            const float o = std::fmod(0.287f * fj + 1.8f * t, 1.0f);
            // The angle is fixed per droplet and only the distance grows, so it hops straight
            // outwards, at most 2.14 / 4 = 0.535 high.
            const float d = 0.76f * o + 1.42f;
            addPanel(
                list,
                {x0 + d * std::sin(2.13f * fj), -13.965f + 2.14f * o * (1.0f - o), -38.0f + d * std::cos(2.13f * fj)},
                right, up, 0.046f, 0xc0faff, material::glow);
        }
    }
}

void addCrownRing(VertexList& list, Vec3 centre, const FoundryState& state, float t)
{
    const FoundryBot& warden = state.bots[wardenBot];
    const float hub = centre.y + 14.22f;
    std::uint32_t glow = ember;
    // Defeat is tested first, so its colour wins even if the Warden's attack still reads as a
    // pulse.
    if (state.wardenDefeated) {
        glow = 0x58eaff;
    } else if (warden.attack == attackPulse) {
        glow = 0xff4f1b;
    }
    const std::int32_t glowMaterial = warden.active ? 4 : 7;
    for (int i = 0; i < 12; ++i) {
        const float a = fullTurn * static_cast<float>(i) / 12.0f + 0.115f * t;
        const Vec3 radial{std::sin(a), 0.0f, std::cos(a)};
        const Vec3 tangent{std::cos(a), 0.0f, -std::sin(a)};
        // Unlike the furnace's version, this takes the absolute height as an argument, so the
        // spikes below can slope.
        auto at = [&](float r, float y) { return Vec3{centre.x + r * radial.x, y, centre.z + r * radial.z}; };
        addBox(list, at(12.6f, hub), 1.76f * tangent, 1.31f * radial, {0.0f, 0.27f, 0.0f}, copper, 7);
        // Reaches hub - 0.35, below the copper's underside at hub - 0.27, so it can be seen from
        // underneath.
        addBox(list, at(12.6f, hub - 0.29f), 1.49f * tangent, 0.28f * radial, {0.0f, 0.06f, 0.0f}, glow, glowMaterial);
        // Tapers inwards and down, from radius 11.5 to 8.22.
        addTube(list, at(11.5f, hub), at(8.22f, hub - 1.4f), 0.73f, 0.03f, 5, steel, 7, 0.0f, true);
    }
}

} // namespace

// position is the middle of the gate's foot. Only the open gate uses colour, and a context without
// a list draws nothing.
void buildFoundryStructure(const GateContext& context, Vec3 position, std::uint32_t colour, bool open)
{
    if (context.list == nullptr) {
        return;
    }
    if (open) {
        addOpenGate(context, position, colour);
    } else {
        addClosedGate(*context.list, position);
    }
}

// Each group has its own height band and view limit. Between heights 51 and 56 the furnace, the
// crane and the crown ring can all be drawn, so nothing drops out at a single height on the way
// up.
void buildFoundryMachines(VertexList& list, const Camera& camera, const ConstructDefinition& foundry,
                          const FoundryState& state, float t)
{
    const float eyeY = camera.eye.y;
    if (eyeY < 56.0f && groupInView(camera, {0.0f, 14.0f, 32.0f}, -18.0f)) {
        addFurnace(list, state, t);
    }
    if (eyeY < 56.0f && groupInView(camera, {-35.0f, 32.0f, 22.0f}, -14.0f)) {
        addCrane(list, camera, t);
    }
    if (eyeY < 4.0f && groupInView(camera, {-39.0f, -13.0f, -38.0f}, -8.0f)) {
        addCoolantPools(list, camera, t);
    }
    // The same site anchors both the view test and the ring, so moving it moves both.
    const Vec3 crown = foundry.foundry.sitePositions[5];
    if (eyeY > 51.0f && groupInView(camera, crown + Vec3{0.0f, 15.0f, 0.0f}, -16.0f)) {
        addCrownRing(list, crown, state, t);
    }
}

} // namespace talq
