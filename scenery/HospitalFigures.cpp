// The staff and patients of Zirivivide Vuverada: head and body models of each kind with
// procedural eyes, brows, legs, reaching arms, hands and held objects.

#include "scenery/HospitalInternal.h"
#include "scenery/SceneryInternal.h"

#include "geometry/Primitives.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

// The fixed look of one kind. scale multiplies the lengths measured through FigurePose, while
// girth only widens the shoulders and the resting hands.
struct FigureKind {
    float scale = 1.0f;
    float girth = 1.0f;
    std::uint32_t coat = 0;
    std::uint32_t skin = 0;
    std::uint32_t brow = 0;
};

// The kind number is the index here and also picks the models, hand poses and held objects, so
// entries cannot be reordered on their own.
constexpr std::array<FigureKind, 10> figureKinds = {{
    {1.099f, 1.09f, 0xE79D1A, 0xFAB482, 0xBA4316},
    {1.08f, 0.89f, 0xFFFDF4, 0xAD5E38, 0xF6F2DF},
    {1.015f, 0.94f, 0xFFFAF1, 0xF4B884, 0x251929},
    {1.054f, 0.93f, 0x339968, 0xD88754, 0x893211},
    {1.06f, 1.15f, 0x768EDF, 0x8D432C, 0x2C1B25},
    {1.026f, 1.19f, 0xE45D4F, 0xD89662, 0xC8B9AC},
    {1.0f, 1.2f, 0xC64B32, 0xE89E66, 0x4C261E},
    {0.97f, 1.1f, 0xBA83BC, 0xF9BE94, 0x853885},
    {0.98f, 1.02f, 0x5C8A95, 0xC6885A, 0x462F37},
    {0.98f, 1.0f, 0x369E8E, 0xBA7049, 0x382431},
}};

constexpr std::uint32_t eyeWhite = 0xFFFBF0;

std::uint32_t legColour(int kind)
{
    if (kind == 0) {
        return 0x215658;
    }
    if (kind >= 3 && kind <= 5) {
        return scaledColour(figureKinds[static_cast<std::size_t>(kind)].coat, 0.73f);
    }
    return 0x294058;
}

// Rotation about the local x axis; a positive angle tips the local -z (the face) downwards.
Basis pitchBasis(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // The rows hold the images of the local x, y and z axes, the same layout that inHead and the
    // frames built from R, Y and B use.
    return {{{1.0f, 0.0f, 0.0f}, {0.0f, c, -s}, {0.0f, s, c}}};
}

// Rotation about the local z axis.
Basis rollBasis(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {{{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}}};
}

// A blob built at the origin and moved into a frame.
void addFramedBlob(VertexList& list, Vec3 origin, const Basis& frame, float scale, Vec3 local, Vec3 radii,
                   std::uint32_t colour, std::int32_t material, int segments, int rings)
{
    // Taken before the blob is added, so only the new vertices are moved and the earlier ones in
    // the shared list stay put.
    const std::size_t first = list.size();
    addBlob(list, local, radii, colour, material, segments, rings, 0.0f);
    transformVertices(list, first, origin, frame, scale);
}

void appendModel(VertexList& list, int index, Vec3 origin, const Basis& frame, float scale)
{
    // A model that is not available is skipped, and the procedural parts of the figure are still
    // drawn.
    if (const VertexList* model = hospitalModel(index)) {
        appendTransformed(list, *model, origin, frame, scale);
    }
}

// The frame of one figure for one frame: its axes, scale, signals and base points.
struct FigurePose {
    int kind = 0;
    FigureKind look;
    float S = 1.0f;
    // R points to the figure's right and B to its back, so the face looks along -B.
    Vec3 R, Y{0.0f, 1.0f, 0.0f}, B;
    Vec3 ground; // the point on the floor (moved back when seated)
    // The ground point with the bob added and the seated sink taken off.
    Vec3 base;
    Vec3 head;
    Basis headFrame;
    bool seated = false;
    bool near = false;
    bool treating = false;
    // Strength of the gait; 0 removes both the stride and the foot lift.
    float amplitude = 0.0f;
    float phase = 0.0f;
    float c = 0.0f;
    // Gesture strength: rises from 0 to 1 at mid-stage and falls back to 0. It stays 0 for a
    // figure that is neither called nor treating.
    float G = 0.0f;
    float q = 0.0f;
    float sway = 0.0f;
    float idle = 0.0f;
    float eyeOpen = 1.0f;
    float headYaw = 0.0f;

    // body follows the bob and the sink while onGround does not, which keeps the feet planted as
    // the torso moves. Both take unscaled lengths and apply S themselves.
    Vec3 body(float x, float y, float z) const { return base + (R * x + Y * y + B * z) * S; }
    Vec3 onGround(float x, float y, float z) const { return ground + (R * x + Y * y + B * z) * S; }
    Vec3 inHead(Vec3 p) const
    {
        return head + (headFrame.rows[0] * p.x + headFrame.rows[1] * p.y + headFrame.rows[2] * p.z) * S;
    }
};

// Builds one side of the face, with N = -1 for the left and 1 for the right. The points are given
// in head space and pass through headFrame, so eyes and brows turn and nod with the head model.
void addEyeAndBrow(const HospitalProps& props, const FigurePose& f, float N)
{
    VertexList& list = *props.list;
    const int segments = f.near ? 12 : 7;
    const int rings = f.near ? 8 : 4;
    const Vec3 eyeLocal{0.096f * N, 0.022f, -0.201f};
    // A nearly shut eye becomes a thin dark line, because a blob squeezed by v would have almost
    // no height left.
    if (f.eyeOpen < 0.13f) {
        const Vec3 eye = f.inHead(eyeLocal);
        const Vec3 across = f.headFrame.rows[0] * (0.045f * f.S);
        addTube(list, eye - across, eye + across, 0.008f, 0.008f, 6, 0x27202B, material::plain, 0.0f, true);
    } else {
        const float v = f.eyeOpen;
        // The iris slides by at most 0.009 toward the side the head turns to, so the eyes lead the
        // turn slightly.
        const float p = 0.092f * N - 0.009f * std::sin(f.headYaw);
        addFramedBlob(list, f.head, f.headFrame, f.S, eyeLocal, {0.054f, 0.067f * v, 0.036f}, eyeWhite, 19, segments,
                      rings);
        // Each layer must reach further toward -z than the one behind it or it would be hidden:
        // the white ends at -0.237, the iris at -0.251, the pupil at -0.256 and the glint at
        // -0.262.
        addFramedBlob(list, f.head, f.headFrame, f.S, {p, 0.026f, -0.238f}, {0.032f, 0.046f * v, 0.013f},
                      f.kind == 2 ? 0x23424A : 0x482820, material::vegetation, segments, rings);
        if (f.near) {
            addFramedBlob(list, f.head, f.headFrame, f.S, {p, 0.026f, -0.248f}, {0.022f, 0.034f * v, 0.008f}, 0x1A101C,
                          material::vegetation, segments, rings);
            addFramedBlob(list, f.head, f.headFrame, f.S, {p - 0.009f, 0.026f + 0.016f * v, -0.257f},
                          {0.008f, 0.009f * v, 0.005f}, eyeWhite, 4, segments, rings);
        }
    }

    // The 0.78 * N offset keeps the two brows about a quarter of a cycle apart, so they do not
    // move in step.
    const float h = (f.kind > 1 ? 0.109f : 0.126f) + 0.013f * std::cos(0.78f * N + f.c) + 0.012f * f.idle;
    const float w = f.kind == 1 ? 0.024f : 0.011f;
    const Vec3 a = f.inHead({0.054f * N, h, -0.212f});
    const Vec3 b = f.inHead({0.105f * N, h + 0.014f, -0.192f});
    const Vec3 c = f.inHead({0.155f * N, h - 0.011f, -0.161f});
    addTube(list, a, b, 0.8f * w, w, 7, f.look.brow, 15, 0.0f, true);
    addTube(list, b, c, w, 0.006f, 7, f.look.brow, 15, 0.0f, true);
}

// The hip hangs from the moving body and the foot from the ground, so the bob bends the leg and
// does not lift the foot. The joints are placed directly, with no fixed bone length to keep.
void addLeg(const HospitalProps& props, const FigurePose& f, float N)
{
    VertexList& list = *props.list;
    const std::uint32_t colour = legColour(f.kind);
    const float s = N * f.amplitude * std::sin(f.phase);
    // Only the positive half of the cosine lifts the foot. As the phase grows, that is when this
    // leg moves toward -z, so the foot is raised going forward and down coming back.
    const float u = std::max(0.0f, N * f.amplitude * std::cos(f.phase));
    const Vec3 hip = f.body(0.117f * N, 0.862f, 0.0f);
    const Vec3 knee =
        f.seated ? f.body(0.132f * N, 0.735f, -0.414f) : f.body(0.132f * N, 0.491f + 0.069f * u, -0.073f - 0.172f * s);
    const Vec3 foot = f.seated ? f.onGround(0.126f * N, 0.094f + 0.121f * u, -0.426f)
                               : f.onGround(0.126f * N, 0.094f + 0.121f * u, -0.073f - 0.313f * s);
    addTube(list, hip, knee, 0.112f, 0.099f, 10, colour, 1, 0.0f, true);
    addBlob(list, knee, {0.103f, 0.107f, 0.101f}, colour, 1, 8, 5, 0.0f);
    addTube(list, knee, foot + f.B * (0.085f * f.S), 0.099f, 0.076f, 10, colour, 1, 0.0f, true);

    const Basis bodyFrame{{f.R, f.Y, f.B}};
    // With u at 0 the sole just touches the floor at any scale: 0.094 - 0.044 - 0.05 = 0.
    addFramedBlob(list, foot, bodyFrame, f.S, {0.0f, -0.044f, 0.0f}, {0.11f, 0.05f, 0.19f}, 0x58403B,
                  material::floorGrid, 8, 5);
    addFramedBlob(list, foot, bodyFrame, f.S, {}, {0.105f, 0.083f, 0.181f}, f.kind <= 2 ? 0xBB6C32 : 0xFFFBF0,
                  material::stripedFloor, 10, 7);
}

// The hand target of side N in the body frame.
Vec3 handTarget(const HospitalProps& props, const FigurePose& f, float N)
{
    const float c = f.c;
    const float G = f.G;
    const float I = f.idle;
    const bool right = N > 0.0f;
    // The resting pose, kept by any hand the switch leaves alone. Its swing has the opposite sign
    // to the foot on the same side, so an arm goes back as its leg goes forward.
    Vec3 t{N * (0.277f * f.look.girth + 0.033f), 0.867f + 0.025f * std::sin(N + c),
           0.264f * N * f.amplitude * std::sin(f.phase) - 0.117f};
    switch (f.kind) {
    case 0:
        if (right) {
            t = {0.277f, 1.267f + 0.034f * std::sin(4.0f * c), -0.411f};
        } else {
            float wave = 0.0f;
            if (props.care.careStage == 1) {
                // The wave fades in over the first 0.33 seconds of stage 1 and fades out over its
                // last quarter, where 4 * (1 - q) drops below 1.
                wave = smoothstep01(std::min(1.0f, 4.0f * (1.0f - f.q))) *
                       smoothstep01(std::clamp(props.care.stageTime / 0.33f, 0.0f, 1.0f));
            }
            // Joins the wave and the idle pulse without passing 1: with both at 0.5, a is 0.75.
            const float a = wave * (1.0f - I) + I;
            t = {N * (0.327f + 0.097f * a + 0.07f * a * std::sin(8.0f * props.time)), 1.234f + 0.522f * a, -0.344f};
        }
        break;
    case 1:
        if (!right) {
            t = {0.105f * G - 0.361f, 1.282f + 0.124f * G + 0.073f * std::sin(c), -0.384f - 0.133f * G};
        }
        break;
    case 2:
        t = right ? Vec3{0.24f, 1.193f + 0.113f * G, -0.361f}
                  : Vec3{0.153f * G - 0.155f, 1.13f + 0.175f * G + 0.06f * std::sin(4.0f * c), -0.433f};
        break;
    case 3:
        if (!right) {
            t = {0.033f * G - 0.236f, 1.164f + 0.094f * G + 0.043f * std::sin(c), -0.328f - 0.21f * G};
        }
        break;
    case 4: t = {0.237f * N, 1.077f + 0.08f * std::cos(c) - 0.187f * G, -0.366f - 0.139f * G}; break;
    case 5:
        t = {N * (0.221f + 0.04f * std::sin(2.0f * c)), 1.166f + 0.081f * std::cos(2.0f * c + N), -0.432f - 0.048f * G};
        break;
    default: break;
    }
    if (f.seated) {
        t = {0.178f * N, 1.02f + 0.037f * std::cos(c), -0.393f};
    }
    // Has to come after the seated pose, which replaces whatever the switch chose. This way a
    // seated kind 9 still lifts its coffee when the idle pulse rises.
    if (f.kind == 9 && right) {
        t = {0.239f - 0.213f * I, 1.116f + 0.347f * I, -0.333f};
    }
    return f.body(t.x, t.y, t.z);
}

// Objects are placed from the hand and palm that addArm worked out, so they follow the arm even
// when its reach was cut short. The models get a scale of their own and not S, so a taller figure
// holds an object of the same size.
void addHeldObject(const HospitalProps& props, const FigurePose& f, float N, Vec3 hand, Vec3 palm)
{
    VertexList& list = *props.list;
    const bool right = N > 0.0f;
    const float t = props.time;
    switch (f.kind) {
    case 1:
        if (!right) {
            // The fast shake is multiplied by G, so it swells and dies away with the gesture.
            const float alpha = 0.16f + 0.098f * std::sin(f.c) + 0.085f * f.G * std::sin(43.0f * t);
            const Vec3 u = f.R * std::cos(alpha) + f.Y * std::sin(alpha);
            const Vec3 v = f.R * -std::sin(alpha) + f.Y * std::cos(alpha);
            appendModel(list, hospitalPropBase + propEchoFork, palm, Basis{{u, v, f.B}}, 1.0f);
            // Repeats the called test for kind 1, because the pose keeps only the resulting G and
            // not the flag.
            const bool called = props.care.careStage == 3 && props.care.calledRoom == 0;
            if (called) {
                for (int i = 0; i < 3; ++i) {
                    // The arcs run a third of a cycle apart, each growing from 0.13 to 0.325
                    // before it starts small again.
                    const float radius = 0.13f + 0.195f * fractionalPart(1.7f * t + 0.333f * static_cast<float>(i));
                    addArc(list, palm + v * 0.413f, u, v, radius, 0.007f, 24, 0xFFC51A, material::glow, 1.36f, -0.62f);
                }
            }
        }
        break;
    case 2:
        if (right) {
            const float a = 0.118f + 0.099f * std::cos(f.c);
            const Basis tipped{{f.R, f.Y * std::cos(a) - f.B * std::sin(a), f.Y * std::sin(a) + f.B * std::cos(a)}};
            appendModel(list, hospitalPropBase + propScanTablet,
                        palm - f.R * 0.134f + Vec3{0.0f, 0.053f, 0.0f} - f.B * 0.064f, tipped, 1.0f);
        }
        break;
    case 3:
        // The left hand is emptied once the eased progress of this figure's treatment passes 0.64.
        // At other times it keeps its load.
        if (!right && !(f.treating && smoothstep01(f.q) > 0.64f)) {
            const Vec3 g = palm - f.B * 0.069f;
            const Vec3 bottom = g - Vec3{0.0f, 0.052f, 0.0f};
            addTube(list, bottom, pointAbove(bottom, 0.235f), 0.067f, 0.092f, 18, 0x9AD842, material::stripedFloor,
                    0.0f, true);
            const Vec3 rim = pointAbove(g, 0.159f);
            addTube(list, rim, pointAbove(rim, 0.024f), 0.095f, 0.093f, 18, 0xFFFBF0, material::stripedFloor, 0.0f,
                    true);
            addTube(list, pointAbove(g, 0.17f), g + f.R * 0.058f + Vec3{0.0f, 0.364f, 0.0f}, 0.011f, 0.011f, 8,
                    0xEE704C, material::stripedFloor, 0.0f, true);
            addCareGlyph(list, 5, g - f.B * 0.089f + Vec3{0.0f, 0.068f, 0.0f}, 0.061f, 0xFFFBF0, f.R, f.Y);
        }
        break;
    case 4:
        if (!right) {
            // Tilts the pillow about R from 0.26 radians at rest to 1.017 at the height of the
            // gesture, its top leaning away from the body.
            const float a = 0.26f + 0.757f * f.G;
            const Basis tipped{{f.R, f.Y * std::cos(a) - f.B * std::sin(a), f.Y * std::sin(a) + f.B * std::cos(a)}};
            appendModel(list, hospitalPropBase + propPillow,
                        palm + f.R * 0.222f - f.B * 0.037f + Vec3{0.0f, 0.137f, 0.0f}, tipped, 0.883f);
        }
        break;
    case 5:
        addTube(list, hand, f.body(0.23f * N, 0.88f, -0.394f), 0.029f, 0.032f, 10, 0xF0AC42, material::metal, 0.0f,
                true);
        addBlob(list, pointAbove(palm, 0.066f), {0.051f, 0.049f, 0.055f}, 0x107777, material::stripedFloor, 8, 5, 0.0f);
        break;
    case 9:
        if (right) {
            appendModel(list, hospitalPropBase + propCoffee, palm - f.R * 0.057f, Basis{{f.R, f.Y, f.B}}, 1.0f);
        }
        break;
    default: break;
    }
}

// Solves the arm as two equal bones. The hand goes toward the point from handTarget, the elbow is
// set off to one side of the line from shoulder to hand, and the sleeve, fingers and held object
// are built on those points.
void addArm(const HospitalProps& props, const FigurePose& f, float N)
{
    VertexList& list = *props.list;
    const float S = f.S;
    const std::uint32_t coat = f.look.coat;
    const std::uint32_t skin = f.kind == 5 ? 0xB2FFFF : f.look.skin;

    const Vec3 shoulder = f.base + (f.R * (0.229f * f.look.girth * N + 0.48f * f.sway) + f.Y * 1.321f) * S;
    const Vec3 target = handTarget(props, f, N);
    const Vec3 toTarget = target - shoulder;
    const float distance = vectorLength(toTarget);
    // Reach stops at 0.581 * S, just under two bones of 0.295 * S, so a target too far away is
    // pointed at and not touched.
    const Vec3 hand = shoulder + normalise(toTarget) * std::min(0.581f * S, distance);

    const Vec3 along = normalise(hand - shoulder);
    Vec3 bend = f.Y * -0.133f + f.R * (0.197f * N) + f.B * 0.15f;
    // Taking out the part along the arm leaves a direction at right angles to it, so push moves
    // the elbow sideways and keeps it equally far from both ends.
    bend = normalise(bend - along * dot(bend, along));
    const float half = vectorLength(hand - shoulder) / 2.0f;
    // Pythagoras gives the elbow's distance from the midpoint. At full reach with S = 1 the
    // difference is 0.0870 - 0.0844, about 0.0026, so the floor of 0.004 takes over and leaves a
    // bend of about 0.063. The floor also keeps the square root away from negative values.
    const float push = std::sqrt(std::max(0.004f, (0.295f * S) * (0.295f * S) - half * half));
    const Vec3 elbow = (shoulder + hand) * 0.5f + bend * push;

    const float lambda = f.kind == 1 || f.kind == 2 ? 0.73f : 0.226f;
    const Vec3 sleeveEnd = elbow + (hand - elbow) * lambda;
    const Vec3 palm = hand - f.B * (0.042f * S);

    addBlob(list, shoulder, {0.108f, 0.111f, 0.102f}, coat, 1, 10, 6, 0.0f);
    addTube(list, shoulder, elbow, 0.105f, 0.082f, 10, coat, 1, 0.0f, true);
    addBlob(list, elbow, {0.085f, 0.088f, 0.085f}, coat, 1, 8, 5, 0.0f);
    addTube(list, elbow, sleeveEnd, 0.085f, 0.081f, 10, coat, 1, 0.0f, true);
    addTube(list, sleeveEnd, sleeveEnd + (hand - elbow) * 0.048f, 0.082f, 0.082f, 10, 0xFFFBF0, material::floorGrid,
            0.0f, true);
    addTube(list, sleeveEnd, hand, 0.072f, 0.046f, 10, skin, 5, 0.0f, true);
    addBlob(list, palm, {0.081f, 0.087f, 0.074f}, skin, 5, 10, 6, 0.0f);

    if (f.near) {
        // The waving hand of kind 0 holds its fingers upright, side by side along R. Other hands
        // stack them vertically and point them inward.
        const bool spread = f.kind == 0 && N < 0.0f;
        for (int i = 0; i < 4; ++i) {
            const float o = static_cast<float>(i) - 1.5f;
            Vec3 root;
            Vec3 tip;
            if (spread) {
                root = palm + f.R * (0.037f * o) + Vec3{0.0f, 0.054f, 0.0f};
                tip = pointAbove(root, 0.097f);
            } else {
                root = palm - f.B * 0.055f + Vec3{0.0f, 0.032f * o, 0.0f};
                tip = root - f.R * (0.058f * N);
            }
            addTube(list, root, tip, 0.019f, 0.015f, 7, skin, 5, 0.0f, true);
            addBlob(list, tip, {0.016f, 0.017f, 0.017f}, skin, 5, 6, 4, 0.0f);
        }
        addBlob(list, palm - f.R * (0.062f * N) + Vec3{0.0f, 0.043f, 0.0f}, {0.038f, 0.042f, 0.035f}, skin, 5, 8, 5,
                0.0f);
    }
    addHeldObject(props, f, N, hand, palm);
}

} // namespace

// The bars follow the two axes given, so a caller can lay the sign flat on a surface that turns.
// Each arm reaches 0.72 * size from the centre.
void addCareGlyph(VertexList& list, int glyph, Vec3 centre, float size, std::uint32_t colour, Vec3 axisU, Vec3 axisV)
{
    if (glyph != 5) {
        return; // the plus sign is the only glyph in use
    }
    const float width = 0.145f * size;
    addBar(list, centre - axisU * (0.72f * size), centre + axisU * (0.72f * size), width, colour, 3, 0.0f);
    addBar(list, centre - axisV * (0.72f * size), centre + axisV * (0.72f * size), width, colour, 3, 0.0f);
}

// Fills one FigurePose, then lets the helpers read it and append to the shared list, so a field
// must be set before the loop over both sides at the end.
void addHospitalFigure(const HospitalProps& props, int kind, Vec3 point, float yaw, bool seated, float gaitAmplitude,
                       float gaitPhase)
{
    // The range test has to stay ahead of the figureKinds lookup, which uses kind as its index.
    if (kind < 0 || kind > 9 || !inViewCone(props, pointAbove(point, 1.0f), 2.0f, 31.0f)) {
        return;
    }
    VertexList& list = *props.list;
    const CareState& care = props.care;
    const float t = props.time;
    const float k = static_cast<float>(kind);

    FigurePose f;
    f.kind = kind;
    f.look = figureKinds[static_cast<std::size_t>(kind)];
    f.S = f.look.scale;
    f.R = {std::cos(yaw), 0.0f, -std::sin(yaw)};
    f.B = {std::sin(yaw), 0.0f, std::cos(yaw)};
    f.seated = seated;
    f.amplitude = gaitAmplitude;
    f.phase = gaitPhase;

    // Signals.
    f.c = (0.027f * k + 1.9f) * t + 1.717f * k + 0.169f * point.x;
    // Room 0 calls kind 1 and room 1 calls kind 2. In the same way, treatment 0 belongs to kind 3.
    const bool called = care.careStage == 3 && kind == care.calledRoom + 1;
    f.treating = !care.podChosen && care.careStage == 5 && kind == care.treatment + 3;
    // The lower limit of 0.001 avoids a division by zero for a stage without a length.
    f.q = std::clamp(care.stageTime / std::max(careStageSeconds(care, *props.settings), 0.001f), 0.0f, 1.0f);
    f.G = called || f.treating ? std::sin(pi * f.q) : 0.0f;
    f.sway = 0.019f * std::sin(f.c) + 0.049f * gaitAmplitude * std::sin(gaitPhase);
    const float bob = 0.008f * std::sin(1.42f * f.c) + 0.046f * gaitAmplitude * std::fabs(std::sin(gaitPhase));
    // A pulse every 6.5 seconds that peaks at remainder 2 and fades within about 1.15 seconds on
    // either side. The 1.2 * k offset keeps the kinds out of step.
    f.idle = smoothstep01(std::clamp(1.0f - 0.87f * std::fabs(std::fmod(1.2f * k + t, 6.5f) - 2.0f), 0.0f, 1.0f));
    // A blink comes every 3.46 seconds, fully shut at remainder 0.21 and over within 0.116 seconds
    // either way. Kind 8 stays at 0, so its eyes never open.
    f.eyeOpen =
        kind == 8 ? 0.0f
                  : 1.0f - smoothstep01(std::clamp(
                               1.0f - std::fabs(std::fmod(0.79f * k + t + 7.0f, 3.46f) - 0.21f) / 0.116f, 0.0f, 1.0f));
    const float d = vectorLength(props.camera.eye - point);
    f.near = d < 8.0f;

    // Seated figures sit back and lower.
    f.ground = point;
    float sink = 0.0f;
    if (seated) {
        // At yaw pi, B is (0, 0, -1), so this takes a figure at z = 4 to z = 4.271. The distance
        // is not scaled with the figure.
        f.ground = point - f.B * 0.271f;
        sink = 0.211f;
    }
    f.base = {f.ground.x, f.ground.y + bob - sink, f.ground.z};

    // The shadow disc is placed from ground and not base, so it does not bob with the body.
    if (!seated) {
        addTube(list, pointAbove(f.ground, 0.012f), pointAbove(f.ground, 0.018f), 0.351f, 0.351f, 18, 0x836A50, 16,
                0.0f, true);
    }

    // Head and its look at the viewer.
    f.head =
        f.base + (f.R * f.sway + f.Y * (1.652f + 0.012f * std::sin(2.0f * f.c)) + f.B * (-0.023f - 0.052f * f.G)) * f.S;
    const Vec3 e = props.camera.eye - f.head;
    // The viewer's angle from straight ahead: 0 in front and positive toward -R, the side a
    // positive headYaw turns to.
    const float bearing = std::atan2(-dot(f.R, e), dot(f.B, -e));
    // The distance factor is full up to about 6.66 and fades to nothing at 9.6, so the head eases
    // toward an approaching viewer and does not snap round.
    float look =
        smoothstep01((1.63f - std::fabs(bearing)) * 2.14f) * smoothstep01(std::clamp((9.6f - d) * 0.34f, 0.0f, 1.0f));
    if (seated) {
        look = 0.0f;
    }
    // The idle sway fades out as the look fades in, and the turn stops at 0.67 radians however far
    // round the viewer stands.
    f.headYaw = 0.165f * std::sin(0.734f * f.c) * (1.0f - look) + look * std::clamp(bearing, -0.67f, 0.67f);
    // A viewer above the head makes e.y positive and the pitch smaller, which raises the face.
    float pitch = 0.042f * std::sin(1.73f * f.c) + 0.07f * (1.0f - look) -
                  look * std::clamp(e.y / std::max(d, 0.2f), -0.52f, 0.52f);
    if (kind == 5 || seated) {
        pitch += 0.213f + 0.11f * std::cos(1.4f * f.c);
    }
    if (kind == 2) {
        pitch += 0.26f * f.G;
    }
    if (kind == 4) {
        pitch += 0.16f * f.G;
    }
    const float roll = 0.055f * std::cos(f.c) + 0.025f * f.G;
    f.headFrame = composeBasis(yawBasis(yaw + f.headYaw), composeBasis(pitchBasis(pitch), rollBasis(roll)));

    // Models.
    appendModel(list, 2 * kind + 1, f.base + f.R * (0.55f * f.S * f.sway),
                composeBasis(yawBasis(yaw), rollBasis(-0.3f * f.sway)), f.S);
    // Models come in pairs, the head at 2 * kind and the body at 2 * kind + 1. The head uses the
    // same frame as the eyes, so they stay attached.
    appendModel(list, 2 * kind, f.head, f.headFrame, f.S);

    for (const float N : {-1.0f, 1.0f}) {
        addEyeAndBrow(props, f, N);
        addLeg(props, f, N);
        addArm(props, f, N);
    }

    if (kind == 6 || kind == 7) {
        // The centre goes through body() and so follows scale and bob, but the half sizes are
        // plain lengths and stay the same for both kinds.
        addBox(list, f.body(0.0f, 1.193f, -0.459f), f.R * 0.289f, f.Y * 0.205f, f.B * 0.026f,
               kind == 7 ? 0x889EEE : 0xFFFBF0, material::floorGrid);
    }
}

} // namespace talq
