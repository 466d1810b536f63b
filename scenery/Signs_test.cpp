// World signs and ballot boards.
#include "scenery/Scenery.h"

#include "gameplay/Interaction.h"
#include "gameplay/OrbitPier.h"
#include "scenery/SceneryInternal.h"
#include "scenery/SceneryTestWorlds.h"

#include <cmath>
#include <string>

namespace talq {
namespace {

using testing::countColour;
using testing::definitionFor;

// Expected vertex counts, three to a triangle. They pin the exact geometry, so a change to the
// board, post or rings must change them too.
constexpr std::size_t boardVertices = 4722;
constexpr std::size_t postVertices = 288;
// The 480 vertices belong to the dark ring and the 384 to the coloured outer ring, which is drawn
// last.
constexpr std::size_t aimRings = 480 + 384;
constexpr std::size_t progressArc = 576;

// Measures signs by vertex count and colour. Each test sets up the game and camera, draws into the
// shared list and compares the total with the constants above.
class WorldSigns : public testing::SceneryTest {
protected:
    // The game and list go in by address, so a test may still change the game after making its
    // context.
    SignContext context()
    {
        SignContext c;
        c.list = &list;
        c.game = &game;
        c.camera = camera;
        return c;
    }

    // A gate straight ahead at eye height that faces back towards the viewer; a negative distance
    // puts it behind the eye.
    static InteractionTarget gate(float distance)
    {
        InteractionTarget t;
        t.kind = TargetKind::RideGate;
        t.index = 0;
        t.position = {0.0f, 1.6f, distance};
        t.facing = {0.0f, 0.0f, -1.0f};
        return t;
    }

    // Clears the list first, so the returned size is that of this one sign. A null context means a
    // fresh one from the fixture.
    std::size_t sign(const InteractionTarget& t, const std::string& line1 = {}, const SignContext* c = nullptr)
    {
        list.clear();
        buildActionSigns(c ? *c : context(), t, line1, {});
        return list.size();
    }
};

TEST_F(WorldSigns, TheBoardModelIsBuiltOnce)
{
    // The equal addresses show that later calls return the same list, and the loop keeps the model
    // within its half extents of 0.345 by 0.296.
    EXPECT_EQ(signBoardModel().size(), boardVertices);
    EXPECT_EQ(&signBoardModel(), &signBoardModel());
    for (const Vertex& v : signBoardModel()) {
        EXPECT_LE(std::fabs(v.position.x), 0.345f + 1e-6f);
        EXPECT_LE(std::fabs(v.position.y), 0.296f + 1e-6f);
    }
}

TEST_F(WorldSigns, DrawnOnlyWithin21MetresAndFacingTheViewer)
{
    // At 15 m the sign is drawn but its text is not, so a non-empty line adds nothing to the
    // count.
    EXPECT_EQ(sign(gate(15.0f), "G"), boardVertices + postVertices); // text only within 11 m
    EXPECT_EQ(sign(gate(21.5f), "G"), 0u);
    EXPECT_EQ(sign(gate(-1.0f)), 0u);                           // behind the eye
    EXPECT_EQ(sign(gate(-0.6f)), boardVertices + postVertices); // within the 0.7 m margin
    EXPECT_GT(sign(gate(5.0f), "G"), boardVertices + postVertices + 72u);
    EXPECT_EQ(sign(gate(5.0f), ""), boardVertices + postVertices); // no line 1, no text
    InteractionTarget none = gate(5.0f);
    // A target with a negative index stands for no target and draws nothing, even at a distance
    // that is otherwise in range.
    none.index = -1;
    EXPECT_EQ(sign(none), 0u);

    // The board faces the viewer: its front panel lies on the viewer's side of the target.
    sign(gate(5.0f));
    // Skips the 288 post vertices and then four pieces of 72 vertices, which is 24 triangles each,
    // to reach index 576.
    const Vec3 front = list[postVertices + 4 * 72].position; // the centre of the front panel
    EXPECT_LT(front.z, 5.0f);
}

TEST_F(WorldSigns, RingsAndColourFollowAimHoldAndSuccess)
{
    const InteractionTarget usable = gate(4.0f);
    InteractionTarget offer = usable;
    offer.kind = TargetKind::ShopOffer;
    // The offer must be unusable at this price, or the last row of the table would not reach the
    // refusal colour; the assertion below guards that.
    definitionFor(World::BigMarket).offers[0].price = 5;
    ASSERT_FALSE(canUseTarget(game, offer));

    struct Case {
        InteractionTarget target;
        bool aimed;
        bool held;
        float success;
        std::size_t rings;
        std::uint32_t colour;
    };
    // The rows cover aiming alone, holding, holding with a fresh success, and aiming at something
    // unusable. Holding adds the progress arc to the two rings, and a success time above zero
    // changes the colour but not the count.
    const Case cases[] = {
        {usable, true, false, 0.0f, aimRings, 0xffbf54},
        {usable, false, true, 0.0f, aimRings + progressArc, 0xffbf54},
        {usable, false, true, 0.1f, aimRings + progressArc, 0x86ffb3},
        {offer, true, false, 0.0f, aimRings, 0xff654c},
    };
    for (const Case& c : cases) {
        SignContext ctx = context();
        if (c.aimed) {
            ctx.aimed = c.target;
        }
        // A hold reaches the sign through the game's target, not the context. Rows without a hold
        // reset it, so the held rows before them leave nothing behind.
        game.target = c.held ? c.target : InteractionTarget{};
        game.holdProgress = 0.5f;
        game.holdOffAfterResult = c.success;
        // The gate sign stands on a post while the offer sign is the board alone, so the rings
        // begin at a different index.
        const std::size_t base = boardVertices + (c.target.kind == TargetKind::RideGate ? postVertices : 0);
        ASSERT_EQ(sign(c.target, {}, &ctx), base + c.rings);
        EXPECT_EQ(countColour(list, 0x396782, base), 480u);
        EXPECT_EQ(countColour(list, c.colour, list.size() - 384), 384u); // the outer ring
        if (c.held) {
            // Past the dark ring, the arc and the outer ring share the state's colour: 576 + 384 =
            // 960 vertices.
            EXPECT_EQ(countColour(list, c.colour, base + 480), progressArc + 384);
        }
    }
    // Through the portal nothing counts as held.
    SignContext portal = context();
    portal.throughPortal = true;
    game.target = usable;
    EXPECT_EQ(sign(usable, {}, &portal), boardVertices + postVertices);
}

// Builds the same sign twice, once through the whole world and once directly with the expected
// texts, and compares the two lists.
TEST_F(WorldSigns, ShopOffersNameThemselvesAndTheirPrice)
{
    MarketHall& hall = definitionFor(World::BigMarket).hall;
    hall.present = true;
    // Moves both lifts beyond the drawing distance of signs, so the shop offer's sign is the one
    // left to compare.
    hall.lifts[0].position = {100.0f, 0.0f, 0.0f};
    hall.lifts[1].position = {100.0f, 0.0f, 0.0f};
    hall.shops[0].position = {0.0f, 0.0f, 5.0f};
    hall.shops[0].offerCount = 1;
    hall.shops[0].offerIds[0] = 14;
    ShopOffer& offer = definitionFor(World::BigMarket).offers[14];
    offer.shop = 0;
    offer.price = 5;
    // Deliberately differs from the expected title, which shows that the sign does not take its
    // name from this field.
    offer.name = "Some other name";
    offer.displayPosition = {0.0f, 0.0f, 5.5f};

    for (bool owned : {false, true}) {
        // Bit 6 of the vehicles marks offer 14 as owned, which replaces the price with the word.
        game.wallet.vehicles = owned ? 1u << 6 : 0u;
        VertexList signs;
        buildWorldSigns(signs, game, World::BigMarket, camera, false);
        list.clear();
        buildActionSigns(context(), shopTarget(14), "Pearl coupe", owned ? "Owned" : "5 VOX");
        ASSERT_EQ(signs.size(), list.size()) << owned;
        // Comparing positions vertex by vertex also catches a different text that happens to have
        // the same number of vertices.
        for (std::size_t i = 0; i < list.size(); ++i) {
            ASSERT_TRUE(signs[i].position == list[i].position) << i;
        }
    }
}

TEST_F(WorldSigns, ShopOfferPriceStandsBelowTheNameInsideTheBacking)
{
    InteractionTarget offer;
    offer.kind = TargetKind::ShopOffer;
    offer.index = 3;
    offer.position = {0.0f, 1.2f, 3.0f};
    offer.facing = {0.0f, 0.0f, -1.0f};
    offer.tilt = 0.85f;
    list.clear();
    buildActionSigns(context(), offer, "SURVEY VISOR", "");
    // The two builds differ in the price alone, so this size is the index at which the price
    // begins in the second list.
    const std::size_t withoutPrice = list.size();
    list.clear();
    buildActionSigns(context(), offer, "SURVEY VISOR", "4 VOX");
    // The sign's up axis and the text panel centre.
    const float rho = offer.tilt;
    // Tilting by rho leans the up axis away from the facing direction. With facing -z and 0.85 rad
    // it is about (0, 0.66, 0.75).
    const Vec3 up = Vec3{0.0f, std::cos(rho), 0.0f} - offer.facing * std::sin(rho);
    const Vec3 panel = offer.position + up * 0.403f;
    float nameLow = 1e9f;
    float priceLow = 1e9f;
    float priceHigh = -1e9f;
    std::size_t name = 0;
    const std::size_t price = list.size() - withoutPrice; // the price is drawn last
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Height is measured along the tilted axis from the panel centre, since world y would mix
        // in the depth of the leaning board.
        const float h = dot(list[i].position - panel, up);
        if (i >= withoutPrice) {
            priceLow = std::min(priceLow, h);
            priceHigh = std::max(priceHigh, h);
        } else if (list[i].colour == 0xf9e8bb) {
            nameLow = std::min(nameLow, h);
            ++name;
        }
    }
    // Without these checks, a missing text would leave the limits at their start values and let
    // the comparisons below pass or fail for the wrong reason.
    ASSERT_GT(name, 0u);
    ASSERT_GT(price, 0u);
    EXPECT_LT(priceHigh, nameLow);         // no overlap with the name
    EXPECT_GT(priceLow, -0.084f + 0.003f); // above the underline
    EXPECT_GT(priceLow, -0.109f);          // inside the backing
}

TEST_F(WorldSigns, TimberfallHasNoneAndThePortalViewShowsIdleSigns)
{
    // Online with a running ballot, so the empty result comes from the World and not from a
    // missing ballot.
    game.online = true;
    game.ballot.ballotId = 7;
    VertexList timberfall;
    buildWorldSigns(timberfall, game, World::Timberfall, camera, false);
    EXPECT_TRUE(timberfall.empty());

    auto& sites = definitionFor(World::OrbitPier).sites;
    sites.assign(4, Site{"", {0.0f, 0.0f, 6.0f}});
    for (std::int32_t i = 0; i < 4; ++i) {
        // Spreads the four gates over x = -6, -3, 0 and 3 at z = 6, all in front of the camera and
        // near enough to draw.
        sites[static_cast<std::size_t>(i)].position.x = 3.0f * static_cast<float>(i - 2);
    }
    // A half-finished hold on gate 0 would add rings in the player's own World; the portal view
    // must show four plain boards on posts.
    game.target = rideGateTarget(0);
    game.holding = true;
    game.holdProgress = 0.5f;
    VertexList portal;
    buildWorldSigns(portal, game, World::OrbitPier, camera, true);
    EXPECT_EQ(portal.size(), 4u * (boardVertices + postVertices));
    EXPECT_EQ(countColour(portal, 0x396782), 0u);
}

// Places the ballot boards of a World into a new list on each call, so results from different eyes
// can be compared.
class BallotBoards : public testing::SceneryTest {
protected:
    VertexList boards(World world)
    {
        VertexList out;
        placeBallotBoards(out, game, world, camera);
        return out;
    }
};

TEST_F(BallotBoards, OnlyWhileOnlineAndInTheirHeightBand)
{
    // This eye position does show boards once the game is online, so the first check isolates the
    // offline case.
    camera.eye = {0.0f, 9.0f, 10.0f};
    EXPECT_TRUE(boards(World::BigMarket).empty());
    game.online = true;
    struct Case {
        float eyeY;
        bool drawn;
    };
    // The heights bracket both ends of the band: 3.9 is too low and 4.1 is inside, while 9 is
    // inside and 14.1 is too high.
    for (const Case& c : {Case{9.0f, true}, Case{4.1f, true}, Case{3.9f, false}, Case{14.1f, false}}) {
        camera.eye.y = c.eyeY;
        EXPECT_EQ(boards(World::BigMarket).empty(), !c.drawn) << c.eyeY;
    }
    camera.eye = {0.0f, 9.0f, 45.0f}; // more than 28 m away
    EXPECT_TRUE(boards(World::BigMarket).empty());
    camera.eye = {0.0f, 9.0f, 10.0f};
    EXPECT_TRUE(boards(World::Timberfall).empty());
}

TEST_F(BallotBoards, PostersOnlyForTheDoorsThatHaveAWorld)
{
    game.online = true;
    game.ballot.ballotId = 3;
    // The -1 leaves the middle door without a world, so posters are expected for worlds 1 and 3
    // alone.
    game.ballot.boardWorlds = {1, -1, 3};
    camera.eye = {0.0f, 9.0f, 10.0f};
    const VertexList out = boards(World::BigMarket);
    std::size_t posters = 0;
    for (const Vertex& v : out) {
        // A poster's material is 40 plus its world, so worlds 1 and 3 give 41 and 43.
        if (v.material >= 40.0f && v.material < 47.0f) {
            ++posters;
            EXPECT_TRUE(v.material == 41.0f || v.material == 43.0f);
            EXPECT_EQ(std::fabs(v.normal.x), 0.5f);
            EXPECT_EQ(std::fabs(v.normal.y), 0.5f);
            EXPECT_EQ(v.colour, 0xffffffu);
        }
    }
    // Two posters of two triangles each make 2 x 6 = 12 vertices.
    EXPECT_EQ(posters, 12u);
}

TEST_F(BallotBoards, SchematicBoardsAreSmallerAndTheSignpostNeedsAFeaturedWorld)
{
    game.online = true;
    camera.eye = {0.0f, 9.0f, 10.0f};
    const VertexList market = boards(World::BigMarket);
    camera.eye = {0.0f, 1.6f, -32.0f};
    game.ballot.featuredWorld = 0;
    const VertexList schematic = boards(World::Schematic);
    // Reads the first 36 vertices without a bounds check, so the size assertions below have to
    // come before its first call.
    auto height = [](const VertexList& l) { // the first back panel
        float lo = 1e9f;
        float hi = -1e9f;
        for (std::size_t i = 0; i < 36; ++i) {
            lo = std::min(lo, l[i].position.y);
            hi = std::max(hi, l[i].position.y);
        }
        return hi - lo;
    };
    ASSERT_GE(market.size(), 36u);
    ASSERT_GE(schematic.size(), 36u);
    EXPECT_NEAR(height(schematic) / height(market), 6.82f / 7.8f, 1e-5f);
    // Each back panel has 36 vertices of this colour: two give 72, and the signpost's own panel
    // raises the count to 108.
    EXPECT_EQ(countColour(schematic, 0x062339), 72u); // two back panels, no signpost
    game.ballot.featuredWorld = 3;
    EXPECT_EQ(countColour(boards(World::Schematic), 0x062339), 108u);
}

} // namespace
} // namespace talq
