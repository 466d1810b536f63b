/*
 * Appends one frame's moving geometry to a vertex list: drifting motes, the world's own builder,
 * signs and actors. A view through a portal ends there; the Traveller's own view goes on with the
 * shop display, walls, portal, particles and crossing effects. One random generator, seeded anew
 * for each frame, runs through the motes and then the flash, so the order of those two fixes where
 * the streaks fall. Motion comes from the times and positions in the game state, and these
 * functions keep nothing between frames.
 */
#include "scenery/Scenery.h"

#include "constructs/Tables.h"
#include "gameplay/Portals.h"
#include "scenery/SceneryInternal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace talq {

namespace {

constexpr Vec3 upAxis{0.0f, 1.0f, 0.0f};

std::uint32_t dangerColourOf(World world)
{
    // The world is checked first, so the definition is not looked up for a value outside the
    // built-in worlds; such a world gets the colour without danger.
    return dangerColours[isBuiltInWorld(world) && definitionOf(world).danger ? 1 : 0];
}

// Ambient motes: drifting, rising stars in an 11 m column around the eye.
void addMotes(VertexList& list, const ConstructDefinition& definition, const Camera& camera, float t,
              SceneryRandom& random)
{
    const ViewAxes axes = viewAxes(camera);
    const Vec3 eye = camera.eye;
    for (std::int32_t i = 0; i < definition.motesCount; ++i) {
        // Five draws per mote in a fixed order. They are separate statements because C++ leaves
        // the order of evaluation within a call's arguments open, and a changed order would move
        // the motes and the flash after them.
        const float u1 = random.next();
        const float u2 = random.next();
        const float u3 = random.next();
        const float u4 = random.next();
        const float u5 = random.next();
        const float a = 45.0f * u1 - 18.0f;
        const float b = 36.0f * u2 - 18.0f;
        // Offsets are taken from the eye, so the column travels with it. The height wraps at 11 m:
        // with u3 = u4 = 0.5 and t = 10 it is 5.5 + 6 = 11.5, which wraps to 0.5, or 1.5 m below
        // the eye.
        const Vec3 centre{eye.x + b + std::sin(0.59f * t + a),
                          eye.y - 2.0f + std::fmod(11.0f * u4 + (0.23f + 0.74f * u3) * t, 11.0f), eye.z + a};
        // The first factor twinkles between 0.46 and 1; b shifts its phase so that neighbours do
        // not pulse together.
        const float size = (0.73f + 0.27f * std::sin(3.0f * t + b)) * (0.009f + 0.026f * u5);
        addPanel(list, centre, axes.right, axes.up, size, definition.motesColour, i % 4 == 0 ? 4 : 3);
    }
}

// The Schematic's shuttle cars: the other Traveller's car between stops, then the stop cars.
void addShuttleCars(VertexList& list, const GameState& game, bool throughPortal)
{
    const DeckLayout& decks = definitionOf(World::Schematic).deckLayout;
    const VertexList& model = assetTable()[worldIndex(World::Schematic)].shuttle;
    // The shuttle stops at three of the decks: indices 0, 3 and 6.
    const float stops[3] = {decks.heights[0], decks.heights[3], decks.heights[6]};
    const Basis identity;
    auto car = [&](float height) {
        appendTransformed(list, model, {decks.shuttle.x, height, decks.shuttle.z}, identity, 1.0f);
    };
    // A stopTarget outside 0 to 2 means the Traveller is not riding. The world is tested too,
    // since the view may show the Schematic from elsewhere.
    const bool ownRiding =
        game.world == World::Schematic && game.shuttle.stopTarget >= 0 && game.shuttle.stopTarget <= 2;
    for (const RemoteTraveller& other : game.remoteTravellers) {
        if (other.world != 0 || other.transport != 0) {
            continue;
        }
        const float y = other.position.y;
        bool atStop = false;
        for (float stop : stops) {
            atStop = atStop || std::fabs(y - stop) < 0.2f;
        }
        const bool alongside = ownRiding && std::fabs(game.position.y - y) <= 1.0f;
        // A rider at a stop, or within 1 m of the Traveller's own moving car, gets no car of its
        // own, as it would overlap one drawn below.
        if (!atStop && !alongside) {
            car(y);
        }
        break; // only the first riding Traveller counts
    }
    for (std::int32_t k = 0; k < 3; ++k) {
        // While the Traveller rides, one car is drawn, at the Traveller's height, and the other
        // stops stay empty: target 1 at y = 5 gives a single car at 5. Otherwise, and in a portal
        // view, a car rests at each stop.
        if (!throughPortal && ownRiding) {
            if (k == game.shuttle.stopTarget) {
                car(game.position.y);
            }
        } else {
            car(stops[k]);
        }
    }
}

void addParticles(VertexList& list, const GameState& game, const ViewAxes& axes)
{
    for (const Particle& p : game.particles) {
        // Full size until a quarter second of life is left, then shrinking evenly: life 0.1 gives
        // 0.4 of the size. The lower clamp keeps an expired particle from a negative size.
        const float size = std::min(1.0f, std::max(0.0f, 4.0f * p.life)) * p.size;
        addPanel(list, p.position, axes.right, axes.up, size, p.colour, 4);
    }
}

// The crossed portal closing behind the Traveller.
void addArrivalPortal(VertexList& list, const GameState& game, const ViewAxes& axes)
{
    const Portal& portal = game.arrivalPortal;
    // Lengths and thicknesses below scale with s, so the portal shrinks towards its foot. A fade
    // of 0.385 is half of 0.77 and gives s = 0.5, a height of 1.62 m.
    const float s = smoothstep01(game.arrivalFade / 0.77f);
    const float w = 1.25f * s;
    const float h = 3.24f * s;
    const float theta = portal.yaw;
    const Vec3 p = portal.position;
    const Vec3 base{p.x - 0.11f * std::sin(theta), p.y + 0.015f, p.z - 0.11f * std::cos(theta)};
    // Level and at right angles to the direction (sin, cos) that the yaw gives; the posts stand w
    // to either side along it.
    const Vec3 across{std::cos(theta), 0.0f, -std::sin(theta)};
    const std::uint32_t colour = portalColour(portal.destination, portal.leadsHome);
    const Vec3 height{0.0f, h, 0.0f};
    for (float side : {-1.0f, 1.0f}) {
        const Vec3 foot = base + across * (side * w);
        addBar(list, foot, foot + height, 0.067f * s, colour, 3);
        for (int j = 0; j < 13; ++j) {
            // The fraction runs from 0 to 1 and starts again, so sparks climb the post and
            // reappear at its foot. The step of 0.39 spreads the thirteen along the height.
            const float f = std::fmod(0.95f * game.totalTime + 0.39f * static_cast<float>(j), 1.0f);
            addPanel(list, foot + upAxis * (f * h), axes.right, axes.up, 0.046f * s, colour, 4);
        }
    }
    addBar(list, base - across * w + height, base + across * w + height, 0.094f * s, colour, 4);
    for (int i = 0; i < 9; ++i) {
        const Vec3 rise = upAxis * (0.12f * static_cast<float>(i) * h);
        addBar(list, base - across * w + rise, base + across * w + rise, 0.009f * s, colour, 3);
    }
}

// The ring of streaks in front of the eye after a crossing; continues the motes' generator.
void addTransitionFlash(VertexList& list, const GameState& game, World world, const Camera& camera,
                        SceneryRandom& random)
{
    const ViewAxes axes = viewAxes(camera);
    // Falls from 1 to 0 as the flash runs out: the streaks thin to nothing while their ring widens
    // by up to 0.36.
    const float k = game.transitionFlash / 0.32f;
    const Vec3 centre = camera.eye + axes.forward * 0.79f;
    const std::uint32_t colour = dangerColourOf(world);
    for (int i = 0; i < 28; ++i) {
        // The angle is drawn before the radius; swapping the two would give a different pattern
        // from the same seed.
        const float phi = fullTurn * random.next();
        const float r = 0.19f * random.next() + 0.52f + 0.36f * (1.0f - k);
        const Vec3 d = axes.up * std::sin(phi) + axes.right * (1.46f * std::cos(phi));
        const Vec3 a = centre + d * r;
        addBar(list, a, a + d * 0.32f, 0.0049f * k, colour, 4);
    }
}

} // namespace

std::uint32_t portalColour(World destination, bool leadsHome)
{
    // Leading home outranks the destination's own colour.
    return leadsHome ? 0x64eadau : dangerColourOf(destination);
}

std::uint32_t scaledColour(std::uint32_t colour, float factor)
{
    std::uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const float c = static_cast<float>(colour >> shift & 0xffu) * factor;
        // Each channel is limited before it is shifted back, or a bright one would spill into its
        // neighbour. Fractions are cut off and bits above the low 24 dropped: 0x804020 times 1.5
        // gives 0xc06030.
        out |= static_cast<std::uint32_t>(std::clamp(c, 0.0f, 255.0f)) << shift;
    }
    return out;
}

// Adds to the list without clearing it. The world drawn can differ from game.world, as in a view
// through a portal.
void buildDynamicGeometry(VertexList& list, World world, const Camera& camera, const GameState& game,
                          bool throughPortal)
{
    // Must come before the definition is looked up; an unknown world leaves the list as it was.
    if (!isBuiltInWorld(world)) {
        return;
    }
    const ConstructDefinition& definition = definitionOf(world);
    // The same seed each time gives every mote the same draws in every frame, so time alone moves
    // it. A generator kept between frames would make them jump.
    SceneryRandom random{771};
    if (definition.motesCount >= 1) {
        addMotes(list, definition, camera, game.totalTime, random);
    }

    switch (world) {
    case World::BigMarket: buildMarketDynamics(list, game, camera, throughPortal); break;
    case World::Timberfall: buildTimberfallDynamics(list, game, camera); break;
    case World::OrbitPier: buildPierRides(list, game, camera, throughPortal); break;
    case World::CrownFoundry: buildFoundryDynamics(list, game, camera, throughPortal); break;
    case World::StarberryWorks: buildStarberryMachinery(list, game, camera, throughPortal); break;
    case World::Bounceback: buildHospitalProps(list, game, camera, throughPortal); break;
    default: break; // The Schematic has no World builder of its own
    }

    buildWorldSigns(list, game, world, camera, throughPortal);
    buildConstructActors(list, game, world, camera);
    if (world == World::Schematic && definition.deckLayout.present) {
        addShuttleCars(list, game, throughPortal);
    }
    if (throughPortal) {
        return;
    }

    buildShopDisplay(list, game, camera);
    buildBoundsWalls(list, game);
    if (game.portal.open) {
        // Marks where the portal's vertices begin, so the flag below reaches them and nothing
        // drawn earlier. The glow is added after the loop and stays unflagged.
        const std::size_t first = list.size();
        buildPortalMesh(list, game);
        if (portalOpenFade(game) < 1.0f) {
            for (std::size_t i = first; i < list.size(); ++i) {
                list[i].material += 64.0f; // the portal is still forming
            }
            buildPortalGlow(list, game);
        }
    }
    const ViewAxes axes = viewAxes(camera);
    addParticles(list, game, axes);
    if (game.arrivalFade > 0.0f) {
        addArrivalPortal(list, game, axes);
    }
    if (game.transitionFlash > 0.0f) {
        addTransitionFlash(list, game, world, camera, random);
    }
}

} // namespace talq
