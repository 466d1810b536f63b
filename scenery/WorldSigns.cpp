/*
 * Builds the sign boards that mark usable things in a World, with their labels and hold rings.
 * buildWorldSigns fills one SignContext with the output list, game state, camera and aimed target,
 * then walks the targets of the World being drawn; the market and the Schematic have helpers of
 * their own for this. Targets end in buildActionSigns, which drops far or unseen ones, picks a
 * colour from the aim and hold state, and appends board, rings and text to the list. The board's
 * shape is built once in local coordinates and then copied into place, so anything that differs
 * between signs belongs in buildActionSigns.
 */
#include "scenery/Scenery.h"

#include "constructs/Tables.h"
#include "gameplay/Bounceback.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Market.h"
#include "gameplay/OrbitPier.h"
#include "scenery/SceneryInternal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

namespace talq {

namespace {

constexpr Vec3 upAxis{0.0f, 1.0f, 0.0f};

// The position counts as well as kind and index, so two targets that share both but stand more
// than 0.01 apart are different signs, and just one of them lights up.
bool sameSign(const InteractionTarget& a, const InteractionTarget& b)
{
    return a.kind == b.kind && a.index == b.index && vectorLength(a.position - b.position) <= 0.01f;
}

bool hasPost(TargetKind kind)
{
    return kind == TargetKind::LiftButton || kind == TargetKind::RideGate || kind == TargetKind::CageButton ||
           kind == TargetKind::ShuttleButton || kind == TargetKind::BallotBoard;
}

void addBigMarketSigns(const SignContext& context, bool throughPortal)
{
    const GameState& game = *context.game;
    const ConstructDefinition& market = definitionOf(World::BigMarket);
    if (game.ballot.ballotId != 0) {
        for (std::int32_t i = 0; i < 3; ++i) {
            const std::int32_t vote = game.ballot.ownVote;
            // With an own vote of 1 the three boards read CLOSED, VOTED, CLOSED; with -1, no vote
            // yet, each shows the cost.
            buildActionSigns(context, ballotBoardTarget(i), vote == i ? "VOTED" : vote == -1 ? "1 VOX" : "CLOSED", {});
        }
    }
    if (!market.hall.present) {
        return;
    }
    for (const MarketShop& shop : market.hall.shops) {
        // Skips a whole shop before any of its label strings are made. The limit is wider than the
        // 21 used for single signs, because offers stand around the shop's position.
        if (vectorLength(shop.position - context.camera.eye) > 23.0f) {
            continue;
        }
        // The clamp keeps a bad offerCount from running past the fixed offerIds array; the id
        // check below does the same for the offer table.
        const std::int32_t count = std::clamp(shop.offerCount, 0, static_cast<std::int32_t>(shop.offerIds.size()));
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int32_t id = shop.offerIds[static_cast<std::size_t>(k)];
            if (id < 0 || id >= static_cast<std::int32_t>(offerCount)) {
                continue;
            }
            const ShopOffer& offer = market.offers[static_cast<std::size_t>(id)];
            const InteractionTarget target = shopTarget(id);
            const bool owned = owns(game.wallet, id);
            std::string line2 = owned ? "Owned" : std::to_string(offer.price) + " VOX";
            // A refusal shows on the aimed offer alone, while denyFlash runs. With a price of 50,
            // a wallet of 30 gives "Low VOX" and one of 80 gives "Full". An owned offer keeps
            // "Owned".
            const bool refused = !throughPortal && game.denyFlash > 0.0f &&
                                 context.aimed.kind == TargetKind::ShopOffer && context.aimed.index == id;
            if (refused && !owned) {
                line2 = game.wallet.vox < offer.price ? "Low VOX" : "Full";
            }
            buildActionSigns(context, target, id == 14 ? std::string("Pearl coupe") : offer.name, line2);
        }
    }
    for (std::int32_t lift = 0; lift < 2; ++lift) {
        // The car rests at the own level (level 1 through the portal) unless someone drives it.
        float rest = marketLevelHeight(1);
        if (!throughPortal) {
            rest = marketLevelHeight(currentMarketLevel(game.position.y));
        }
        const float h = sharedLiftHeight(game, 1, lift, rest);
        for (std::int32_t n = 0; n < 3; ++n) {
            buildActionSigns(context, liftButtonTarget(TargetKind::LiftButton, lift, h, n),
                             market.hall.levels[static_cast<std::size_t>(n)].label, {});
        }
    }
}

void addSchematicSigns(const SignContext& context, bool throughPortal)
{
    const GameState& game = *context.game;
    const DeckLayout& decks = definitionOf(World::Schematic).deckLayout;
    if (!decks.present) {
        return;
    }
    static const std::string names[3] = {"-42", "G", "+42"};
    const bool riding = !throughPortal && game.shuttle.stopTarget >= 0 && game.shuttle.stopTarget <= 2;
    for (std::int32_t stop = 0; stop < 3; ++stop) {
        // Heights are read in steps of three, so stops 0, 1 and 2 use entries 0, 3 and 6.
        float h = decks.heights[static_cast<std::size_t>(stop * 3)];
        // During an own ride the buttons travel with the rider. With stopTarget 2, stops 0 and 1
        // are skipped and stop 2 is placed at the player's height instead of heights[6]. Through a
        // portal the three stops stay at their decks.
        if (riding) {
            if (stop != game.shuttle.stopTarget) {
                continue;
            }
            h = game.position.y;
        }
        for (std::int32_t n = 0; n < 3; ++n) {
            buildActionSigns(context, liftButtonTarget(TargetKind::ShuttleButton, stop, h, n), names[n], {});
        }
    }
}

} // namespace

// Appends one sign. line1 is the label, and an empty one gives a board without a text panel; line2
// is drawn for shop offers and ignored for other kinds.
void buildActionSigns(const SignContext& context, const InteractionTarget& target, const std::string& line1,
                      const std::string& line2)
{
    if (target.index < 0) {
        return; // the empty target has no sign
    }
    const Camera& camera = context.camera;
    const float distance = vectorLength(target.position - camera.eye);
    if (distance > 21.0f || !inFront(camera, target.position, 0.7f)) {
        return;
    }
    VertexList& list = *context.list;
    const GameState& game = *context.game;
    // The hold belongs to the player's own World, so a sign seen through a portal never counts as
    // held, even if its kind, index and position match.
    const bool held = !context.throughPortal && sameSign(game.target, target);
    const bool aimed = sameSign(context.aimed, target);
    const bool done = held && game.holdOffAfterResult > 0.0f;
    // The order of these tests is the priority: a finished hold wins, then an aimed target that
    // cannot be used, then plain aim or hold. A held target skips the refusal colour, so it does
    // not change in the middle of a hold.
    std::uint32_t colour = 0x60eaff;
    if (done) {
        colour = 0x86ffb3;
    } else if (aimed && !held && !canUseTarget(game, target)) {
        colour = 0xff654c;
    } else if (aimed || held) {
        colour = 0xffbf54;
    }

    // The sign's axes: r runs sideways, u up the board and n out of its face. With tilt 0, u is
    // straight up and n equals the facing; a quarter turn would give u = -f and n = up, a board
    // lying flat. r takes its length from f's x and z, so the facing must be level and of unit
    // length.
    const Vec3 f = target.facing;
    const float rho = target.tilt;
    const Vec3 r{-f.z, 0.0f, f.x};
    const Vec3 u = upAxis * std::cos(rho) - f * std::sin(rho);
    const Vec3 n = f * std::cos(rho) + upAxis * std::sin(rho);
    const Vec3 p = target.position;

    if (hasPost(target.kind)) {
        // The post is placed along f and the world's up axis, not u and n, so it stays upright
        // when the board tilts. It starts 1.15 below the sign's centre and is 1.12 tall, ending
        // 0.03 below the centre and 0.11 behind it.
        const Vec3 b = p - f * 0.11f - Vec3{0.0f, 1.15f, 0.0f};
        addTube(list, b, b + Vec3{0.0f, 1.12f, 0.0f}, 0.102f, 0.074f, 8, 0x142441, material::metal, 0.0f, true);
        addTube(list, b, b + Vec3{0.0f, 0.12f, 0.0f}, 0.18f, 0.14f, 8, 0xda9840, material::metal, 0.0f, true);
        addTube(list, b + Vec3{0.0f, 0.85f, 0.0f}, b + Vec3{0.0f, 0.895f, 0.0f}, 0.104f, 0.104f, 8, 0xffbf54,
                material::glow, 0.0f, true);
    }

    Basis frame;
    frame.rows[0] = r;
    frame.rows[1] = u;
    // The board model has its front towards negative z, so the third row is -n to turn that front
    // outwards.
    frame.rows[2] = -n;
    appendTransformed(list, signBoardModel(), p, frame, 1.0f);

    if (aimed || held) {
        // The track for the hold ring runs between the model's two circles at 0.197 and 0.22, and
        // 0.02 out along n to clear the model's foremost layer at 0.017.
        addArc(list, p + n * 0.02f, r, u, 0.208f, 0.011f, 80, 0x396782, material::plain, fullTurn, 0.0f);
        if (held) {
            // A finished hold shows a full ring whatever holdProgress says by then. Otherwise the
            // negative sweep grows from the quarter-turn point, so progress 0.25 covers a quarter
            // of the ring. It lies 0.002 in front of the track so the two do not flicker.
            const float progress = done ? 1.0f : game.holdProgress;
            if (progress > 0.0f) {
                addArc(list, p + n * 0.022f, r, u, 0.208f, 0.012f, 96, colour, 4, -fullTurn * progress,
                       fullTurn * 0.25f);
            }
        }
        addArc(list, p + n * 0.02f, r, u, 0.22f, 0.003f, 64, colour, 4, fullTurn, 0.0f);
    }

    // Boards remain visible up to 21, but text is costly and unreadable at a distance, so it stops
    // at 11.
    if (line1.empty() || distance > 11.0f) {
        return;
    }
    const bool plain = target.kind != TargetKind::ShopOffer;
    const Vec3 panel = p + u * (plain ? 0.389f : 0.403f);
    addBox(list, panel - n * 0.036f, r * (plain ? 0.337f : 0.527f), u * (plain ? 0.091f : 0.109f), n * 0.049f, 0x08182d,
           material::metal);
    // Underline and text stand at 0.015 and 0.017 along n, so the text stays in front.
    const Vec3 underline = panel - u * 0.084f + n * 0.015f;
    addBar(list, underline - r * 0.31f, underline + r * 0.31f, 0.006f, colour, 3);
    addStrokeText(list, line1, panel + n * 0.017f + u * (plain ? 0.0f : 0.051f), r, u, plain ? 0.094f : 0.062f,
                  0xf9e8bb, 0.94f);
    if (!plain) {
        // The price stands below the name, clear of it and above the underline.
        addStrokeText(list, line2, panel + n * 0.017f - u * 0.034f, r, u, 0.055f, colour, 0.94f);
    }
}

void buildWorldSigns(VertexList& list, const GameState& game, World world, const Camera& camera, bool throughPortal)
{
    if (!isBuiltInWorld(world) || world == World::Timberfall) {
        return;
    }
    SignContext context;
    context.list = &list;
    context.game = &game;
    context.camera = camera;
    context.throughPortal = throughPortal;
    // Through a portal aimed keeps its default value, since findTarget works from the player's own
    // game state.
    if (!throughPortal) {
        context.aimed = findTarget(game);
    }
    auto sign = [&context](const InteractionTarget& t, const std::string& a, const std::string& b) {
        buildActionSigns(context, t, a, b);
    };

    switch (world) {
    case World::Schematic:
        placeBallotBoards(list, game, world, camera);
        addSchematicSigns(context, throughPortal);
        break;
    case World::BigMarket:
        placeBallotBoards(list, game, world, camera);
        addBigMarketSigns(context, throughPortal);
        break;
    case World::OrbitPier:
        for (std::int32_t i = 0; i < 4; ++i) {
            sign(rideGateTarget(i), {}, {});
        }
        break;
    case World::CrownFoundry: {
        for (std::int32_t i = 0; i < 3; ++i) {
            sign(leverTarget(i), {}, {});
        }
        static const std::string names[3] = {"G", "01", "CROWN"};
        // The cage has a set of three buttons on each floor, nine signs in all, and each set
        // offers the same three destinations.
        for (float floor : {0.0f, 24.0f, 56.0f}) {
            for (std::int32_t n = 0; n < 3; ++n) {
                sign(liftButtonTarget(TargetKind::CageButton, 0, floor, n), names[n], {});
            }
        }
        break;
    }
    case World::StarberryWorks: {
        for (std::int32_t i = 0; i < 7; ++i) {
            sign(starberryStationTarget(i, 0.0f), {}, {});
        }
        // Station 7 moves with the lift, unlike stations 0 to 6, which are asked for at height 0.
        // Its label names the way it will go: UP below height 6, DOWN from 6 on.
        const float fallback = throughPortal ? 0.0f : game.starberry.liftHeight;
        const float g = sharedLiftHeight(game, 5, 0, fallback);
        sign(starberryStationTarget(7, g), g < 6.0f ? "UP" : "DOWN", {});
        break;
    }
    case World::Bounceback: forEachCareTarget(game, throughPortal, sign); break;
    default: break;
    }
}

// Adds an eight-sided plate with half width a, half height b and corners cut by c, which must stay
// below both. The front is at z and the walls run back to z + depth; no back face is made. With a
// = 0.345 and c = 0.058 the top edge runs from x = -0.287 to 0.287.
void addChamferedPanel(VertexList& list, float a, float b, float c, float z, float depth, std::uint32_t colour,
                       std::int32_t material)
{
    const Vec3 corners[8] = {
        {c - a, b, z},  {a - c, b, z},  {a, b - c, z},  {a, c - b, z},
        {a - c, -b, z}, {c - a, -b, z}, {-a, c - b, z}, {-a, b - c, z},
    };
    const Vec3 centre{0.0f, 0.0f, z};
    const Vec3 back{0.0f, 0.0f, depth};
    for (int i = 0; i < 8; ++i) {
        const Vec3 p = corners[i];
        // The remainder joins the last corner to the first and closes the outline.
        const Vec3 q = corners[(i + 1) % 8];
        addTriangle(list, centre, p, q, colour, material);
        addTriangle(list, p, q, q + back, colour, material);
        addTriangle(list, p, q + back, p + back, colour, material);
    }
}

void buildSignBoard(VertexList& list)
{
    const Vec3 x{1.0f, 0.0f, 0.0f};
    const Vec3 y{0.0f, 1.0f, 0.0f};
    // Each plate is smaller than the one before and its front lies further towards negative z, so
    // a rim of the previous one shows around it. The glowing plate, for instance, leaves a rim of
    // 0.322 - 0.317 = 0.005. Keep both orders when changing sizes, or a plate hides the next.
    addChamferedPanel(list, 0.345f, 0.296f, 0.058f, 0.018f, 0.094f, 0x142441, material::windowWall);
    addChamferedPanel(list, 0.339f, 0.29f, 0.052f, -0.009f, 0.055f, 0xd99642, material::ground);
    addChamferedPanel(list, 0.322f, 0.273f, 0.052f, -0.011f, 0.012f, 0xffbb53, material::glow);
    addChamferedPanel(list, 0.317f, 0.268f, 0.05f, -0.013f, 0.009f, 0x081326, material::windowWall);
    addChamferedPanel(list, 0.302f, 0.253f, 0.043f, -0.014f, 0.004f, 0x073655, material::windowWall);

    for (float sx : {-1.0f, 1.0f}) {
        for (float sy : {-1.0f, 1.0f}) {
            const Vec3 stud{0.273f * sx, 0.217f * sy, -0.016f};
            addPanel(list, stud, x, y, 0.022f, 0xffbb53, material::brightGlow);
            // Four segments starting at an eighth of a turn make a square outline with its sides
            // along x and y.
            addArc(list, stud, x, y, 0.023f, 0.002f, 4, 0xd99642, material::ground, fullTurn, fullTurn / 8.0f);
        }
    }

    addArc(list, {0.0f, 0.0f, -0.016f}, x, y, 0.197f, 0.002f, 72, 0x46eaff, material::glow, fullTurn, 0.0f);
    addArc(list, {0.0f, 0.0f, -0.016f}, x, y, 0.22f, 0.002f, 72, 0x46eaff, material::glow, fullTurn, 0.0f);
    // Sixty ticks, with every fifth one wider and brighter, so the twelve major ticks stand 30
    // degrees apart.
    for (int i = 0; i < 60; ++i) {
        const bool major = i % 5 == 0;
        addArc(list, {0.0f, 0.0f, -0.017f}, x, y, 0.233f, major ? 0.013f : 0.006f, 3, 0x46eaff, major ? 4 : 0, 0.018f,
               static_cast<float>(i) * fullTurn / 60.0f);
    }

    constexpr std::uint32_t hand = 0x62faff;
    constexpr float z = -0.017f;
    addBlob(list, {-0.01f, -0.043f, z}, {0.073f, 0.071f, 0.001f}, hand, 4, 24, 10, 0.0f);
    for (int j = 0; j < 5; ++j) {
        const float fj = static_cast<float>(j);
        Vec3 root{0.037f * fj - 0.067f, -0.047f, z};
        // The parabola gives the fingers their uneven lengths: for j = 0 to 3 the tips reach 0.07,
        // 0.109, 0.122 and 0.109. The thumb, j = 4, replaces both points.
        Vec3 tip{0.046f * fj - 0.083f, 0.122f - 0.013f * (fj - 2.0f) * (fj - 2.0f), z};
        if (j == 4) {
            root = {0.025f, -0.071f, z};
            tip = {0.115f, 0.013f, z};
        }
        const Vec3 along = normalise(tip - root);
        // Half the finger's width, at right angles to it. It equals the radius of the blob at the
        // tip, so the end looks rounded without a step.
        const Vec3 side = Vec3{-along.y, along.x, 0.0f} * 0.013f;
        addTriangle(list, root - side, root + side, tip + side, hand, 4);
        addTriangle(list, root - side, tip + side, tip - side, hand, 4);
        addBlob(list, tip, {0.013f, 0.013f, 0.001f}, hand, 4, 10, 4, 0.0f);
    }
}

// The first call builds the model and later calls return the same list, so it must not depend on
// game state.
const VertexList& signBoardModel()
{
    static const VertexList model = [] {
        VertexList list;
        buildSignBoard(list);
        return list;
    }();
    return model;
}

} // namespace talq
