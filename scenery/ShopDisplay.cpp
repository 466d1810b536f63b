/*
 * Appends view-dependent pieces to the caller's vertex list: the market offers still for sale,
 * rings that pulse on the floor around nearby drops, and a patch of each active boundary wall.
 * Both builders read the game state without changing it and take their motion from total time, so
 * they hold nothing between frames. The offers are handled before the early return for the visor,
 * so they appear without that upgrade.
 */
#include "scenery/Scenery.h"

#include "constructs/Tables.h"
#include "gameplay/CameraPose.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "scenery/SceneryInternal.h"

#include <cmath>
#include <cstddef>

namespace talq {

void buildShopDisplay(VertexList& list, const GameState& game, const Camera& camera)
{
    const Vec3 eye = camera.eye;
    const float time = game.totalTime;
    const ConstructDefinition& market = definitionOf(World::BigMarket);
    if (game.world == World::BigMarket && !market.hall.present) {
        const InteractionTarget aimed = findTarget(game);
        const std::size_t models = assetTable()[worldIndex(World::BigMarket)].models.size();
        for (std::int32_t a = 0; a < 8; ++a) {
            // The index a names the wallet item, the offer and the model alike; an item without a
            // loaded model gets no ring either.
            if (owns(game.wallet, a) || static_cast<std::size_t>(a) >= models) {
                continue;
            }
            const ShopOffer& offer = market.offers[static_cast<std::size_t>(a)];
            const Vec3 at = offer.displayPosition;
            // The heading from the eye to the offer turns the model and, through its cosine and
            // sine, lays the ring square to the line of sight. An offer straight ahead on +z gives
            // h = 0 and a ring spanned by +x and up.
            const float h = std::atan2(at.x - eye.x, at.z - eye.z);
            const bool selected = aimed.kind == TargetKind::ShopOffer && aimed.index == a;
            const Vec3 bob{at.x, at.y + 0.043f * std::sin(1.8f * time + static_cast<float>(a)), at.z};
            appendOfferModel(list, bob, a, selected ? 0.314f : 0.26f, h);
            if (selected) {
                addArc(list, at, {std::cos(h), 0.0f, -std::sin(h)}, {0.0f, 1.0f, 0.0f}, 0.398f, 0.012f, 42,
                       game.wallet.vox < offer.price ? 0xff8366 : 0x78eaff, material::brightGlow, fullTurn, 0.0f);
            }
        }
    }

    if (!isBuiltInWorld(game.world) || !isUpgradeInstalled(game.wallet, surveyVisor)) {
        return;
    }
    const std::uint64_t id = constructIds[worldIndex(game.world)];
    // The radius grows from 0.4 towards 0.66 within each second and then starts again; at time 2.5
    // it is 0.53.
    const float radius = 0.4f + 0.26f * std::fmod(time, 1.0f);
    for (const Drop& drop : game.wallet.drops) {
        if (drop.constructId != id || vectorLength(drop.position - eye) >= 14.0f) {
            continue;
        }
        addArc(list, {drop.position.x, drop.position.y + 0.032f, drop.position.z}, {1, 0, 0}, {0, 0, 1}, radius, 0.013f,
               26, 0xffce69, material::brightGlow, fullTurn, 0.0f);
    }
}

void buildBoundsWalls(VertexList& list, const GameState& game)
{
    if (game.barrierBits == 0 || !isBuiltInWorld(game.world)) {
        return;
    }
    const float b = 0.5f * static_cast<float>(definitionOf(game.world).bounds);
    struct Face {
        Vec3 normal;
        float plane;
        Vec3 a;
        Vec3 b;
    };
    // The order of the faces is the bit order of barrierBits: -x, +x, -z, +z, top, bottom.
    // Reordering the table would show the wrong walls.
    const Face faces[6] = {
        {{1, 0, 0}, -b, {0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, b, {0, 0, 1}, {0, 1, 0}},
        {{0, 0, 1}, -b, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, b, {1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, b, {1, 0, 0}, {0, 0, 1}},  {{0, 1, 0}, -b, {1, 0, 0}, {0, 0, 1}},
    };
    const Vec3 eye = eyePose(game).eye;
    for (std::size_t i = 0; i < 6; ++i) {
        if ((game.barrierBits >> i & 1u) == 0) {
            continue;
        }
        const Face& f = faces[i];
        // Slides the eye along the normal onto the plane, so the 2 by 2 square stays opposite the
        // viewer. With plane 20 and eye x 18, the centre lies at x = 18 + (20 - 18) = 20.
        const Vec3 c = eye + f.normal * (f.plane - dot(f.normal, eye));
        addTriangle(list, c - f.a - f.b, c + f.a - f.b, c + f.a + f.b, 0x80faff, material::hologram);
        addTriangle(list, c - f.a - f.b, c + f.a + f.b, c - f.a + f.b, 0x80faff, material::hologram);
    }
}

} // namespace talq
