/*
 * Appends the Orbit Pier's moving extras to a vertex list, computed afresh from the time, the
 * camera, the train's distance and the pier definition, with no state kept between frames. The two
 * public builders derive the view axes once and hand them down, for culling and for panels turned
 * to the viewer. Jets and sparks are described by small curve functions that give a point for a
 * fraction or an age, and addSegmentBox joins neighbouring points into strokes. Park layout
 * coordinates go through parkPoint, while the track lights and station rings use the definition's
 * own positions.
 */
#include "scenery/OrbitPierDressing.h"

#include "constructs/Tables.h"
#include "gameplay/OrbitPier.h"
#include "scenery/SceneryInternal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace talq {

namespace {

constexpr Vec3 axisX{1.0f, 0.0f, 0.0f};
constexpr Vec3 axisZ{0.0f, 0.0f, 1.0f};

// a mod 1 in [0, 1).
float wrapUnit(float a)
{
    float r = std::fmod(a, 1.0f);
    return r < 0.0f ? r + 1.0f : r;
}

float wrapPeriod(float a, float period)
{
    // fmod keeps the sign of a, so a negative remainder is moved up by one period: -1 with period
    // 7 gives 6. The period must be above zero.
    float r = std::fmod(a, period);
    return r < 0.0f ? r + period : r;
}

// Signed distance of the point along the view direction; a negative result lies behind the eye,
// which the culling tests rely on.
float ahead(const ViewAxes& axes, const Camera& camera, Vec3 point) { return dot(point - camera.eye, axes.forward); }

void addFlatRing(VertexList& list, Vec3 centre, float radius, float width, int segments, std::uint32_t colour,
                 std::int32_t material, float sweep, float start)
{
    addArc(list, centre, axisX, axisZ, radius, width, segments, colour, material, sweep, start);
}

Vec3 horizontalUnit(Vec3 v) { return normalise(Vec3{v.x, 0.0f, v.z}); }

void addFountain(VertexList& list, const ViewAxes& axes, float t)
{
    const Vec3 centre = parkPoint(8.0f, 0.22f, 22.0f);
    for (int i = 0; i < 12; ++i) {
        const float a = fullTurn * static_cast<float>(i) / 12.0f;
        const Vec3 d = parkPoint(std::cos(a), 0.0f, std::sin(a));
        const Vec3 s = parkPoint(std::sin(a), 0.0f, -std::cos(a));
        // d points outward from the fountain's centre and s runs along the rim, so each jet leaves
        // a circle of radius 3.97 and drifts slightly sideways.
        const Vec3 base = centre + 3.97f * d;
        const float s1 = std::sin(0.8f * t - a);
        const float s2 = std::sin(1.5f * t + a);
        const float height = 0.8f + 0.62f * s1 * s1 + 0.42f * s2 * s2;
        const float reach = 1.36f + 0.34f * height;
        auto curve = [&](float g) {
            // g runs from 0 at the nozzle to 1 at the landing point. The term 4 g (1 - g) is 1 at
            // g = 0.5, so the arc rises by about height, and the last term makes it land 0.62
            // below the nozzle.
            return base + g * reach * d + 0.26f * g * s + Vec3{0.0f, 4.0f * height * g * (1.0f - g) - 0.62f * g, 0.0f};
        };
        for (int j = 1; j <= 10; ++j) {
            addSegmentBox(list, curve(static_cast<float>(j - 1) / 10.0f), curve(static_cast<float>(j) / 10.0f),
                          0.024f - 0.0012f * static_cast<float>(j), j <= 7 ? 0x38bfcfu : 0xa1f8ffu, material::glow);
        }
        // The time a free fall needs to climb to height and come down again, 2 sqrt(2 h / 9.81); a
        // jet 1 m high gives about 0.9 s. Drops therefore move faster along low jets.
        const float period = std::sqrt(8.0f * height / 9.81f);
        for (int k = 0; k < 4; ++k) {
            // The four drops are a quarter of a flight apart, and the shift by i keeps
            // neighbouring jets out of step.
            const float g = wrapUnit(t / period + 0.25f * static_cast<float>(k) + 0.117f * static_cast<float>(i));
            addPanel(list, curve(g), axes.right, axes.up, 0.068f - 0.026f * g, 0xb3ffff, material::brightGlow);
        }
        // A ripple at the landing point: as g goes from 0 to 1 its radius grows from 0.13 to 0.61
        // and its colour dims to 0.18, then it starts again.
        const float g = wrapUnit(0.53f * static_cast<float>(i) + 1.44f * t);
        addFlatRing(list, curve(1.0f) + Vec3{0.0f, 0.025f, 0.0f}, 0.13f + 0.48f * g, 0.036f, 20,
                    scaledColour(0x52deeb, 1.0f - 0.82f * g), 3, fullTurn, 0.0f);
    }
}

void addSkyClock(VertexList& list, float t)
{
    for (int w = 0; w < 2; ++w) {
        // Hand 0 turns once in 720 s and hand 1 once in 60 s; both start from the same angle of
        // 0.43 radians.
        const float a = (w == 0 ? fullTurn * t / 720.0f : fullTurn * t / 60.0f) + 0.43f;
        const Vec3 d = parkPoint(std::cos(a), 0.0f, std::sin(a));
        const Vec3 s = parkPoint(std::sin(a), 0.0f, -std::cos(a));
        const float length = w == 0 ? 13.18f : 20.94f;
        const Vec3 hub{0.0f, 97.7f + 0.43f * static_cast<float>(w), 0.0f};
        const Vec3 tip = hub + length * d;
        const std::uint32_t colour = w == 0 ? 0x79deeb : 0xffbc56;
        // Two strokes on each side meet at a shoulder 72% of the way out, which gives the hand a
        // long kite outline around its central bar.
        for (float side : {-1.0f, 1.0f}) {
            const Vec3 shoulder = hub + 0.72f * length * d + 0.71f * side * s;
            addSegmentBox(list, hub, shoulder, 0.075f, 0xffbc60, material::metal);
            addSegmentBox(list, shoulder, tip, 0.09f, colour, 3);
        }
        addBar(list, hub - 4.63f * d, tip, 0.119f, colour, 4);
        addFlatRing(list, hub - 4.65f * d, 0.68f, 0.13f, 22, colour, 3, fullTurn, 0.0f);
        addPanel(list, tip, d, s, 1.15f, colour, 4);
    }
}

constexpr std::array<Vec3, 6> attendantSpots = {Vec3{-12.0f, 0.0f, -47.0f}, Vec3{12.0f, 0.0f, -47.0f},
                                                Vec3{-43.0f, 0.0f, 7.2f},   Vec3{-20.0f, 0.0f, 27.0f},
                                                Vec3{4.0f, 0.0f, 39.75f},   Vec3{39.2f, 0.0f, -3.4f}};

void addAttendant(VertexList& list, const Camera& camera, const ViewAxes& axes, float t, int e)
{
    const Vec3 spot =
        parkPoint(attendantSpots[static_cast<std::size_t>(e)].x, 0.0f, attendantSpots[static_cast<std::size_t>(e)].z);
    const float bob = std::sin(2.0f * t + static_cast<float>(e));
    const float y = 1.18f + 0.063f * bob;
    const float x = spot.x;
    const float z = spot.z;
    const Vec3 reference{x, y, z};
    const Vec3 toEye = camera.eye - reference;
    const float distance = vectorLength(toEye);
    // toEye points from the attendant to the eye, so a dot product above 1.3 means the attendant
    // is more than 1.3 m behind the viewer. Nearer than 0.95 m it would fill the view, and beyond
    // 32 m it is left out.
    if (distance > 32.0f || distance < 0.95f || dot(toEye, axes.forward) > 1.3f) {
        return;
    }
    const float flat = std::sqrt(toEye.x * toEye.x + toEye.z * toEye.z);
    // Within 8 m, measured on the ground, the attendant turns to the viewer; farther away it faces
    // the middle of the park.
    const Vec3 f = flat < 8.0f ? horizontalUnit(toEye) : horizontalUnit(Vec3{-x, 0.0f, -z});
    // f turned a quarter turn on the ground, used to set eyes and arms to either side; f = (0, 0,
    // 1) gives q = (1, 0, 0).
    const Vec3 q{f.z, 0.0f, -f.x};
    const std::uint32_t k = e % 2 == 1 ? 0x0d6875u : 0xb63922u;
    auto at = [&](float dy) { return Vec3{x, y + dy, z}; };

    addTube(list, at(-0.6f), at(-0.09f), 0.18f, 0.33f, 12, k, 7, 0.0f, true);
    addTube(list, at(-0.15f), at(-0.02f), 0.37f, 0.33f, 12, 0xffc56a, material::metal, 0.0f, true);
    addBlob(list, at(0.23f), {0.39f, 0.38f, 0.39f}, 0xf2bb59, material::metal, 16, 9, 0.0f);
    const Vec3 face = at(0.245f) + 0.24f * f;
    addBlob(list, face, {0.248f, 0.24f, 0.248f}, 0x052233, material::metal, 14, 8, 0.0f);
    addTube(list, at(0.51f), at(0.575f), 0.475f, 0.465f, 14, 0xffc959, material::metal, 0.0f, true);
    addTube(list, at(0.56f), at(0.776f), 0.296f, 0.244f, 14, k, 7, 0.0f, true);
    addTube(list, at(0.651f), at(0.687f), 0.294f, 0.285f, 14, 0xffca56, material::glow, 0.0f, true);
    addBlob(list, at(-0.66f), {0.09f, 0.12f, 0.09f}, 0x60d7ff, material::brightGlow, 8, 5, 0.0f);
    // The ring stays at ground height while the body bobs; only its radius follows the bob.
    addFlatRing(list, {x, 0.022f, z}, 0.29f + 0.045f * bob, 0.034f, 24, 0x4da2ba, material::glow, fullTurn, 0.0f);

    for (float side : {-1.0f, 1.0f}) {
        addBlob(list, face + 0.23f * f + 0.092f * side * q, {0.044f, 0.067f, 0.044f}, 0x82f9ff, material::brightGlow, 8,
                5, 0.0f);
        const Vec3 shoulder = at(-0.21f) + 0.32f * side * q;
        const Vec3 elbow = shoulder + 0.22f * side * q - Vec3{0.0f, 0.14f, 0.0f};
        // Only the arm on the positive side waves. The weight fades with distance and is 0 from 8
        // m on; at 3 m it is smoothstep01(0.625), about 0.68, which lifts the hand by 0.38.
        const float wave = side < 0.0f ? 0.0f : smoothstep01(saturate(1.0f - 0.125f * distance));
        const Vec3 hand = elbow + Vec3{0.0f, 0.56f * wave - 0.16f, 0.0f} +
                          side * (0.099f + 0.132f * wave * std::cos(7.0f * t)) * q + 0.22f * f;
        addSegmentBox(list, shoulder, elbow, 0.043f, 0xffc150, material::metal);
        addSegmentBox(list, elbow, hand, 0.0395f, 0xffc150, material::metal);
        addBlob(list, hand, {0.111f, 0.126f, 0.111f}, 0xffebc9, material::metal, 8, 5, 0.0f);
    }
}

void addJetRow(VertexList& list, const ViewAxes& axes, float t, float trainDistance)
{
    const Vec3 drift = parkPoint(0.18f, 0.0f, -0.8f);
    for (int j = 0; j < 30; ++j) {
        const float h = 44.0f * static_cast<float>(j) / 29.0f - 22.0f;
        const Vec3 base = parkPoint(h, -0.39f, -10.2f);
        const float wave = std::sin(1.72f * t + 0.22f * h);
        // The lift peaks when the train is at 386 - h and dies out about 27.8 m to either side.
        // The jet at h = -22 peaks at 408 and the one at h = 22 at 364, so the crest passes along
        // the row with the train.
        const float lift = smoothstep01(saturate(1.0f - std::fabs(0.036f * (trainDistance - 386.0f + h))));
        const float height = 0.79f + 1.49f * wave * wave + 4.12f * lift;
        const std::uint32_t colour = j % 4 == 0 ? 0xffad42u : 0x55bccdu;
        // (2 - u) u climbs from 0 to 1 and levels off at u = 1, so the tip stands exactly height
        // above the base, carried sideways by the whole drift.
        auto curve = [&](float u) { return base + Vec3{0.0f, (2.0f - u) * u * height, 0.0f} + u * u * drift; };
        for (int k = 1; k <= 9; ++k) {
            const float u = static_cast<float>(k) / 9.0f;
            const Vec3 point = curve(u);
            addSegmentBox(list, curve(static_cast<float>(k - 1) / 9.0f), point, 0.034f * (1.0f - 0.67f * u), colour, 4);
            const float c = wrapUnit(0.153f * static_cast<float>(k) + 0.87f * t + 0.7115f * static_cast<float>(j));
            const float e = 0.22f * std::sin(2.0f * t + static_cast<float>(k) + static_cast<float>(j));
            addPanel(list, point + parkPoint(e, 0.57f * c, -0.21f * c), axes.right, axes.up, 0.04f * (1.0f - c),
                     0xb1fffb, material::brightGlow);
        }
        addFlatRing(list, base + Vec3{0.0f, 0.03f, 0.0f}, 0.26f + wrapUnit(t + 0.26f * static_cast<float>(j)), 0.025f,
                    19, 0x54dbeb, material::glow, fullTurn, 0.0f);
    }
}

void addTrackLights(VertexList& list, const ViewAxes& axes, const ConstructDefinition& pier, float t)
{
    // An empty track has no last row to read, and a length of zero would make the wrap below
    // divide by zero.
    if (pier.track.empty() || !(pier.track.back().distance > 0.0f)) {
        return;
    }
    const float length = pier.track.back().distance;
    for (int k = 0; k < 42; ++k) {
        // The lights are spaced evenly over the lap and all advance by 14 m/s; on an 80 m lap they
        // are about 1.9 m apart. Wrapping keeps each distance inside the lap.
        const SeatPose pose = sampleTrack(pier, wrapPeriod(14.0f * t + static_cast<float>(k) * length / 42.0f, length));
        const Vec3 side = cross(pose.up, pose.forward);
        for (float sigma : {-1.0f, 1.0f}) {
            addPanel(list, pose.position + 0.02f * pose.up + 1.17f * sigma * side, axes.right, axes.up, 0.12f, 0xffb54a,
                     4);
        }
    }
}

void addStationRings(VertexList& list, const ConstructDefinition& pier, float t)
{
    // At most the first four sites count as stations; later entries get no ring.
    const std::size_t stations = std::min<std::size_t>(pier.sites.size(), 4);
    for (std::size_t n = 0; n < stations; ++n) {
        for (int l = 0; l < 3; ++l) {
            // Three arcs of 1.24 radians start a third of a turn apart, leaving gaps that make the
            // turning visible.
            addFlatRing(list, pier.sites[n].position + Vec3{0.0f, 0.034f, 0.0f}, 1.67f, 0.083f, 22, 0xffdf85,
                        material::brightGlow, 1.24f, 0.62f * t + fullTurn * static_cast<float>(l) / 3.0f);
        }
    }
}

struct FireworkShow {
    float period = 0.0f;
    float offset = 0.0f;
    Vec3 centre;
    std::uint32_t colour = 0;
};

void addFireworks(VertexList& list, const Camera& camera, const ViewAxes& axes, float t)
{
    const std::array<FireworkShow, 3> shows = {FireworkShow{7.0f, 0.0f, parkPoint(-26.0f, 54.0f, 29.0f), 0x63dfff},
                                               FireworkShow{8.27f, 2.5f, parkPoint(0.0f, 63.0f, 48.0f), 0xffb55e},
                                               FireworkShow{9.54f, 5.0f, parkPoint(26.0f, 54.0f, 29.0f), 0xff728a}};
    for (std::size_t l = 0; l < shows.size(); ++l) {
        const FireworkShow& show = shows[l];
        const float phase = wrapPeriod(t + show.offset, show.period);
        // A burst lasts for the first 3 s of each period and the show then stays dark. At t = 0
        // show 0 begins, show 1 is 2.5 s in and show 2 waits at 5 s.
        if (phase > 3.0f || ahead(axes, camera, show.centre) < -15.0f) {
            continue;
        }
        const auto burst = static_cast<std::int32_t>(std::trunc((t + show.offset) / show.period));
        // The seed depends only on the show and the burst number, so a burst keeps the same sparks
        // in every frame and the next one differs: show 0 uses 642, then 739.
        SceneryRandom random{static_cast<std::uint32_t>(44 * static_cast<std::int32_t>(l) + 97 * burst + 642)};
        for (int m = 0; m < 68; ++m) {
            // The three draws must stay in this order and number, since one more or less would
            // change every later spark.
            const float r1 = random.next();
            const float r2 = random.next();
            const float r3 = random.next();
            // Keeping dy within 0.93 of zero leaves the square root real and no spark going
            // straight up or down. Steps of 2.4 radians, close to the golden angle, spread the
            // sparks around.
            const float dy = 1.86f * r1 - 0.93f;
            const float w = std::sqrt(1.0f - dy * dy);
            const float angle = 2.4f * static_cast<float>(m);
            const Vec3 direction{w * std::sin(angle), dy, w * std::cos(angle)};
            // Sparks age at 0.88 to 1.26 times the show's pace, so some pass age 3 early; saturate
            // holds their fade at 0 instead of letting it go negative.
            const float age = (0.88f + 0.38f * r2) * phase;
            const float reach = 6.0f + 5.0f * r3;
            const float fade = smoothstep01(saturate(1.0f - age / 3.0f));
            auto position = [&](float a) {
                // The outward motion slows as if by drag and approaches reach, while the drop
                // grows with the square of the age.
                return show.centre + reach * (1.0f - std::exp(-1.43f * a)) * direction -
                       Vec3{0.0f, 0.98f * a * a, 0.0f};
            };
            const Vec3 head = position(age);
            addSegmentBox(list, head, position(0.88f * age), 0.0435f * fade, scaledColour(show.colour, fade), 3);
            addPanel(list, head, axes.right, axes.up, 0.21f * fade, show.colour, 4);
        }
    }
}

} // namespace

void addSegmentBox(VertexList& list, Vec3 a, Vec3 b, float w, std::uint32_t colour, std::int32_t material)
{
    const Vec3 d = normalise(b - a);
    // A segment within about 14 degrees of vertical is nearly parallel to the y axis, and their
    // cross product would be too short to give a steady side direction.
    const Vec3 reference = std::fabs(d.y) > 0.97f ? Vec3{0.0f, 0.0f, 1.0f} : Vec3{0.0f, 1.0f, 0.0f};
    const Vec3 s1 = normalise(cross(reference, d));
    addBox(list, (a + b) * 0.5f, s1 * w, cross(d, s1) * w, (b - a) * 0.5f, colour, material);
}

void buildPierArms(VertexList& list, const Camera& camera, float t)
{
    const ViewAxes axes = viewAxes(camera);
    // The margin lets the fountain be drawn while its centre is a little behind the eye, because
    // its jets land up to about 6 m out. The clock's 22 m allows for its 20.94 m hand in the same
    // way.
    if (ahead(axes, camera, parkPoint(8.0f, 4.0f, 22.0f)) > -9.0f) {
        addFountain(list, axes, t);
    }
    if (ahead(axes, camera, {0.0f, 97.7f, 0.0f}) >= -22.0f) {
        addSkyClock(list, t);
    }
}

void buildPierDressing(VertexList& list, const Camera& camera, float t, float trainDistance)
{
    const ViewAxes axes = viewAxes(camera);
    const ConstructDefinition& pier = definitionOf(World::OrbitPier);
    for (int e = 0; e < 6; ++e) {
        addAttendant(list, camera, axes, t, e);
    }
    addJetRow(list, axes, t, trainDistance);
    addTrackLights(list, axes, pier, t);
    addStationRings(list, pier, t);
    addFireworks(list, camera, axes, t);
}

} // namespace talq
