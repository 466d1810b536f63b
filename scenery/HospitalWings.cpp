// The three treatment rooms of Zirivivide Vuverada: the Tonic bar in the west, the Seabreeze
// Ward in the middle and Core surgery in the east, each animated only by its own treatment.

#include "scenery/HospitalInternal.h"
#include "scenery/SceneryInternal.h"

#include "geometry/Primitives.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

constexpr std::uint32_t glowCyan = 0x62EFEE;
constexpr std::uint32_t blanket = 0x889EEE;

// Progress 0..1 of a room treatment, or -1 while that room is not treating.
float roomTreatmentProgress(const HospitalProps& props, int treatment)
{
    const CareState& care = props.care;
    // A care with podChosen set never counts as a room treatment. Callers test the result with >=
    // 0, because a treatment that has just begun returns exactly 0.
    if (care.careStage != 5 || care.podChosen || care.treatment != treatment) {
        return -1.0f;
    }
    // Treatments 0, 1 and 2 read durations 3, 4 and 5. The clamp holds the result at 1 once
    // stageTime passes the duration.
    const float duration = props.settings->durations[static_cast<std::size_t>(3 + treatment)];
    return std::clamp(care.stageTime / duration, 0.0f, 1.0f);
}

// Draws rising rings in three tanks centred at z 16.28, 19.0 and 21.72. Nothing is kept between
// frames: each ring's place follows from its index, its tank and props.time.
void addTonicTanks(const HospitalProps& props)
{
    for (int i = 0; i < 3; ++i) {
        const Vec3 T{-26.7f, 2.574f, 19.0f + 2.72f * static_cast<float>(i - 1)};
        if (!inViewCone(props, T, 1.7f, 38.0f)) {
            continue;
        }
        for (int j = 0; j < 14; ++j) {
            const float fj = static_cast<float>(j);
            // u is the share of the climb done and repeats about every 2.04 seconds; the j and i
            // terms keep the rings out of step. h then runs from -0.665 to 0.665 about the tank's
            // centre.
            const float u = fractionalPart(0.577f * fj + 0.49f * props.time + 0.21f * static_cast<float>(i));
            const float h = 1.33f * (u - 0.5f);
            const float s = 0.58f * std::sin(31.88f * fj + 31.4f * u);
            // Solves x so that the ring lies on the +x side of a sphere of radius about 0.90. h *
            // h + s * s stays below about 0.779, so max only matters if those factors are changed.
            const float r = std::sqrt(std::max(0.0f, 0.812f - h * h - s * s));
            addArc(*props.list, {T.x + r, T.y + h, T.z + s}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f},
                   0.019f + 0.039f * u, 0.009f, 10, 0xFFF2D6, material::glow, fullTurn, 0.0f);
        }
    }
}

void addServedDrink(const HospitalProps& props, float p)
{
    const float e = smoothstep01(p);
    if (e <= 0.64f) {
        return;
    }
    VertexList& list = *props.list;
    // Subtracting the threshold makes the slide start from rest at its first visible frame: k = 0
    // puts G at x -23.95, and e = 1 gives k = 0.36 and x about -22.49.
    const float k = e - 0.64f;
    const Vec3 G{-23.95f + 4.05f * k, 1.384f, 18.914f - 0.37f * k};
    addTube(list, G - Vec3{0.0f, 0.14f, 0.0f}, pointAbove(G, 0.082f), 0.069f, 0.103f, 18, 0xA5DF53,
            material::stripedFloor, 0.0f, true);
    for (int i = 0; i < 12; ++i) {
        const float fi = static_cast<float>(i);
        // Offsets of a twelfth spread the blobs evenly over the cycle. Each keeps its own angle
        // while rise goes from 0.08 to 0.39 and spread from 0.032 to 0.094, so it climbs a
        // straight line leaning outwards.
        const float w = fractionalPart(1.3f * props.time + fi / 12.0f);
        const float rise = 0.31f * w + 0.08f;
        const float spread = 0.062f * w + 0.032f;
        addBlob(list, G + Vec3{spread * std::sin(2.38f * fi), rise, spread * std::cos(2.38f * fi)},
                {0.014f, 0.017f, 0.014f}, 0xAFF962, material::glow, 8, 5, 0.0f);
    }
}

void addSleepingPatient(const HospitalProps& props, float x, float z, float sigma)
{
    VertexList& list = *props.list;
    const Vec3 H{x + 1.143f * sigma, 1.176f + 0.015f * std::cos(2.0f * props.time), z};
    // Without model 16 the head is left out, but the blanket is still drawn.
    if (const VertexList* head = hospitalModel(16)) {
        const float y = -sigma * pi / 2.0f;
        const float tau = -1.04f;
        const float cy = std::cos(y);
        const float sy = std::sin(y);
        const float ct = std::cos(tau);
        const float st = std::sin(tau);
        // Three perpendicular unit axes: a turn by y about the vertical, then a tilt by tau about
        // the turned first axis, which stays level.
        const Basis frame{{{cy, 0.0f, -sy}, {-st * sy, ct, -st * cy}, {ct * sy, st, ct * cy}}};
        appendTransformed(list, *head, H, frame, 1.0f);
    }
    // The blobs are placed from H, so they rise and fall with the head. Their spacing of 0.245 is
    // less than their width, which merges them into one shape.
    for (int j = 0; j < 7; ++j) {
        addBlob(list, H - Vec3{sigma * (0.245f * static_cast<float>(j) + 0.39f), 0.159f, 0.0f},
                {0.236f, 0.189f, 0.596f}, blanket, 1, 8, 5, 0.0f);
    }
}

// v is -1 or 1 and mirrors the arm about x = 22, while s from 0 to 1 swings its end W inwards,
// from 1.26 to 0.543 away from that plane.
void addRobotArm(VertexList& list, float v, float s, bool surgery, Vec3 C, float t)
{
    const Vec3 P0{22.0f + 2.38f * v, 1.49f, 20.79f};
    const Vec3 E{22.0f + 2.05f * v, 2.953f + 0.256f * s, 20.46f};
    // Adding C.y makes the end of the arm follow the bobbing core; v inside the sine gives the two
    // arms different drifts.
    const Vec3 W{22.0f + (1.26f - 0.717f * s) * v, 0.455f + 0.15f * std::sin(v + t) + C.y, 20.0f - 0.282f * s};
    const Vec3 D = E - P0;
    const Vec3 n = normalise(D);
    // D keeps its full length, so f is a fraction of the way from P0 to E. The unit vector n is
    // for the collars, whose thickness of 0.054 must not depend on that length.
    auto along = [&](float f) { return P0 + D * f; };
    constexpr std::uint32_t gold = 0xF0AC42;

    addTube(list, P0, E, 0.165f, 0.122f, 14, gold, 7, 0.0f, true);
    addTube(list, along(0.079f), along(0.59f), 0.186f, 0.167f, 14, 0x107777, material::stripedFloor, 0.0f, true);
    for (const float f : {0.155f, 0.535f}) {
        addTube(list, along(f), along(f) + n * 0.054f, 0.19f, 0.19f, 14, gold, 7, 0.0f, true);
    }
    addTube(list, along(0.59f), along(0.626f), 0.172f, 0.171f, 14, glowCyan, 3, 0.0f, true);
    const Vec3 tendonTop = E - Vec3{0.0f, 0.133f, 0.0f};
    addTube(list, tendonTop, W - Vec3{0.0f, 0.115f, 0.0f}, 0.034f, 0.034f, 8, 0x104249, material::metal, 0.0f, true);
    addTube(list, tendonTop, E + (W - E) * 0.44f - Vec3{0.0f, 0.125f, 0.0f}, 0.067f, 0.067f, 9, gold, 7, 0.0f, true);
    addTube(list, E, W, 0.123f, 0.086f, 14, 0xFFF2D6, material::stripedFloor, 0.0f, true);
    for (const Vec3 joint : {P0, E, W}) {
        addBlob(list, joint, {0.213f, 0.213f, 0.213f}, 0xEE704C, material::stripedFloor, 14, 9, 0.0f);
        addTube(list, joint - Vec3{0.0f, 0.0f, 0.147f}, joint - Vec3{0.0f, 0.0f, 0.23f}, 0.126f, 0.114f, 12, gold, 7,
                0.0f, true);
    }
    // u picks the finger on either side in z. The factor -v bends both towards x = 22, whichever
    // side the arm stands on.
    for (const float u : {-1.0f, 1.0f}) {
        const Vec3 K = W + Vec3{-0.243f * v, -0.162f, 0.19f * u};
        addTube(list, W, K, 0.053f, 0.044f, 9, gold, 7, 0.0f, true);
        addTube(list, K, K - Vec3{0.105f * v, 0.067f, 0.114f * u}, 0.049f, 0.03f, 9, glowCyan, 3, 0.0f, true);
    }
    // With s swinging as a sine, the beam is lit for just over half of each swing. It ends at C,
    // so it stays on the core as that bobs.
    if (surgery && s > 0.45f) {
        addBar(list, W - Vec3{0.316f * v, 0.206f, 0.0f}, {22.0f, C.y, 20.0f}, 0.016f, glowCyan, 4, 0.0f);
    }
}

} // namespace

void buildWestWingProps(const HospitalProps& props)
{
    addHospitalFigure(props, 3, {-24.576f, 0.0f, 19.126f}, -pi / 2.0f, false, 0.0f, 0.0f);
    placeHospitalProp(props, propLeafyPalm, {-14.48f, 0.0f, 23.51f}, 0.0f, 1.0f);
    addTonicTanks(props);
    // Any other treatment or stage gives -1, which leaves the room without a drink.
    const float p = roomTreatmentProgress(props, 0);
    if (p >= 0.0f) {
        addServedDrink(props, p);
    }
}

// From stage 4 of treatment 1 the figure and cart stand at the chosen bed and its lamp is lit. The
// figure's step and the blanket wait for the treatment itself in stage 5.
void buildSeabreezeWard(const HospitalProps& props)
{
    VertexList& list = *props.list;
    const CareState& care = props.care;
    const bool inUse = care.treatment == 1 && care.careStage >= 4;
    // Beds 0 to 2 stand at x -6.8 and beds 3 to 5 at 6.8, each row at z 15, 20 and 25; bed 5 is
    // therefore at (6.8, 25).
    auto bedX = [](int b) { return b < 3 ? -6.8f : 6.8f; };
    auto bedZ = [](int b) { return 15.0f + 5.0f * static_cast<float>(b % 3); };
    // These defaults are the place and side of bed 4, so the figure and cart attend its sleeping
    // patient while no bed is in use.
    float x = 6.8f;
    float z = 20.0f;
    float sigma = 1.0f;
    if (inUse) {
        x = bedX(care.wardBed);
        z = bedZ(care.wardBed);
        sigma = care.wardBed < 3 ? -1.0f : 1.0f;
    }
    const bool treating = roomTreatmentProgress(props, 1) >= 0.0f;
    // Half a sine wave: 0 at the start, 1 at half the duration, 0 at the end, so the figure steps
    // out and returns. Index 4 must remain the slot roomTreatmentProgress uses for treatment 1.
    const float a = treating ? std::sin(pi * care.stageTime / props.settings->durations[4]) : 0.0f;

    addHospitalFigure(props, 4, {x + sigma * (0.289f + 0.266f * a), 0.0f, z - (1.599f - 0.111f * a)},
                      pi + 0.31f * sigma, false, 0.0f, 0.0f);
    placeHospitalProp(props, propCart, {x + 0.83f * sigma, 0.0f, z + 1.68f}, 0.0f, 1.0f);

    if (treating) {
        for (int i = 0; i < 6; ++i) {
            addBlob(list,
                    {x + sigma * (0.184f * static_cast<float>(i) - 0.689f),
                     1.035f + 0.032f * std::cos(2.77f * props.time), z},
                    {0.171f, 0.181f, 0.69f}, blanket, 1, 12, 8, 0.0f);
        }
    }

    for (int b = 0; b < 6; ++b) {
        const float bx = bedX(b);
        const float bz = bedZ(b);
        const float side = b < 3 ? -1.0f : 1.0f;
        if (!inViewCone(props, {bx, 0.0f, bz}, 3.0f, 38.0f)) {
            continue;
        }
        // Tested before the sleepers, so a patient in bed 0 or 4 gives way when that bed is the
        // one in use.
        if (inUse && b == care.wardBed) {
            addBlob(list, {bx + 2.62f * side, 2.027f, bz + 1.28f}, {0.186f, 0.183f, 0.186f}, 0x89FFAF,
                    material::brightGlow, 12, 7, 0.0f);
        } else if (b == 0 || b == 4) {
            addSleepingPatient(props, bx, bz, side);
        }
    }
}

void buildEastWingProps(const HospitalProps& props)
{
    addHospitalFigure(props, 5, {22.82f, 0.0f, 21.13f}, 0.34f, false, 0.0f, 0.0f);
    if (!inViewCone(props, {22.0f, 2.0f, 20.0f}, 5.0f, 38.0f)) {
        return;
    }
    VertexList& list = *props.list;
    const float t = props.time;
    const float p = roomTreatmentProgress(props, 2);
    const bool surgery = p >= 0.0f;

    // The cubes and both arms share this centre, so they bob together by 0.06.
    const Vec3 C{22.0f, 1.875f + 0.06f * std::sin(3.0f * t), 20.0f};
    const float rho = 0.83f * t;
    const float delta = 0.327f + 0.16f * std::cos(2.0f * t);
    // A1, A2 and A3 are perpendicular unit axes, a spin by rho with a swaying tilt delta, so the
    // cubes turn as one rigid block.
    const Vec3 A1{std::cos(rho), 0.0f, -std::sin(rho)};
    const Vec3 A2{-std::sin(delta) * std::sin(rho), std::cos(delta), -std::sin(delta) * std::cos(rho)};
    const Vec3 A3{std::cos(delta) * std::sin(rho), std::sin(delta), std::cos(delta) * std::cos(rho)};
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i choose a corner: i = 5 gives +, -, +.
        const float sx = (i & 1) != 0 ? 1.0f : -1.0f;
        const float sy = (i & 2) != 0 ? 1.0f : -1.0f;
        const float sz = (i & 4) != 0 ? 1.0f : -1.0f;
        // B is how far a cube stands out: 0.25 when idle, and from 1 down to 0 in surgery. Cube i
        // starts closing at p = 0.19 i / 2.46, so cube 0 is home at about 0.41 and cube 7 at about
        // 0.95, before the treatment ends.
        const float B =
            surgery ? 1.0f - smoothstep01(std::clamp(2.46f * p - 0.19f * static_cast<float>(i), 0.0f, 1.0f)) : 0.25f;
        const bool closed = B < 0.1f;
        addBox(list, C + (A1 * sx + A2 * sy + A3 * sz) * (0.077f + 0.124f * B), A1 * 0.072f, A2 * 0.072f, A3 * 0.072f,
               closed ? 0xFFC51A : 0xF0AC42, closed ? 3 : 7);
    }

    for (const float v : {-1.0f, 1.0f}) {
        // The phases differ by 3 radians, nearly half a cycle, so one arm reaches in while the
        // other draws back.
        const float s = surgery ? 0.5f + 0.5f * std::sin(4.16f * t + 1.5f * v) : 0.0f;
        addRobotArm(list, v, s, surgery, C, t);
    }
}

} // namespace talq
