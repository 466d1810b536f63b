// The fixtures of Zirivivide Vuverada built whatever the camera's region: the atrium rotors,
// the sliding room doors with their lamps and the return rings, and the rapid-care pod.

#include "scenery/HospitalInternal.h"
#include "scenery/Scenery.h"
#include "scenery/SceneryInternal.h"

#include "gameplay/Bounceback.h"
#include "geometry/Primitives.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

constexpr std::uint32_t glowCyan = 0x62EFEE;

} // namespace

// Spins when the caller passes an angle that grows with time, since angle is added to each blade's
// own share of the turn. Lengths along the blade scale with a, but the height offsets are fixed,
// so a larger rotor gets wider without getting thicker.
void addRotor(const HospitalProps& props, Vec3 c, float a, float angle, int blades)
{
    VertexList& list = *props.list;
    addTube(list, c - Vec3{0.0f, 0.215f, 0.0f}, pointAbove(c, 0.226f), 0.21f * a, 0.186f * a, 13, 0xF0AC42,
            material::metal, 0.0f, true);
    for (int i = 0; i < blades; ++i) {
        const float theta = fullTurn * static_cast<float>(i) / static_cast<float>(blades) + angle;
        const Vec3 u{std::sin(theta), 0.0f, std::cos(theta)};
        const Vec3 v{std::cos(theta), 0.0f, -std::sin(theta)};
        const Vec3 root1 = c + u * (0.18f * a) - v * (0.057f * a);
        const Vec3 root2 = c + u * (0.18f * a) + v * (0.078f * a);
        const Vec3 tip1 = c + u * a + v * (0.056f * a) + Vec3{0.0f, 0.093f, 0.0f};
        const Vec3 tip2 = c + u * a + v * (0.329f * a) - Vec3{0.0f, 0.104f, 0.0f};
        // An odd blade count puts two blades of one colour side by side: with 5 blades, numbers 4
        // and 0 are both cream.
        const std::uint32_t colour = i % 2 == 0 ? 0xFFF2D6 : 0x518D90;
        addTriangle(list, root2, root1, tip1, colour, 19);
        addTriangle(list, root2, tip1, tip2, colour, 19);
        const Vec3 rim = u * 0.099f;
        addTriangle(list, tip2, tip1, tip1 - rim, glowCyan, 3);
        addTriangle(list, tip2, tip1 - rim, tip2 - rim, glowCyan, 3);
    }
}

// Places a mirrored pair of columns at x = -15 and x = 15. The sign s also sets the spin, so the
// two sides turn opposite ways, as do the two lower rotors of one column.
void buildAtriumRotors(const HospitalProps& props)
{
    const float t = props.time;
    for (const float s : {-1.0f, 1.0f}) {
        const float x = 15.0f * s;
        if (inViewCone(props, {x, -1.25f, 6.0f}, 3.0f, 15.0f)) {
            addRotor(props, {x, -3.87f, 6.0f}, 1.946f, s * 0.82f * t, 7);
            addRotor(props, {x, -10.97f, 6.0f}, 1.898f, -s * 1.39f * t, 5);
            for (int i = 0; i < 9; ++i) {
                const float fi = static_cast<float>(i);
                // Each streak falls from y = -0.334 to about -13.99 and restarts at the top after
                // 1 / 0.17, close to 5.9 seconds. The 0.1618 step spreads the nine over the fall.
                const float f = fractionalPart(0.17f * t + 0.1618f * fi);
                const Vec3 top{x + 1.78f * std::sin(2.39f * fi), -(13.66f * f + 0.334f),
                               6.0f + 1.78f * std::cos(2.39f * fi)};
                addBox(*props.list, top - Vec3{0.0f, 0.185f, 0.0f}, {0.0155f, 0.0f, 0.0f}, {0.0f, 0.185f, 0.0f},
                       {0.0f, 0.0f, 0.0155f}, glowCyan, 3);
            }
        }
        const Vec3 high{x, s > 0.0f ? 23.36f : 17.86f, 6.0f};
        if (inViewCone(props, high, 4.0f, 79.0f)) {
            addRotor(props, high, 2.82f, -s * 0.92f * t, 8);
        }
    }
}

// The door number r indexes both roomDoors and doorOpening and is passed to careDoorMayOpen, so
// all three must keep the same door order.
void buildHospitalDoors(const HospitalProps& props)
{
    VertexList& list = *props.list;
    const VertexList* leaf = hospitalModel(hospitalPropBase + propSpringDoor);
    for (int r = 0; r < 10; ++r) {
        const float x = roomDoors[static_cast<std::size_t>(r)][0];
        const float z = roomDoors[static_cast<std::size_t>(r)][1];
        if (!inViewCone(props, {x, 1.73f, z}, 4.74f, 55.0f)) {
            continue;
        }
        const float opening = props.care.doorOpening[static_cast<std::size_t>(r)];
        // An almost fully open door has no leaves drawn. A missing leaf model also skips only the
        // leaves, and the lamps still show.
        if (opening < 0.998f && leaf != nullptr) {
            // Distance of each leaf from the door centre along x: 1.006 when shut, 2.046 at half
            // open.
            const float w = 1.006f + 2.08f * opening;
            appendTransformed(list, *leaf, {x - w, 0.0f, z}, Basis{}, 1.0f);
            appendTransformed(list, *leaf, {x + w, 0.0f, z}, Basis{}, 1.0f);
        }
        const std::uint32_t lamp = careDoorMayOpen(props.care, r) ? 0x69EC91 : 0xFD7849;
        for (const float side : {-0.288f, 0.288f}) {
            addBox(list, {x, 3.458f, z + side}, {0.655f, 0.0f, 0.0f}, {0.0f, 0.039f, 0.0f}, {0.0f, 0.0f, 0.028f}, lamp,
                   3);
        }
    }

    if (props.care.careStage != 6) {
        return;
    }
    for (const float x : {-22.0f, 0.0f, 22.0f}) {
        for (int j = 0; j < 8; ++j) {
            // Eight rings 0.29 apart fill the 2.32 span exactly, so the stack climbs without a gap
            // when a ring wraps from the top back to 0.023.
            const float height = std::fmod(0.6f * props.time + 0.29f * static_cast<float>(j), 2.32f) + 0.023f;
            addArc(list, {x, height, 34.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 1.512f, 0.026f, 32, glowCyan, 3,
                   fullTurn, 0.0f);
        }
    }
}

// The three rings are drawn whenever the pod is in view. The price tokens need stage 4 and the
// motes stage 5, so those two never appear together.
void buildCarePod(const HospitalProps& props)
{
    constexpr float podZ = 5.364f;
    if (!inViewCone(props, {0.0f, 1.32f, podZ}, 2.51f, 27.0f)) {
        return;
    }
    VertexList& list = *props.list;
    const CareState& care = props.care;
    const bool running = care.podChosen && care.careStage == 5;
    const float p = running ? std::clamp(care.stageTime / props.settings->podTime, 0.0f, 1.0f) : 0.0f;
    // Half a sine wave: the rings reach 2.19 at p = 0.5 and are down again at p = 1, so they do
    // not jump when the run ends.
    const float lift = 2.19f * std::sin(pi * p);

    for (int i = 0; i < 3; ++i) {
        const bool middle = i == 1;
        addArc(list, {0.0f, lift + 0.24f + 0.103f * static_cast<float>(i), podZ}, {1.0f, 0.0f, 0.0f},
               {0.0f, 0.0f, 1.0f}, 1.064f, 0.079f, 48, middle ? 0xF0AC42 : glowCyan, middle ? 7 : 4, fullTurn, 0.0f);
    }

    if (!props.throughPortal && care.careStage == 4) {
        const int n = rapidCarePrice(*props.state);
        for (const float s : {-1.0f, 1.0f}) {
            for (int k = 0; k < n; ++k) {
                const float fk = static_cast<float>(k);
                // Centres the row on podZ for any price: with n = 3 the offsets are -0.297, 0 and
                // 0.297.
                const Vec3 at{1.583f * s, 1.798f, podZ + 0.297f * (fk - static_cast<float>(n - 1) / 2.0f)};
                addOrientedSolid(list, at, 0.85f * props.time + 0.26f * fk, 0.21f, 0.099f, true, 1.0f, 1.0f);
            }
        }
    }

    if (running) {
        const float q = 3.8f * p;
        for (int i = 0; i < 56; ++i) {
            const float fi = static_cast<float>(i);
            const float rho = 0.92f - 0.24f * std::sin(8.234f * fi);
            const float phi = 4.28f * props.time + 2.396f * fi;
            // Height follows the progress while the angle follows the clock. Over a full run q
            // reaches 3.8, so a mote climbs the 1.91 span nearly twice, wrapping back to 0.383.
            const float y = std::fmod(q + 0.083f * fi, 1.91f) + 0.383f;
            const Vec3 bottom{rho * std::sin(phi), y, podZ + rho * std::cos(phi)};
            addTube(list, bottom, pointAbove(bottom, 0.11f), 0.012f, 0.006f, 6, glowCyan, 4, 0.0f, true);
        }
    }
}

} // namespace talq
