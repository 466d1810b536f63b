// The south of Zirivivide Vuverada around the reception: the receptionist, the spring pips,
// flying capsules, palms, aquarium fish, waiting patients, gallery walkers and the fountain.

#include "scenery/HospitalInternal.h"
#include "scenery/SceneryInternal.h"

#include "geometry/Primitives.h"

#include <cmath>

namespace talq {

namespace {

// P is the middle and D must have unit length, since the offsets along it are the capsule's own
// measures. The body reaches 0.284 each way, and each end adds a ring from 0.236 to 0.306 and a
// narrowing piece on to 0.353, so the whole is 0.706 long.
void addCapsule(VertexList& list, Vec3 P, Vec3 D)
{
    addTube(list, P - D * 0.284f, P + D * 0.284f, 0.18f, 0.18f, 10, 0xFFC51A, material::stripedFloor, 0.0f, true);
    for (const float c : {-1.0f, 1.0f}) {
        addTube(list, P + D * (0.236f * c), P + D * (0.306f * c), 0.187f, 0.186f, 10, 0xF0AC42, material::metal, 0.0f,
                true);
        addTube(list, P + D * (0.306f * c), P + D * (0.353f * c), 0.167f, 0.095f, 10, 0xFFC51A, material::stripedFloor,
                0.0f, true);
    }
    // The band's radius of 0.184 is a little more than the body's 0.18, which keeps it outside the
    // body's surface instead of buried in it.
    addTube(list, P - D * 0.041f, P + D * 0.041f, 0.184f, 0.184f, 10, 0xEE704C, material::stripedFloor, 0.0f, true);
}

} // namespace

// The pip and the coil share lift, so the spring's top follows the jump while its foot stays put.
// The view test uses a fixed radius whatever s is, and a missing model still leaves the coil.
void addSpringPip(const HospitalProps& props, Vec3 p, float s)
{
    if (!inViewCone(props, p, 2.2f, 38.0f)) {
        return;
    }
    VertexList& list = *props.list;
    const float t = props.time;
    const float pulse = props.care.stagePulse;
    // The swing starts and ends at zero: at pulse 1 the sine is 0, at pulse 0 the square is. At
    // 0.6 it is sin(4.07) * 0.36, about -0.29, which lowers the pip by 0.14.
    const float b = std::sin((1.0f - pulse) * fullTurn * 1.62f) * pulse * pulse;
    const float lift = 0.48f * b + 0.092f * std::sin(3.1f * t);

    if (const VertexList* pip = hospitalModel(hospitalPropBase + propPip)) {
        const float y = 0.27f * std::sin(1.25f * t);
        const float tilt = 0.089f * std::cos(2.56f * t) + 0.21f * b;
        const float cy = std::cos(y);
        const float sy = std::sin(y);
        const float ct = std::cos(tilt);
        const float st = std::sin(tilt);
        // Each row is where one model axis goes: a tilt about the model's z axis, then the yaw
        // about +y. With tilt 0 this equals yawBasis(y).
        const Basis frame{{{cy * ct, st, -sy * ct}, {-st * cy, ct, st * sy}, {sy, 0.0f, cy}}};
        appendTransformed(list, *pip, pointAbove(p, lift * s), frame, s);
    }

    // Sixteen steps make a turn, so points 0 to 64 climb four turns. Before scaling, point 0 stays
    // 2.71 below p and point 64 ends at lift - 1.07, so a jump stretches the coil.
    auto centre = [&](int n) {
        const float phi = fullTurn * static_cast<float>(n) / 16.0f;
        return p + Vec3{0.504f * std::sin(phi), static_cast<float>(n) / 64.0f * (lift + 1.64f) - 2.71f,
                        0.504f * std::cos(phi)} *
                       s;
    };
    // The tube's cross-section lies in the plane of the outward direction and +y. Step 8 comes
    // back to step 0, which closes the tube.
    auto ringPoint = [&](int n, int j) {
        const float phi = fullTurn * static_cast<float>(n) / 16.0f;
        const float beta = fullTurn * static_cast<float>(j) / 8.0f;
        const Vec3 out{std::sin(phi), 0.0f, std::cos(phi)};
        return centre(n) + (out * std::cos(beta) + Vec3{0.0f, std::sin(beta), 0.0f}) * (0.077f * s);
    };
    for (int k = 0; k < 64; ++k) {
        for (int j = 0; j < 8; ++j) {
            const Vec3 a0 = ringPoint(k, j);
            const Vec3 a1 = ringPoint(k, j + 1);
            const Vec3 b0 = ringPoint(k + 1, j);
            const Vec3 b1 = ringPoint(k + 1, j + 1);
            addTriangle(list, a0, b0, b1, 0xF0AC42, material::metal);
            addTriangle(list, a0, b1, a1, 0xF0AC42, material::metal);
        }
    }
}

void buildFrontHallProps(const HospitalProps& props)
{
    VertexList& list = *props.list;
    const float t = props.time;

    addHospitalFigure(props, 0, {0.81f, 0.127f, -22.707f}, 0.19f, false, 0.0f, 0.0f);
    addSpringPip(props, {0.0f, 4.34f, -20.98f}, 1.094f);

    for (const float a : {-1.0f, 1.0f}) {
        for (int j = 0; j < 2; ++j) {
            const float fj = static_cast<float>(j);
            // The two capsules of a side fly half a cycle apart, and the sides differ by 0.38 of a
            // cycle. A flight lasts 1 / 0.315, about 3.2 seconds, then restarts at z = -32.
            const float g = fractionalPart(0.315f * t + 0.5f * fj + 0.19f * a + 1.0f);
            const Vec3 P{a * (14.65f - 10.2f * g + 0.84f * fj), 7.59f - 1.95f * g + 0.55f * std::sin(pi * g),
                         17.7f * g - 32.0f};
            // This is the derivative of P by g, so a change to the path above needs the same
            // change here or the capsule no longer points along its flight.
            const Vec3 D = normalise({-10.2f * a, 0.55f * pi * std::cos(pi * g) - 1.95f, 17.7f});
            addCapsule(list, P, D);
        }
        for (const float z : {-29.0f, -17.0f}) {
            for (const float x : {6.0f, 14.0f, 26.0f}) {
                placeHospitalProp(props, propLeafyPalm, {x * a, 0.0f, z}, a + 0.013f * t, x == 6.0f ? 1.21f : 1.0f);
            }
        }
        for (int k = 0; k < 9; ++k) {
            const float fk = static_cast<float>(k);
            const float f = (0.012f * fk + 0.517f) * t + 5.0f * fk;
            float yaw = 0.17f * std::sin(12.0f * f) + pi / 2.0f;
            // While cos(f) is positive the fish moves towards +z, and the extra half turn points
            // the model's +x axis that way. The flip falls at the ends of the 3.55 swing, where
            // the fish stands still.
            if (std::cos(f) > 0.0f) {
                yaw += pi;
            }
            placeHospitalProp(
                props, propSmallFish,
                {28.802f * a, 1.857f + 0.789f * std::sin(5.247f * fk + 0.92f * t), 3.55f * std::sin(f) - 23.0f}, yaw,
                1.22f);
        }
    }

    // Each number packs a bench in n / 4 and a seat in n % 4. For 7 that is bench 1, seat 3: x =
    // 1.5 * 1.36 - 20 = -17.96, z = -28, turned by pi.
    for (const int n : {2, 7, 9, 13}) {
        const float w = n < 8 ? -20.0f : 20.0f;
        const float z = (n / 4) % 2 == 1 ? -28.0f : -18.0f;
        const float yaw = n % 8 < 4 ? 0.0f : pi;
        const int kind = n == 2 ? 6 : n == 7 ? 8 : 7;
        addHospitalFigure(props, kind, {(static_cast<float>(n % 4) - 1.5f) * 1.36f + w, 0.0f, z}, yaw, true, 0.0f,
                          0.0f);
    }

    for (const float b : {-1.0f, 1.0f}) {
        const float c = 0.57f * t + b;
        // The speed along x follows cos(c), so its sign sets the heading and its size the stride.
        // The tanh makes the turn at each end quick but smooth.
        addHospitalFigure(props, b < 0.0f ? 9 : 1, {b * (12.03f + 2.09f * std::sin(c)), 5.434f, -17.9f},
                          -b * (pi / 2.0f) * std::tanh(8.0f * std::cos(c)), false, std::fabs(std::cos(c)), 5.4f * t);
        placeHospitalProp(props, propLeafyPalm, {9.78f * b, 5.43f, -19.23f}, 0.78f * b, 1.2f);
        placeHospitalProp(props, propLeafyPalm, {12.92f * b, 5.43f, -20.7f}, 1.11f * b, 1.63f);
        const Vec3 chair{5.69f * b, 0.0f, -25.42f};
        placeHospitalProp(props, propArmchair, chair, 0.76f * b, 1.0f);
        addHospitalFigure(props, b < 0.0f ? 6 : 7, chair, 0.76f * b, true, 0.0f, 0.0f);
    }

    if (inViewCone(props, {24.0f, 1.0f, -6.0f}, 5.0f, 38.0f)) {
        addSpringPip(props, {24.0f, 2.923f, -6.0f}, 0.627f);
        for (int i = 0; i < 8; ++i) {
            const float alpha = fullTurn * static_cast<float>(i) / 8.0f;
            for (int j = 0; j < 16; ++j) {
                // Sixteen drops share one path at even spacing. The height peaks near 2.02 at u =
                // 0.417 and ends at 0.69, while the radius grows from 0.13 to 2.09.
                const float u = fractionalPart(0.799f * t + static_cast<float>(j) / 16.0f);
                const float r = 1.962f * u + 0.13f;
                addBlob(list,
                        {24.0f + r * std::sin(alpha), 1.34f + (3.26f - 3.909f * u) * u, -6.0f + r * std::cos(alpha)},
                        {0.044f, 0.068f, 0.044f}, 0x62EFEE, material::noisy, 6, 4, 0.0f);
            }
        }
    }
}

} // namespace talq
