/*
 * Builds the summoned portal: posts and lintel, the sign board above, the countdown bar, the door
 * surface with its sparks, and the swarm of cubes that assembles the frame while it opens. Every
 * piece is placed through PortalFrame, which turns offsets across, up and forward into world
 * points. buildPortalMesh appends the frame, then the sign through buildPortalDoor, then the bar,
 * door and sparks as the portal's state allows; buildPortalGlow draws the opening on its own.
 * Random numbers restart from fixed seeds on each call, so movement comes from the game's time and
 * the opening fade alone.
 */
#include "scenery/Scenery.h"

#include "constructs/Tables.h"
#include "gameplay/Items.h"
#include "gameplay/Portals.h"
#include "scenery/SceneryInternal.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

constexpr Vec3 upAxis{0.0f, 1.0f, 0.0f};

// Points and pieces in a portal's frame: across along R = (cos yaw, 0, -sin yaw), up, and
// forward along Fw = (sin yaw, 0, cos yaw).
struct PortalFrame {
    // Portal and list are borrowed, so a frame must not outlive either of them.
    const Portal& portal;
    VertexList& list;
    Vec3 across;
    Vec3 forward;

    PortalFrame(const Portal& p, VertexList& l)
        : portal(p),
          list(l), across{std::cos(p.yaw), 0.0f, -std::sin(p.yaw)}, forward{std::sin(p.yaw), 0.0f, std::cos(p.yaw)}
    {}

    Vec3 point(float a, float up, float f) const { return portalPoint(portal, a, up, f); }

    // A box of half-extents along R, the vertical and Fw.
    void halfBox(float a, float up, float f, float ha, float hu, float hf, std::uint32_t colour,
                 std::int32_t material) const
    {
        addBox(list, point(a, up, f), across * ha, {0.0f, hu, 0.0f}, forward * hf, colour, material);
    }

    // addPortalBox: full sizes.
    void box(float a, float up, float f, float sa, float su, float sf, std::uint32_t colour,
             std::int32_t material) const
    {
        halfBox(a, up, f, sa * 0.5f, su * 0.5f, sf * 0.5f, colour, material);
    }

    // addPortalQuad: a flat rectangle at (a, up, -depth) of the given width and height.
    void quad(float a, float up, float depth, float width, float height, std::uint32_t colour,
              std::int32_t material) const
    {
        // A positive depth moves towards -Fw, the side that carries the sign, so of two quads the
        // one with the larger depth is in front there.
        const Vec3 c = point(a, up, -depth);
        const Vec3 w = across * (width * 0.5f);
        const Vec3 h{0.0f, height * 0.5f, 0.0f};
        addTriangle(list, c - w - h, c + w - h, c + w + h, colour, material);
        addTriangle(list, c - w - h, c + w + h, c - w + h, colour, material);
    }
};

// The built-in check comes first, so definitionOf is asked only about built-in Worlds. Any nonzero
// danger becomes 1.
std::int32_t dangerIndex(World world) { return isBuiltInWorld(world) && definitionOf(world).danger ? 1 : 0; }

// Appends 30 boxes, twelve per side and six across, which is 1080 vertices whatever the colour.
// The inner strips at 1.16 and the lintel's underside at 3.24 match the edges of the door surface
// in buildPortalMesh.
void addPosts(const PortalFrame& frame, std::uint32_t colour)
{
    for (float side : {-1.0f, 1.0f}) {
        const float x = 1.254f * side;
        frame.halfBox(x, 1.62f, 0.0f, 0.099f, 1.82f, 0.09f, 0x202137, material::metal);
        frame.halfBox(x, 1.62f, -0.093f, 0.0815f, 1.79f, 0.009f, colour, 8);
        frame.halfBox(x, 1.62f, 0.093f, 0.0775f, 1.79f, 0.009f, colour, 8);
        frame.halfBox(1.16f * side, 1.62f, 0.0f, 0.011f, 1.63f, 0.09f, colour, 4);
        frame.halfBox(1.38f * side, 1.62f, 0.0f, 0.0055f, 1.82f, 0.0525f, colour, 3);
        // The three boxes of each cap step outwards along -Fw, so the coloured plate and the
        // bright stud stand proud of the dark block.
        for (float up : {0.115f, 3.343f}) {
            frame.halfBox(x, up, -0.11f, 0.1195f, 0.1045f, 0.0325f, 0x131d33, material::metal);
            frame.halfBox(x, up, -0.146f, 0.085f, 0.071f, 0.0075f, colour, 8);
            frame.halfBox(x, up, -0.163f, 0.024f, 0.0235f, 0.0095f, 0xffefd7, material::brightGlow);
        }
        frame.halfBox(x, 0.04f, 0.0f, 0.205f, 0.0445f, 0.225f, 0x1d1d31, material::metal);
    }
    frame.box(0.0f, 3.34f, 0.0f, 2.73f, 0.2f, 0.181f, 0x121626, material::metal);
    frame.box(0.0f, 3.336f, -0.094f, 2.53f, 0.161f, 0.017f, colour, 8);
    frame.box(0.0f, 3.45f, 0.0f, 2.77f, 0.011f, 0.1f, colour, 3);
    frame.box(0.0f, 3.24f, 0.0f, 2.32f, 0.02f, 0.18f, colour, 4);
    frame.box(0.0f, 0.012f, 0.0f, 2.32f, 0.03f, 0.21f, colour, 8);
    frame.box(0.0f, 0.026f, -0.172f, 2.32f, 0.015f, 0.032f, colour, 4);
}

// The curtain of sparks rising along the posts; it gathers into a thin column in the middle
// unless the Traveller is within about a metre of the portal plane or the portal is new.
void addEdgeSparks(const PortalFrame& frame, const GameState& game, std::uint32_t colour)
{
    const Portal& portal = frame.portal;
    // Only the distance from the portal's plane counts, on either side; standing far off to the
    // side but near the plane still spreads the sparks.
    const float d = dot(game.position - portal.position, frame.forward);
    // Closeness is 1 up to 0.35 m from the plane and 0 from 1.02 m; a new portal counts as close
    // until age 0.31. At closeness 0 the spread is 0.018, which puts the outermost spark at 1.97 x
    // 0.018 = 0.035 m from the middle.
    float closeness = 1.0f - (std::fabs(d) - 0.35f) / 0.67f;
    closeness = std::max(closeness, 1.0f - portal.age / 0.31f);
    const float spread = 0.018f + 0.982f * smoothstep01(saturate(closeness));
    SceneryRandom random{113};
    for (int i = 0; i < 118; ++i) {
        // Each spark takes five numbers in a fixed order, one statement each, so it keeps the same
        // numbers in every frame and only the time moves it.
        const float u1 = random.next();
        const float u2 = random.next();
        const float u3 = random.next();
        const float u4 = random.next();
        const float u5 = random.next();
        // The fraction wraps from 1 to 0 when a spark reaches the top. Its size shrinks with 1 -
        // rise, so it has vanished before it jumps back to the floor.
        const float rise = std::fmod(u2 + (0.22f + 0.45f * u1) * game.totalTime, 1.0f);
        const float side = i % 2 == 0 ? -1.0f : 1.0f;
        const float a = side * (1.36f + (0.06f + 0.55f * u3) * rise) * spread;
        const Vec3 at = frame.point(a, 3.86f * rise, 0.37f * u4 - 0.24f);
        addPanel(frame.list, at, frame.across, upAxis, (0.6f + 1.55f * u5) * 0.016f * (1.0f - rise),
                 i % 4 == 0 ? 0xffdc9bu : colour, 4);
    }
}

// One cube of the assembling frame; the generator runs on between calls.
void addGlowElement(const PortalFrame& frame, SceneryRandom& random, float scan, std::uint32_t colour, bool fare,
                    float a, float y, float z, float size)
{
    // Both numbers are drawn before any early return. A skipped cube still uses up its pair, or
    // all later cubes would change their numbers as the scan moves.
    const float u1 = random.next();
    const float u2 = random.next();
    // d is how far the scan has risen above the cube's place, and q is its progress in flight.
    // With u1 = 0 the cube appears at d = -1.18 and is in place at d = -0.35; for every cube the
    // flight ends before the shrinking starts at d = -0.014.
    const float d = scan - y;
    const float q = (d + 1.18f - 0.33f * u1) / 0.83f;
    if (d > 0.31f || q < 0.0f) {
        return;
    }
    const float edge = size * smoothstep01(1.94f * q) * (1.0f - smoothstep01((d + 0.014f) / 0.29f));
    if (edge < 0.0025f) {
        return;
    }
    // m falls from 1 to 0 during the flight and scales every offset, so the cube spirals down and
    // inwards and ends exactly at (a, y, z).
    const float m = 1.0f - smoothstep01(q);
    const float theta = fullTurn * u2 + 2.17f * m;
    const Vec3 at = frame.point(a + std::sin(theta) * m * (0.63f + 0.59f * u1), y + m * (0.15f + 0.84f * u1),
                                z + std::cos(theta) * m * (0.53f + u1));
    std::uint32_t c = u1 > 0.88f ? 0xffefceu : fare && m > 0.11f ? 0xffbf38u : colour;
    c = scaledColour(c, 0.19f + 0.81f * smoothstep01(1.63f * q));
    addTurnedBox(frame.list, at, {edge, edge, edge}, c, u1 > 0.75f ? 4 : 31, frame.portal.yaw + 2.8f * m);
}

} // namespace

// A portal home shows a fixed symbol and ignores the occupancy; any other shows a board of four
// cells, each filled from a layout plan.
void buildPortalDoor(VertexList& list, const Portal& portal, std::int32_t occupancy)
{
    const PortalFrame frame(portal, list);
    if (portal.leadsHome) {
        frame.quad(0.0f, 3.473f, 0.131f, 0.64f, 0.47f, 0x73fce9, material::unlitGlow);
        frame.quad(0.0f, 3.473f, 0.142f, 0.619f, 0.446f, 0x064743, material::risingGloss);
        // The arc of 5.1532 starting at 2.1358 leaves a gap of 1.13 radians centred on a quarter
        // turn, straight up, where the bar stands.
        addArc(list, frame.point(0.0f, 3.473f, -0.157f), frame.across, upAxis, 0.126f, 0.034f, 32, 0xf0fffc,
               material::unlitGlow, 5.1532f, 2.1358f);
        addBar(list, frame.point(0.0f, 3.49f, -0.158f), frame.point(0.0f, 3.643f, -0.158f), 0.034f, 0xf0fffc,
               material::unlitGlow);
        return;
    }
    frame.quad(0.0f, 3.473f, 0.131f, 2.295f, 0.448f, 0x061c22, material::risingGloss);
    const World destination = portal.destination;
    const std::int32_t danger = dangerIndex(destination);
    const std::int32_t places = placesPerConstruct(destination);
    static constexpr float centres[4] = {-0.928f, -0.466f, 0.111f, 0.84f};
    for (int i = 0; i < 4; ++i) {
        std::uint32_t cell = 0;
        if (danger == 0) {
            cell = i == 1 ? 0x088460 : 0x095749;
        } else {
            cell = 0x864519;
        }
        frame.quad(centres[i], 3.473f, 0.142f, i < 2 ? 0.43f : 0.69f, 0.412f, cell, 37);
        // The plan x that lands on the cell's centre. The two number cells shift it with the
        // value's width: 9 is centred on 21, 10 on 28.
        float centring = 22.0f;
        if (i == 2) {
            centring = occupancy < 10 ? 21.0f : 28.0f;
        } else if (i == 3) {
            centring = places < 10 ? 21.0f : 28.0f;
        }
        const LayoutPlan& plan = cachedLayoutPlan(static_cast<int>(destination), i, occupancy);
        auto place = [&](Vec3 p, float depth) {
            // One plan unit is 0.0107 m. Plan y grows downwards and 18 is the middle, so y = 8
            // lands 0.107 m above the cell's centre.
            return frame.point(centres[i] + (p.x - centring) * 0.0107f, 3.473f + (18.0f - p.y) * 0.0107f, -depth);
        };
        for (const PlanTriangle& t : plan.triangles) {
            // Accents lie in front of the light strokes and take the cell's own colour and
            // material, so they look like holes cut into the strokes.
            const float depth = t.accent ? 0.155f : 0.149f;
            addTriangle(list, place(t.a, depth), place(t.b, depth), place(t.c, depth), t.accent ? cell : 0xecfffau,
                        t.accent ? 37 : 24);
        }
    }
}

void buildPortalMesh(VertexList& list, const GameState& game)
{
    const Portal& portal = game.portal;
    const PortalFrame frame(portal, list);
    const std::uint32_t colour = portalColour(portal.destination, portal.leadsHome);
    addPosts(frame, colour);
    buildPortalDoor(list, portal, constructOccupancy(game, portal.destination));
    if (portal.open) {
        // The bar runs out at age 30: at 25.5 k is 0.15, leaving 0.348 m. After that it is still
        // appended with zero length, so the vertex count does not change.
        const float k = std::clamp(1.0f - portal.age / 30.0f, 0.0f, 1.0f);
        addBar(list, frame.point(-1.16f, 3.75f, -0.142f), frame.point(-1.16f + 2.32f * k, 3.75f, -0.142f), 0.026f,
               portal.age > 25.0f ? 0xff6635u : colour, 4);
    }
    // While summoning, the frame, sign and bar stand without a door surface or sparks.
    if (game.summoning) {
        return;
    }
    const Vec3 a = frame.point(-1.16f, -0.02f, 0.0f);
    const Vec3 b = frame.point(1.16f, -0.02f, 0.0f);
    const Vec3 c = frame.point(1.16f, 3.24f, 0.0f);
    const Vec3 d = frame.point(-1.16f, 3.24f, 0.0f);
    addTriangle(list, a, b, c, colour, 9);
    addTriangle(list, a, c, d, colour, 9);
    addEdgeSparks(frame, game, colour);
}

void buildPortalGlow(VertexList& list, const GameState& game)
{
    const float f = portalOpenFade(game);
    if (!(f > 0.0f && f < 1.0f)) {
        return;
    }
    const Portal& portal = game.portal;
    const PortalFrame frame(portal, list);
    const std::uint32_t colour = portalColour(portal.destination, portal.leadsHome);
    // The scan height runs from -0.62 to 3.78. The top row of cubes at 3.434 disappears once the
    // scan passes 3.744, at f = 0.992, so no cube is left when the opening ends.
    const float scan = 4.4f * f - 0.62f;
    const float envelope = smoothstep01(f / 0.13f) * smoothstep01((1.0f - f) / 0.095f);
    if (envelope > 0.01f) {
        const float hc = std::clamp(scan, 0.04f, 3.38f);
        // From f = 0.833 to 0.987 the two lights leave the posts and meet in the middle; at 0.91
        // they are about 0.62 m from it.
        const float s = smoothstep01((f - 0.833f) / 0.154f);
        for (float side : {-1.0f, 1.0f}) {
            const Vec3 p = frame.point((1.0f - s) * 1.245f * side, hc, -0.18f);
            addPanel(list, p, frame.across, upAxis, 0.175f * envelope, 0xd6ffff, material::unlitGlow);
            addBar(list, p, p - upAxis * (0.32f * envelope), 0.027f * envelope, colour, 24);
        }
        if (scan > 0.05f && scan < 3.24f) {
            addBar(list, frame.point(1.16f, scan, -0.03f), frame.point(-1.16f, scan, -0.03f), 0.016f * envelope,
                   0xc6ffff, material::unlitGlow);
        }
    }

    const bool fare = worldFare(portal.destination) != 0;
    // One generator serves all three groups, 912 cubes for the posts, 312 for the lintel and 57
    // for the threshold. Changing the order or the bounds of a loop gives different numbers to
    // every cube after it.
    SceneryRandom random{6396};
    for (float o : {-1.0f, 1.0f}) {
        for (int m = 0; m <= 56; ++m) {
            for (int j = 0; j < 4; ++j) {
                for (float k : {-1.0f, 1.0f}) {
                    addGlowElement(frame, random, scan, colour, fare, (1.185f + 0.06f * static_cast<float>(j)) * o,
                                   0.031f + 0.06f * static_cast<float>(m), 0.071f * k, 0.056f);
                }
            }
        }
    }
    // The lintel cubes reach 1.14 to each side and so stop short of the posts' innermost column at
    // 1.185.
    for (int m = -19; m <= 19; ++m) {
        for (int j = 0; j < 4; ++j) {
            for (float k : {-1.0f, 1.0f}) {
                addGlowElement(frame, random, scan, colour, fare, 0.06f * static_cast<float>(m),
                               3.257f + 0.059f * static_cast<float>(j), 0.07f * k, 0.055f);
            }
        }
    }
    for (int j = -28; j <= 28; ++j) {
        addGlowElement(frame, random, scan, colour, fare, 0.042f * static_cast<float>(j), 0.03f, -0.14f, 0.04f);
    }
}

} // namespace talq
