/*
 * Appends the moving parts of the Big Market to a vertex list: lift cars, water court with its
 * clock, turntable and shops. buildMarketDynamics works out the view axes and the viewer's level
 * once and hands them to the helpers, which only add triangles and leave the game state alone.
 * Motion is computed afresh from game.totalTime, so nothing is remembered between calls. Through a
 * portal the player's own position, lift ride, target and purchases belong to another place, so
 * throughPortal switches them off wherever they would shape the picture.
 */
#include "scenery/Scenery.h"

#include "constructs/Tables.h"
#include "gameplay/Interaction.h"
#include "gameplay/Market.h"
#include "scenery/SceneryInternal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace talq {

namespace {

// Strictly in front of the eye by the margin.
bool aheadBy(const Camera& camera, Vec3 forward, Vec3 point, float margin)
{
    // The margin reaches behind the eye: with 3.6, a point 3 units behind still passes because -3
    // > -3.6. A wide object is thus kept while its near side may still be in view.
    return dot(point - camera.eye, forward) > -margin;
}

// An offer model when it is installed; a missing one draws nothing.
void addOffer(VertexList& list, Vec3 position, std::int32_t offer, float scale, float yaw)
{
    // The sign is tested before the cast, so only ids from 0 up are compared with the number of
    // loaded models.
    const std::size_t count = assetTable()[worldIndex(World::BigMarket)].models.size();
    if (offer >= 0 && static_cast<std::size_t>(offer) < count) {
        appendOfferModel(list, position, offer, scale, yaw);
    }
}

void addLifts(VertexList& list, const GameState& game, const Camera& camera, const ViewAxes& axes, bool throughPortal,
              std::int32_t ownLevel)
{
    const ConstructDefinition& def = definitionOf(World::BigMarket);
    const VertexList& car = assetTable()[worldIndex(World::BigMarket)].marketProps[0];
    const float t = game.totalTime;
    const std::int32_t standingIn = throughPortal ? -1 : marketLiftAt(game);
    for (std::int32_t i = 0; i < 2; ++i) {
        const MarketLift& lift = def.hall.lifts[static_cast<std::size_t>(i)];
        const RemoteTraveller* rider = nullptr;
        // The first match wins: if several travellers ride the same car, the earliest in the list
        // sets its height.
        for (const RemoteTraveller& other : game.remoteTravellers) {
            if (other.world == static_cast<std::int32_t>(World::BigMarket) && other.transport == i) {
                rider = &other;
                break;
            }
        }
        const bool ownTravel = !throughPortal && game.market.liftCar == i;
        // Through a portal a ridden car still counts as unoccupied, so it keeps its plates and
        // slow lights even while its height follows the rider.
        const bool occupied = !throughPortal && (ownTravel || rider != nullptr);
        const Vec3 at = lift.position;
        if (!aheadBy(camera, axes.forward, at, 3.6f)) {
            continue;
        }
        // A car waits at the viewer's level unless somebody moves it. The player's own ride comes
        // first; a remote rider counts only for a car other than standingIn, so the floor is not
        // drawn away from under the player. Through a portal standingIn is -1 and excludes no car.
        float height = def.hall.levels[static_cast<std::size_t>(ownLevel)].height;
        if (ownTravel) {
            height = game.position.y;
        } else if (rider != nullptr && standingIn != i) {
            height = rider->position.y;
        }
        appendTransformed(list, car, {at.x, at.y + height, at.z}, Basis{}, 1.0f);
        if (!occupied) {
            // A plate closes the shaft at each of the lowest three levels except the one where the
            // car waits. It ends 0.02 below the floor: for a level at 7 it spans 6.73 to 6.98.
            for (std::int32_t k = 0; k < 3; ++k) {
                if (k == ownLevel) {
                    continue;
                }
                const float y = at.y + def.hall.levels[static_cast<std::size_t>(k)].height - 0.27f;
                addTube(list, {at.x, y, at.z}, {at.x, y + 0.25f, at.z}, lift.radius, lift.radius, 40, 0x103453,
                        material::metal, 0.0f, true);
            }
        }
        const float speed = occupied ? 1.36f : 0.34f;
        for (std::int32_t j = 0; j < 8; ++j) {
            const float phi = fullTurn * static_cast<float>(j) / 8.0f + 0.16f * t;
            // Each light climbs 2.51 units as f runs from 0 to 1, and the step of 0.37 per light
            // keeps them from rising together. The panel size follows sin(pi * f), which is zero
            // at both ends, so the jump back to the bottom is not seen.
            const float f = fraction(speed * t + 0.37f * static_cast<float>(j));
            const float r = lift.radius - 0.045f;
            addPanel(list, at + Vec3{r * std::sin(phi), height + 0.12f + 2.51f * f, r * std::cos(phi)}, axes.right,
                     axes.up, 0.078f * std::sin(pi * f), 0x6decff, material::brightGlow);
        }
    }
}

void addClock(VertexList& list, float t)
{
    for (std::int32_t c = 0; c < 2; ++c) {
        // The first hand turns once in 3600 units of t from a fixed starting angle, the second
        // once in 60. The second also hangs 0.1 lower, so the two can cross without touching
        // planes.
        const float g = c == 0 ? fullTurn * t / 3600.0f + 1.8221238f : fullTurn * t / 60.0f;
        const float y = 19.54f - 0.1f * static_cast<float>(c);
        const float length = c == 0 ? 5.88f : 6.41f;
        const float s = std::sin(g);
        const float co = std::cos(g);
        const Vec3 tip{length * s, y, length * co};
        const Vec3 across{co, 0.0f, -s};
        const Vec3 along{s, 0.0f, co};
        addBar(list, {-1.35f * s, y, -1.35f * co}, tip, c == 0 ? 0.197f : 0.095f, 0xd79b43, material::ground);
        addBar(list, {0.0f, y - 0.116f, 0.0f}, {tip.x, y - 0.116f, tip.z}, 0.041f, c == 0 ? 0xffce81 : 0x74edff,
               material::glow);
        addPanel(list, {tip.x, y - 0.144f, tip.z}, across, along, 0.349f, 0xffdc92, material::brightGlow);
        // The ring sits behind the pivot, opposite the tip. Its near edge is at 1.64 - 0.297 =
        // 1.343, which meets the tail of the bar at 1.35.
        addArc(list, {-1.64f * s, y, -1.64f * co}, across, along, 0.297f, 0.113f, 16, 0xd79b43, material::ground,
               fullTurn, 0.0f);
    }
    addSpindle(list, {0.0f, 19.31f, 0.0f}, 0.476f, 0xffc668, material::brightGlow);
}

void addJets(VertexList& list, const Camera& camera, const ViewAxes& axes, float t)
{
    const Vec3 flat0{1.0f, 0.0f, 0.0f};
    const Vec3 flat1{0.0f, 0.0f, 1.0f};
    for (std::int32_t j = 0; j < 8; ++j) {
        const float n = (static_cast<float>(j) + 0.5f) * fullTurn / 8.0f;
        const float sn = std::sin(n);
        const float cn = std::cos(n);
        const Vec3 base{7.144f * sn, 0.498f, 7.144f * cn};
        const float peak = j % 2 == 1 ? 0.782f : 0.437f;
        if (!aheadBy(camera, axes.forward, base, 3.0f)) {
            continue;
        }
        // A parabola from the rim inwards: f = 0 and f = 1 both lie at height 0.498, and f = 0.5
        // adds exactly peak, since 4 * 0.5 * 0.5 = 1.
        auto path = [&](float f) {
            return Vec3{base.x - 2.39f * f * sn, 0.498f + 4.0f * peak * f * (1.0f - f), base.z - 2.39f * f * cn};
        };
        // Two thin ribbons, one flat and one upright, cross along the path so that the jet keeps
        // some width from above and from the side.
        const Vec3 side{0.018f * cn, 0.0f, -0.018f * sn};
        const Vec3 rise{0.0f, 0.017f, 0.0f};
        for (std::int32_t k = 0; k < 12; ++k) {
            const Vec3 c0 = path(static_cast<float>(k) / 12.0f);
            const Vec3 c1 = path(static_cast<float>(k + 1) / 12.0f);
            addTriangle(list, c0 - side, c0 + side, c1 + side, 0x43bfd5, material::molten);
            addTriangle(list, c0 - side, c1 + side, c1 - side, 0x43bfd5, material::molten);
            addTriangle(list, c0 - rise, c0 + rise, c1 + rise, 0x43bfd5, material::molten);
            addTriangle(list, c0 - rise, c1 + rise, c1 - rise, 0x43bfd5, material::molten);
        }
        // A body thrown to height h is in the air for sqrt(8h / g), so this rate is one flight per
        // loop. A peak of 0.782 gives about 1.25 loops per unit of t, one of 0.437 about 1.68. The
        // landing ring shares x, so it starts small just as the drop lands and thins to nothing by
        // the next landing.
        const float x = fraction(std::sqrt(9.81f / (8.0f * peak)) * t + 0.431f * static_cast<float>(j));
        addPanel(list, path(x), axes.right, axes.up, 0.077f, 0x98fcff, material::brightGlow);
        addArc(list, path(1.0f), flat0, flat1, 0.044f + 0.46f * x, 0.021f * (1.0f - x), 18, 0x55dbff, material::glow,
               fullTurn, 0.0f);
    }
}

void addWaterCourt(VertexList& list, const Camera& camera, const ViewAxes& axes, float t)
{
    const ConstructDefinition& def = definitionOf(World::BigMarket);
    const WorldAssets& assets = assetTable()[worldIndex(World::BigMarket)];
    appendTransformed(list, assets.marketProps[1], {}, yawFrame(def.hall.rotation[0] * t), 1.0f);
    appendTransformed(list, assets.marketProps[2], {0.0f, 5.61f + 0.19f * std::sin(1.18f * t), 0.0f},
                      yawFrame(def.hall.rotation[1] * t), 1.0f);
    // The margin of 7 covers the longer hand with its tip panel, 6.41 + 0.349 = 6.759 from the
    // centre.
    if (aheadBy(camera, axes.forward, {0.0f, 19.65f, 0.0f}, 7.0f)) {
        addClock(list, t);
    }
    for (std::int32_t i = 0; i < 5; ++i) {
        const float f = fraction(0.2f * static_cast<float>(i) + 0.274f * t);
        addArc(list, {0.0f, 0.504f, 0.0f}, {1, 0, 0}, {0, 0, 1}, 3.495f + 3.47f * f, 0.005f + 0.039f * (1.0f - f), 64,
               0x54edff, material::glow, fullTurn, 0.0f);
    }
    addJets(list, camera, axes, t);
    // The fixed seed restarts the sequence on every call, so a drop keeps its own four numbers and
    // moves only through t. The draws are separate statements because the order of evaluation
    // inside one argument list is not fixed.
    SceneryRandom random{11485u};
    for (std::int32_t j = 0; j < 156; ++j) {
        const float u1 = random.next();
        const float u2 = random.next();
        const float u3 = random.next();
        const float u4 = random.next();
        const float a = fullTurn * u1 + 0.124f * t;
        const float r = 3.2f + 1.1f * u2;
        // Squaring p makes the drop speed up as it falls, from 21.94 down to 0.54.
        const float p = fraction(u3 + 0.479f * t);
        addPanel(list, {r * std::sin(a), 21.94f - 21.4f * p * p, r * std::cos(a)}, axes.right, axes.up,
                 0.014f + 0.065f * u4, j % 5 == 0 ? 0xffc062 : 0x61f8ff, material::brightGlow);
    }
}

void addShop(VertexList& list, const GameState& game, const Camera& camera, const ViewAxes& axes, bool throughPortal,
             std::int32_t ownLevel, std::int32_t aimed, std::int32_t i)
{
    const ConstructDefinition& def = definitionOf(World::BigMarket);
    const MarketShop& shop = def.hall.shops[static_cast<std::size_t>(i)];
    const Vec3 eye = camera.eye;
    const float t = game.totalTime;
    const bool lowFloor = eye.y < -0.54f;
    // Below the threshold only level 0 shops pass, above it only levels 1 and 2; a shop on another
    // level is not drawn.
    if (lowFloor ? shop.level != 0 : shop.level != 1 && shop.level != 2) {
        return;
    }
    const Vec3 s = shop.position;
    // Shops on either side of z = 0 are half a turn apart. The signs push the figure and show
    // pieces away from z = 0 on both sides: at z = 9.8 sigma is -1 and the figure stands at
    // 11.881.
    const float sigma = s.z > 0.0f ? -1.0f : 1.0f;
    const float rho = -sigma;
    const float baseYaw = s.z > 0.0f ? 0.0f : pi;
    if (!aheadBy(camera, axes.forward, s, 9.0f)) {
        return;
    }
    const float distance = vectorLength(eye - s);
    // Detail falls away with distance: show pieces last to 50 on the viewer's level and 37 on
    // others, the figure to 35 and the shelf items to 31.
    if (distance > 50.0f || (distance > 37.0f && shop.level != ownLevel)) {
        return;
    }
    const float fi = static_cast<float>(i);
    if (distance < 35.0f) {
        const Vec3 v = s + Vec3{0.0f, 0.0f, -2.081f * sigma};
        // The weight w is 0 from 7.5 units away and reaches 1 at 2.5. It fades the idle sway out
        // while the turn towards the eye, held to 0.58 radians, fades in.
        const float w = smoothstep01(std::clamp((7.5f - distance) / 5.0f, 0.0f, 1.0f));
        const float lean = std::clamp(0.187f * rho * (eye.x - v.x), -0.58f, 0.58f);
        const float yaw = 0.104f * std::sin(fi + 0.84f * t) * (1.0f - w) + baseYaw - w * lean;
        appendTransformed(list, assetTable()[worldIndex(World::BigMarket)].marketProps[4],
                          v + Vec3{0.0f, 0.049f + 0.037f * std::sin(1.67f * t + fi), 0.0f}, yawFrame(yaw), 1.0f);
    }
    const std::int32_t count = std::clamp(shop.offerCount, 0, 4);
    for (std::int32_t j = 0; j < count; ++j) {
        const std::int32_t offer = shop.offerIds[static_cast<std::size_t>(j)];
        const float fj = static_cast<float>(j);
        const float tau = 0.948f * t + fi + fj;
        if (distance < 31.0f && offer >= 0 && offer < static_cast<std::int32_t>(offerCount)) {
            const Vec3 q = def.offers[static_cast<std::size_t>(offer)].displayPosition;
            float hover = 0.0f;
            float presence = 1.0f;
            if (!throughPortal) {
                if (game.target.kind == TargetKind::ShopOffer && game.target.index == offer) {
                    hover = smoothstep01(game.reach);
                }
                // The bought item stays hidden until pickUpTimer falls below 0.224, then grows
                // back: at 0.112 presence is 0.5 and the scale 0.157.
                if (offer == game.market.lastBoughtOffer) {
                    presence = smoothstep01(1.0f - game.pickUpTimer / 0.224f);
                }
            }
            if (presence > 0.0f) {
                addOffer(list, q + Vec3{0.0f, 0.047f * std::sin(1.79f * tau) * (1.0f - hover), 0.0f}, offer,
                         (0.314f + 0.078f * hover) * presence, 0.336f * std::sin(tau) * (1.0f - hover) + baseYaw);
                // The two arcs are half a turn apart and wait until a bought item has almost fully
                // grown back.
                if (offer == aimed && presence > 0.99f) {
                    addArc(list, q, {rho, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.465f, 0.008f, 48, 0x55eeff,
                           material::brightGlow, 2.31f, 1.41f * t);
                    addArc(list, q, {rho, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.465f, 0.008f, 48, 0xffc66e,
                           material::brightGlow, 2.31f, 1.41f * t + pi);
                }
            }
        }
        if (j < 2) {
            // The first two offers also stand as large show pieces beside the shop. They ignore
            // presence, so they stay in place while the shelf item is gone.
            const Vec3 g = s + Vec3{(j == 1 ? 5.736f : -5.736f) * rho, 0.0f, -1.236f * sigma};
            const bool vehicle = shop.level == 0 && i != 2;
            const float lift = vehicle ? 1.563f : 2.184f;
            addOffer(list, g + Vec3{0.0f, lift + 0.061f * std::sin(tau), 0.0f}, offer, vehicle ? 1.485f : 1.09f,
                     0.516f * std::sin(fj + fi + 0.65f * t) + baseYaw);
            addArc(list, g + Vec3{0.0f, 1.036f, 0.0f}, {1, 0, 0}, {0, 0, 1}, 1.206f, 0.023f, 48, 0x44edff,
                   material::brightGlow, 4.05f, fi + t);
        }
    }
}

} // namespace

void buildMarketDynamics(VertexList& list, const GameState& game, const Camera& camera, bool throughPortal)
{
    const ConstructDefinition& def = definitionOf(World::BigMarket);
    if (!def.hall.present) {
        return;
    }
    const ViewAxes axes = viewAxes(camera);
    const float t = game.totalTime;
    // Level 1 is fixed for the portal view because game.position is then a place in another world.
    const std::int32_t ownLevel = throughPortal ? 1 : currentMarketLevel(game.position.y);
    addLifts(list, game, camera, axes, throughPortal, ownLevel);
    if (camera.eye.y > -0.6f) {
        addWaterCourt(list, camera, axes, t);
    } else {
        const float h0 = def.hall.levels[0].height;
        const float turn = def.hall.rotation[2] * t;
        appendTransformed(list, assetTable()[worldIndex(World::BigMarket)].marketProps[3], {0.0f, h0, 0.0f},
                          yawFrame(turn), 1.0f);
        // The offer uses the same angle as the turntable, so it turns with it instead of sliding
        // on it.
        addOffer(list, {0.0f, h0 + 1.866f, 0.0f}, 14, 3.64f, turn);
    }
    std::int32_t aimed = -1;
    if (!throughPortal) {
        const InteractionTarget target = findTarget(game);
        if (target.kind == TargetKind::ShopOffer) {
            aimed = target.index;
        }
    }
    for (std::int32_t i = 0; i < 12; ++i) {
        addShop(list, game, camera, axes, throughPortal, ownLevel, aimed, i);
    }
}

} // namespace talq
