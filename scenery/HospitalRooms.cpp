// The middle band of Zirivivide Vuverada: the Echo and Halo examination rooms with their
// examiners, the Halo Room scanner and hologram, and the lounge and corridor west of them.

#include "scenery/HospitalInternal.h"
#include "scenery/SceneryInternal.h"

#include "geometry/Primitives.h"

#include <cmath>
#include <cstdlib>

namespace talq {

void buildExamRoomProps(const HospitalProps& props)
{
    VertexList& list = *props.list;
    const float t = props.time;
    constexpr std::uint32_t glow = 0x62EFEE;

    addHospitalFigure(props, 9, {-23.5f, 0.0f, -6.56f}, 3.3316f, true, 0.0f, 0.0f);
    placeHospitalProp(props, propCoffee, {-23.319f, 0.726f, -4.31f}, 0.0f, 1.0f);
    placeHospitalProp(props, propLeafyPalm, {-17.5f, 0.0f, 0.37f}, 0.0f, 1.0f);
    placeHospitalProp(props, propLeafyPalm, {-30.3f, 0.0f, 0.44f}, 0.0f, 1.0f);

    const float c = 0.72f * t;
    // The walker swings 2.94 either side of x = -27. Yaw and stride both come from cos(c), the
    // sign and size of the speed, so the legs rest while the figure turns.
    addHospitalFigure(props, 3, {2.94f * std::sin(c) - 27.0f, 0.0f, -9.75f},
                      -(pi / 2.0f) * std::tanh(8.0f * std::cos(c)), false, std::fabs(std::cos(c)), 7.0f * t);

    // Both rooms use the same offsets from their centre line, shifted and not mirrored.
    for (const float x0 : {-8.0f, 8.0f}) {
        placeHospitalProp(props, propArmchair, {x0 + 4.79f, 0.0f, -2.02f}, pi, 1.0f);
        placeHospitalProp(props, propLeafyPalm, {x0 + 6.59f, 0.0f, -9.52f}, 0.0f, 1.0f);
        placeHospitalProp(props, propLeafyPalm, {x0 - 6.37f, 0.0f, -11.3f}, 0.0f, 1.0f);
    }

    addHospitalFigure(props, 1, {-9.25f, 0.0f, -7.48f}, -2.386f, false, 0.0f, 0.0f);
    addHospitalFigure(props, 2, {9.25f, 0.0f, -7.74f}, 2.511f, false, 0.0f, 0.0f);

    if (inViewCone(props, {8.0f, 1.75f, -6.0f}, 3.0f, 38.0f)) {
        // Room 1 is the one at x = 8. Outside its examination the wheel turns at 0.27 * 2.11,
        // about 0.57 radians a second.
        const bool scanning = props.care.careStage == 3 && props.care.calledRoom == 1;
        const float k = scanning ? 1.0f : 0.27f;
        // Nine arcs of 0.35 radians start 0.698 apart, so about half the wheel is open and its
        // turning can be seen.
        for (int i = 0; i < 9; ++i) {
            addArc(list, {8.0f, 1.75f, -6.211f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 2.07f, 0.095f, 9, glow, 4,
                   0.35f, k * 2.11f * t + fullTurn * static_cast<float>(i) / 9.0f);
        }
        // This level ring sweeps between heights 0.29 and 2.39, whether or not a scan runs.
        addArc(list, {8.0f, 1.34f + 1.05f * std::sin(2.875f * t), -6.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 1.25f,
               0.037f, 46, glow, 3, fullTurn, 0.0f);
    }

    if (inViewCone(props, {7.0f, 1.71f, -7.61f}, 2.0f, 38.0f)) {
        const float A = 1.422f + 0.081f * std::sin(3.0f * t);
        const float psi = 0.664f * t;
        const Vec3 u{std::cos(psi), 0.0f, -std::sin(psi)};
        const Vec3 v{std::sin(psi), 0.0f, std::cos(psi)};
        // Ring 2 is the widest at 0.247, and each step away from it takes off 0.043, down to 0.118
        // for ring 5. The sweep of 5.54 leaves a gap that shows the spin.
        for (int i = 0; i < 6; ++i) {
            const float fi = static_cast<float>(i);
            addArc(list, {7.45f, A + 0.239f - 0.073f * fi, -7.83f}, u, v, 0.247f - 0.043f * std::fabs(fi - 2.0f),
                   0.013f, 24, glow, 3, 5.54f, 0.39f);
        }
        addBar(list, {7.45f, A - 0.347f, -7.83f}, {7.45f, A + 0.331f, -7.83f}, 0.024f, glow, 3, 0.0f);
        // The small pip sits almost level with the widest ring and rises and sinks with A, but
        // keeps a fixed yaw.
        if (const VertexList* pip = hospitalModel(hospitalPropBase + propPip)) {
            appendTransformed(list, *pip, {7.45f, A + 0.096f, -7.83f}, yawBasis(pi), 0.081f);
        }
    }
}

} // namespace talq
