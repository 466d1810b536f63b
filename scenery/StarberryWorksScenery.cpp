/*
 * Draws the moving parts of the Starberry Works: berry wheels, rotors, belts, gears, punches,
 * station markers, the goods lift, the packing counter and the porters. The public builder copies
 * the order into a Machinery value, which the helpers then share as read-only input while they
 * append to one list. Positions follow from total time by wrapping or sines, so nothing is stored
 * between frames. The order changes speeds, colours and some shapes; through a portal it keeps its
 * defaults and the hall looks idle.
 */
#include "scenery/Scenery.h"

#include "constructs/Tables.h"
#include "scenery/SceneryInternal.h"
#include "scenery/StarberryPorter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace talq {

namespace {

// Indexed by the ingredient number 0 to 2, and also used as plain decoration.
constexpr std::array<std::uint32_t, 3> berryColours = {0x29e7db, 0xef245d, 0xffac1b};

// Positions in the World's model list, so the order must match how the models are stored.
enum Model : std::size_t { starDrop = 0, wrappedBox, balloonWhisk, starPunch, goodsCar };

// The order as the machinery shows it: the own order, or no order through a portal.
struct OrderView {
    // The default -1 matches no station and no hopper, so with no choice nothing is marked as
    // selected.
    std::int32_t ingredient = -1;
    // The drawing treats stage 2 as mixing, 4 as pressing and 6 as packing; the odd stages between
    // them wait for the player at a station.
    std::int32_t stage = 0;
    bool glazed = false;
    // Time left in the stage: progress is taken as 1 - timer / cycle, so zero means finished.
    float stageTimer = 0.0f;
    float parcelTimer = 0.0f;
    float liftHeight = 0.0f;
};

// What the helpers share for one build. The list and models pointers must be set before any method
// runs, because they are dereferenced without a check.
struct Machinery {
    VertexList* list = nullptr;
    const std::vector<VertexList>* models = nullptr;
    OrderView order;
    float t = 0.0f;

    // An index past the end gives a shared empty list, so a missing model adds no vertices.
    const VertexList& model(std::size_t n) const
    {
        static const VertexList none;
        return n < models->size() ? (*models)[n] : none;
    }

    // An order's ingredient colours all items alike. Without one, even items take colour 1 and odd
    // items colour 2.
    std::uint32_t flavourColour(std::int32_t item) const
    {
        if (order.ingredient >= 0 && order.ingredient <= 2) {
            return berryColours[static_cast<std::size_t>(order.ingredient)];
        }
        return berryColours[item % 2 == 0 ? 1 : 2];
    }

    void place(std::size_t n, Vec3 at, const Basis& frame, float scale) const
    {
        appendTransformed(*list, model(n), at, frame, scale);
    }

    // A star drop whose filling takes the flavour colour of the item, and with glaze shine
    // (when asked and glazed) every vertex of the filling at list index mod 9 above 5 glows.
    void starDropAt(Vec3 at, const Basis& frame, float scale, std::int32_t item, bool shine) const
    {
        // Remembers where the new vertices begin, so the recolouring below leaves alone what was
        // already in the list.
        const std::size_t first = list->size();
        place(starDrop, at, frame, scale);
        const std::uint32_t colour = flavourColour(item);
        for (std::size_t i = first; i < list->size(); ++i) {
            Vertex& vertex = (*list)[i];
            // Material 12 marks the filling; the other vertices of the model keep their look.
            if (vertex.material != 12.0f) {
                continue;
            }
            vertex.colour = colour;
            // Remainders 6, 7 and 8 are the last triangle of every three when triangles start at
            // multiples of 3, so the glow covers whole triangles.
            if (shine && order.glazed && i % 9 > 5) {
                vertex.material = 4.0f;
            }
        }
    }
};

// Two wheels of six hanging berries, turning in opposite directions at different heights.
void addBerryWheels(VertexList& list, const Camera& camera, Vec3 forward, float t)
{
    const float heights[2] = {22.6f, 34.0f};
    const float rates[2] = {0.38f, -0.22f};
    for (std::size_t w = 0; w < 2; ++w) {
        const Vec3 hub{0.0f, heights[w], 1.0f};
        // Skips a wheel whose hub lies more than about 101 degrees off the view direction. The
        // limit goes past 90 because the arms reach 4.58 out from the hub and may still be in
        // view.
        if (dot(normalise(hub - camera.eye), forward) < -0.2f) {
            continue;
        }
        for (std::size_t k = 0; k < 6; ++k) {
            const float phi = fullTurn * static_cast<float>(k) / 6.0f + rates[w] * t;
            const Vec3 end = hub + Vec3{4.58f * std::sin(phi), 0.0f, 4.58f * std::cos(phi)};
            addTube(list, hub, end, 0.11f, 0.082f, 6, 0xf8a637, material::metal, 0.0f, false);
            addTube(list, end, end - Vec3{0.0f, 0.71f, 0.0f}, 0.045f, 0.045f, 5, 0xf8a637, material::metal, 0.0f,
                    false);
            const Vec3 berry = end - Vec3{0.0f, 1.01f, 0.0f};
            // Adding w shifts the colour sequence by one on the second wheel: 0, 1, 2 on the first
            // becomes 1, 2, 0.
            addBlob(list, berry, {0.33f, 0.45f, 0.33f}, berryColours[(w + k) % 3], 12, 8, 5, 0.0f);
            addArc(list, berry, {1, 0, 0}, {0, 0, 1}, 0.34f, 0.062f, 10, 0xffe992, material::glow, fullTurn, 0.0f);
        }
    }
}

void addPaddleRotors(VertexList& list, const Camera& camera, float t)
{
    for (float o : {-1.0f, 1.0f}) {
        const Vec3 middle{10.0f * o, -1.22f, -10.5f};
        // Each side is tested on its own, so a viewer near one pair does not pay for the far one.
        if (vectorLength(camera.eye - middle) > 17.0f) {
            continue;
        }
        for (float k : {-1.0f, 1.0f}) {
            const Vec3 c = middle + Vec3{0.0f, 0.0f, 1.64f * k};
            for (int l = 0; l < 6; ++l) {
                // The product o * k turns the two rotors of a pair against each other and mirrors
                // the motion between the left and right sides.
                const float phi = 1.84f * t * o * k + fullTurn * static_cast<float>(l) / 6.0f;
                const Vec3 out{std::sin(phi), 0.0f, std::cos(phi)};
                const Vec3 across{std::cos(phi), 0.0f, -std::sin(phi)};
                addBar(list, c + out * 0.14f, c + out * 0.52f + across * 0.21f, 0.125f, 0xf8a637, material::metal,
                       0.061f);
            }
        }
    }
}

// Carries berries and star drops along their paths. Each item has a fixed offset on its path, and
// time moves all of them together with a wrap at the end.
void addHoppersAndBelts(const Machinery& m)
{
    VertexList& list = *m.list;
    const float t = m.t;
    for (std::int32_t i = 0; i < 3; ++i) {
        // The belt of the chosen ingredient runs almost three times as fast as the others.
        const float rate = i == m.order.ingredient ? 1.6f : 0.56f;
        for (std::int32_t j = 0; j < 7; ++j) {
            const float fj = static_cast<float>(j);
            // Items start 0.97 apart and wrap every 3.41. At t = 0 item 4 has 3.88 - 3.41 = 0.47,
            // so it lies at x = -26.0.
            const Vec3 at{-26.47f + std::fmod(rate * t + 0.97f * fj, 3.41f), 6.94f,
                          4.0f * static_cast<float>(i) - 2.0f + 0.24f * std::sin(5.0f * fj)};
            if (i == 1) {
                addBlob(list, at, {0.198f, 0.214f, 0.198f}, berryColours[1], 12, 7, 4, 0.0f);
            } else {
                addTurnedBox(list, at, {0.281f, 0.283f, 0.295f}, berryColours[static_cast<std::size_t>(i)], 12,
                             1.57f * fj);
            }
        }
    }
    for (std::int32_t k = 0; k < 42; ++k) {
        // The path parameter falls from 1 to 0, so the drops travel down the spiral from y 12.94
        // to 7.29 in about 30 s.
        const float l = 1.0f - fraction(static_cast<float>(k) / 42.0f + 0.033f * t);
        const float theta = fullTurn * 1.67f * l;
        // The sine and cosine trade places because yaw is measured from +z while theta is measured
        // from +x. The drop therefore faces away from the spiral's axis, tipped by about 60
        // degrees.
        const float sb = std::cos(theta);
        const float cb = std::sin(theta);
        Basis frame;
        frame.rows[0] = {cb, 0.0f, -sb};
        frame.rows[1] = {0.862f * sb, 0.506f, 0.862f * cb};
        frame.rows[2] = {0.506f * sb, -0.862f, 0.506f * cb};
        m.starDropAt({7.645f * std::cos(theta), 7.29f + 5.65f * l, 1.0f + 7.645f * std::sin(theta)}, frame, 1.28f, k,
                     false);
    }
    for (std::int32_t n = 0; n < 19; ++n) {
        const float fn = static_cast<float>(n);
        // Nineteen drops at 1.008 fill the 19.15 length almost exactly, so no gap shows where the
        // line wraps.
        const float x = 7.23f + std::fmod(1.008f * fn + 1.92f * t, 19.15f);
        // The smaller of two ramps gives a plateau: up from x 7.15 to 9.5, level until 21, then
        // down to 26. At x = 8.325 the rise is 0.5 and the drop sits 1.17 higher.
        const float rise =
            std::min(std::clamp((26.0f - x) / 5.0f, 0.0f, 1.0f), std::clamp((x - 7.15f) / 2.35f, 0.0f, 1.0f));
        m.starDropAt({x, 6.985f + 2.34f * rise, 1.0f}, yawFrame(0.54f * t + fn), 1.0f, n, true);
    }
    for (std::int32_t k = 0; k < 11; ++k) {
        // Two sloping lines share this parameter, so the blob and the box with the same k move
        // side by side, taking about 4 s for the descent.
        const float f = fraction(static_cast<float>(k) / 11.0f + 0.247f * t);
        const float y = 1.93f - 0.52f * f;
        const float z = -5.15f - 7.58f * f;
        addBlob(list, {-1.17f, y, z}, {0.38f, 0.32f, 0.36f}, 0xef245d, material::noisy, 9, 5, 0.0f);
        addTurnedBox(list, {1.17f, y, z}, {0.636f, 0.552f, 0.564f}, 0xffac1b, material::noisy,
                     0.13f * std::sin(static_cast<float>(k)));
    }
}

void addGearsWhiskPress(const Machinery& m, float mixing)
{
    VertexList& list = *m.list;
    const float t = m.t;
    for (std::int32_t g = 0; g < 3; ++g) {
        // The two rings of teeth lie 1.22 either side of z = 1, the middle line of the drop
        // conveyor.
        for (float z : {-0.22f, 2.22f}) {
            const Vec3 centre{10.8f + 2.12f * static_cast<float>(g), 10.05f, z};
            for (std::int32_t k = 0; k < 6; ++k) {
                const float phi = fullTurn * static_cast<float>(k) / 6.0f + 3.1f * t;
                const Vec3 out{std::cos(phi), std::sin(phi), 0.0f};
                const Vec3 across{-std::sin(phi), std::cos(phi), 0.0f};
                addBox(list, centre + out * 0.288f, out * 0.199f, across * 0.023f, {0.0f, 0.0f, 0.059f}, 0x44ebff,
                       material::brightGlow);
            }
        }
    }
    // Mixing adds 6 pi, exactly three whole turns, over the stage. The angle therefore does not
    // jump when the progress falls back to 0 afterwards.
    m.place(balloonWhisk, {0.0f, 10.48f, 1.0f}, yawFrame(1.3f * t + 6.0f * pi * mixing), 1.0f);
    for (std::int32_t j = 0; j < 10; ++j) {
        const float fj = static_cast<float>(j);
        const float around = fullTurn * fj / 10.0f;
        const float x = 26.5f + 1.71f * std::sin(around);
        const float z = 1.0f + 1.71f * std::cos(around);
        // The phase step per punch makes a wave run around the ring. Despite its name, a larger
        // lift lowers the punch; when idle it stays between 0 and 0.26.
        float lift = 0.13f + 0.13f * std::sin(3.0f * t - 0.83f * fj);
        if (m.order.stage == 4) {
            const float a = 0.5f + 0.5f * std::sin(8.0f * t - 0.83f * fj);
            // Squaring keeps the punch near the top for longer and makes the stroke sharper. At 1
            // the punch comes down to y 7.26, just above the drops.
            lift = a * a;
        }
        m.place(starPunch, {x, 8.18f - 0.92f * lift, z}, Basis{}, 1.0f);
        m.starDropAt({x, 7.027f, z}, yawFrame(0.32f * t + fj), 1.13f, j, true);
    }
}

// Shows the state of the first seven stations by colour; idle ones keep a plain cap, the others
// also get posts, a floor ring and a floating star.
void addStationMarkers(const Machinery& m, const std::vector<Site>& sites)
{
    VertexList& list = *m.list;
    const float t = m.t;
    const OrderView& order = m.order;
    for (std::int32_t n = 0; n < 7 && static_cast<std::size_t>(n) < sites.size(); ++n) {
        const Vec3 s = sites[static_cast<std::size_t>(n)].position;
        // The direction from the station towards its floor ring. Station 6 keeps this default of
        // +z.
        Vec3 d{0.0f, 0.0f, 1.0f};
        if (n <= 2) {
            d = {1.0f, 0.0f, 0.0f};
        } else if (n <= 4) {
            d = {0.0f, 0.0f, -1.0f};
        } else if (n == 5) {
            d = {-1.0f, 0.0f, 0.0f};
        }
        // The direction turned a quarter about the vertical, which puts the posts to the left and
        // right.
        const Vec3 q{-d.z, 0.0f, d.x};
        const std::int32_t stage = order.stage;
        // A station is available when the order may go on there. At stage 3 without glaze that
        // means both 4 and 5, so glazing can be passed over.
        const bool available = (n <= 2 && stage < 2) || (n == 3 && stage == 1) ||
                               (n == 4 && (stage == 2 || stage == 3) && !order.glazed) || (n == 5 && stage == 3) ||
                               (n == 6 && stage == 5);
        const bool selected = n == order.ingredient || (n == 4 && order.glazed);
        const bool working = (n == 3 && stage == 2) || (n == 5 && stage == 4) || (n == 6 && stage == 6);
        std::uint32_t colour = 0x583542;
        // Selected wins over available, and available over working. With ingredient 1 at stage 3
        // and no glaze, station 1 is green while 4 and 5 are yellow.
        if (selected) {
            colour = 0x60ffbc;
        } else if (available) {
            colour = 0xffd551;
        } else if (working) {
            colour = 0x4ce4ff;
        }
        // Material 7 also serves as the idle flag that ends the iteration after the cap.
        const std::int32_t material = selected || available || working ? 4 : 7;
        addTube(list, s + Vec3{0.0f, 1.34f, 0.0f}, s + Vec3{0.0f, 1.434f, 0.0f}, 0.289f, 0.28f, 16, colour, material,
                0.0f, true);
        if (material == 7) {
            continue;
        }
        for (float k : {-1.0f, 1.0f}) {
            const Vec3 foot = s + d * 0.531f + q * (0.704f * k);
            addTube(list, foot, foot + Vec3{0.0f, 0.98f, 0.0f}, 0.034f, 0.034f, 7, colour, 4, 0.0f, true);
        }
        addArc(list, s + d * 1.33f + Vec3{0.0f, 0.037f, 0.0f}, {1, 0, 0}, {0, 0, 1}, 0.71f, 0.077f, 32, colour, 4,
               fullTurn, 0.0f);
        const Vec3 c = s + d * 0.3f + Vec3{0.0f, 2.76f + 0.11f * std::cos(3.0f * t), 0.0f};
        auto point = [&](float a) { return c + (q * std::cos(a) + Vec3{0.0f, std::sin(a), 0.0f}) * 0.33f; };
        for (std::int32_t l = 0; l < 5; ++l) {
            const float a = fullTurn * static_cast<float>(l) / 5.0f + pi / 2.0f;
            // Joining each point to the one two fifths of a turn on draws a five-pointed star
            // instead of a pentagon; the first point is at the top.
            addBar(list, point(a), point(a + 4.0f * pi / 5.0f), 0.042f, colour, 4);
        }
        if (working) {
            // A half ring whose start angle follows the time, so it appears to spin while the
            // station works.
            addArc(list, s + Vec3{0.0f, 1.49f, 0.0f}, {1, 0, 0}, {0, 0, 1}, 0.398f, 0.064f, 18, colour, 4, pi,
                   5.0f * t);
        }
    }
}

// Scatters 80 glowing panels around the whisk, spanned by the view axes so that they face the
// viewer.
void addMixingSparks(const Machinery& m, const ViewAxes& axes)
{
    for (std::int32_t j = 0; j < 80; ++j) {
        // A step of 2.4 rad is close to the golden angle, which spreads the sparks around the
        // circle without visible spokes.
        const float psi = 2.4f * static_cast<float>(j) + 3.1f * m.t;
        const float rho = 3.22f + 0.83f * std::sin(0.25f * psi);
        addPanel(*m.list, {rho * std::sin(psi), 10.04f + 0.95f * std::sin(0.96f * psi), 1.0f + rho * std::cos(psi)},
                 axes.right, axes.up, 0.11f, m.flavourColour(j), 4);
    }
}

// Draws the parcel sliding in and the two side plates that close on it. Outside packing, or with a
// cycle of 0, the progress p is 1, the finished pose.
void addPackingCounter(const Machinery& m, Vec3 site, float cycle)
{
    const OrderView& order = m.order;
    const Vec3 base = site + Vec3{1.09f, 1.61f, -1.86f};
    const bool packing = order.stage == 6;
    const float p = packing && cycle > 0.0f ? smoothstep01(1.0f - order.stageTimer / cycle) : 1.0f;
    if (packing || order.parcelTimer > 0.0f) {
        // The slide from the side ends at p = 1 / 1.66, about 0.6, well before the plates close.
        const float v = 1.0f - smoothstep01(1.66f * p);
        // After packing, the parcel keeps its size until 0.2 s are left on the timer and then
        // shrinks to nothing.
        const float fade = packing ? 1.0f : std::clamp(5.0f * order.parcelTimer, 0.0f, 1.0f);
        m.place(wrappedBox, base + Vec3{1.35f * v, 0.0f, 0.0f}, yawFrame(0.22f + 0.7f * v),
                0.72f * smoothstep01(8.0f * p) * fade);
    }
    // The plates are closest at p = 0.77, with 0.383 to each side. They are back at 0.79 once p is
    // 0.23 away, which includes p = 1, so they rest open.
    const float e = 0.79f - 0.407f * (1.0f - smoothstep01(4.35f * std::fabs(p - 0.77f)));
    const std::uint32_t trim = order.ingredient >= 0 && order.ingredient <= 2
                                   ? berryColours[static_cast<std::size_t>(order.ingredient)]
                                   : berryColours[2];
    for (float k : {-1.0f, 1.0f}) {
        addBox(*m.list, base + Vec3{e * k, 0.22f, 0.0f}, {0.046f, 0, 0}, {0, 0.22f, 0}, {0, 0, 0.265f}, 0xf8a637,
               material::metal);
        addBox(*m.list, base + Vec3{e * k, 0.44f, 0.0f}, {0.0565f, 0, 0}, {0, 0.017f, 0}, {0, 0, 0.27f}, trim, 3);
    }
}

void addPorters(const Machinery& m)
{
    VertexList& list = *m.list;
    const std::vector<VertexList>& models = *m.models;
    const float t = m.t;
    struct Standing {
        Vec3 place;
        float yaw;
        bool carrying;
    };
    const Standing standing[] = {
        {{-21.4f, 6.0f, 8.63f}, -1.53f, false},  {{-25.67f, 12.0f, 18.55f}, 0.0f, false},
        {{26.0f, 12.0f, 20.23f}, 0.074f, false}, {{29.97f, 6.0f, 1.8f}, -1.7f, false},
        {{27.0f, 0.0f, -23.18f}, 0.0f, false},   {{8.4f, 0.0f, -14.82f}, pi, true},
        {{4.3f, 0.0f, -14.82f}, pi, false},
    };
    for (const Standing& porter : standing) {
        // The walk phase of 0 selects the standing pose for all of these.
        drawPorter(list, models, t, porter.place, porter.yaw, 0.0f, porter.carrying);
    }
    float sigma = 0.202f * t;
    // Eases the trip round the long oval: the angle runs up to 1.352 times as fast along the
    // straights and down to 0.648 times at the tight ends.
    float alpha = sigma + 0.176f * std::sin(2.0f * sigma);
    drawPorter(list, models, t, {9.7f * std::sin(alpha) - 3.0f, 12.0f, 20.0f + 1.08f * std::cos(alpha)},
               std::atan2(9.7f * std::cos(alpha), -1.08f * std::sin(alpha)),
               26.0f * sigma - 0.42f * std::sin(2.0f * sigma), true);
    // The second oval is long in z instead of x, and its start offset and rate keep the two
    // walkers out of step.
    sigma = 0.196f * t + 1.6f;
    alpha = sigma + 0.176f * std::sin(2.0f * sigma);
    drawPorter(list, models, t, {1.02f * std::cos(alpha) - 10.72f, 0.0f, 1.38f + 9.5f * std::sin(alpha)},
               std::atan2(-1.02f * std::sin(alpha), 9.5f * std::cos(alpha)),
               26.0f * sigma - 0.42f * std::sin(2.0f * sigma), true);
}

} // namespace

// Builds the whole scene in one call. The order view must be filled before the helpers run, as
// they take colours, speeds and progress from it.
void buildStarberryMachinery(VertexList& list, const GameState& game, const Camera& camera, bool throughPortal)
{
    const ConstructDefinition& def = definitionOf(World::StarberryWorks);
    Machinery m;
    m.list = &list;
    m.models = &assetTable()[worldIndex(World::StarberryWorks)].models;
    m.t = game.totalTime;
    // Through a portal the defaults stay, so the player's own order never shows up in the distant
    // hall.
    if (!throughPortal) {
        m.order = {game.starberry.ingredient, game.starberry.orderStage,  game.starberry.glazed,
                   game.starberry.stageTimer, game.starberry.payoutFlash, game.starberry.liftHeight};
    }
    const ViewAxes axes = viewAxes(camera);
    const float mixCycle = def.batch.cycles[0];
    const float packCycle = def.batch.cycles[2];
    const bool mixingNow = m.order.stage == 2;
    // With a cycle of 8 and 6 left on the timer, the eased input is 0.25. A cycle of 0 counts as
    // fully mixed, which avoids dividing by it.
    const float mixing =
        mixingNow && mixCycle > 0.0f ? smoothstep01(1.0f - m.order.stageTimer / mixCycle) : (mixingNow ? 1.0f : 0.0f);

    addBerryWheels(list, camera, axes.forward, m.t);
    addPaddleRotors(list, camera, m.t);
    addHoppersAndBelts(m);
    addGearsWhiskPress(m, mixing);
    addStationMarkers(m, def.sites);
    if (mixingNow) {
        addMixingSparks(m, axes);
    }
    if (def.sites.size() > 7) {
        const Vec3 lift = def.sites[7].position;
        float height = m.order.liftHeight;
        const float dx = game.position.x - lift.x;
        const float dz = game.position.z - lift.z;
        // The own lift height counts while the player rides or stands within 4.7 of the shaft,
        // measured horizontally so that the floor does not matter. Through a portal the player's
        // position belongs to another World.
        const bool ownAtLift = !throughPortal && game.world == World::StarberryWorks &&
                               (game.starberry.ridingLift || std::sqrt(dx * dx + dz * dz) < 4.7f);
        if (!ownAtLift) {
            // Otherwise the first matching traveller sets the height of the car; if there is none,
            // the height from the order view stays.
            for (const RemoteTraveller& other : game.remoteTravellers) {
                if (other.world == static_cast<std::int32_t>(World::StarberryWorks) && other.transport == 0) {
                    height = other.position.y;
                    break;
                }
            }
        }
        m.place(goodsCar, lift + Vec3{0.0f, height, 0.0f}, Basis{}, 1.0f);
    }
    for (std::int32_t j = 0; j < 5; ++j) {
        const float fj = static_cast<float>(j);
        // Five boxes at 2.25 fill the 11.25 length exactly, so the row wraps without a gap. The
        // small fixed yaw per box keeps them from looking too regular.
        m.place(wrappedBox, {3.22f + std::fmod(2.25f * fj + 1.21f * m.t, 11.25f), 1.06f, -16.17f},
                yawFrame(0.12f * std::sin(5.0f * fj)), 1.0f);
    }
    if (def.sites.size() > 6) {
        addPackingCounter(m, def.sites[6].position, packCycle);
    }
    addPorters(m);
}

} // namespace talq
