/*
 * Checks the market's moving scenery by looking for known colours in the vertex list it produces.
 * The fixture fills the hall with fixed levels, lifts and one stocked shop, and replaces each prop
 * and offer model with a single triangle of its own colour. Tests then call buildMarketDynamics
 * and count colours or measure those triangles to learn what was placed, how high and how large.
 * The builder appends, so a test that draws twice clears the list in between.
 */
#include "scenery/Scenery.h"

#include "scenery/SceneryTestWorlds.h"

#include <cmath>

namespace talq {
namespace {

using testing::countColour;

constexpr std::uint32_t carColour = 0xc0;
constexpr std::uint32_t turntableColour = 0xc3;
constexpr std::uint32_t vendorColour = 0xc4;
constexpr std::uint32_t plateColour = 0x103453;
// A closed tube of 40 sides takes 12 vertices, that is four triangles, per side, so one plate is
// 480 vertices.
constexpr std::size_t plateVertices = 40 * 12;
// Model numbers stay below 32 here, so these colours run from 0x100000 to 0x10001f and cannot meet
// plateColour.
std::uint32_t offerColour(int n) { return 0x100000u + static_cast<std::uint32_t>(n); }

// The built-in hall's levels, lifts and rates; shop 4 (level G) sells offers 3 and 5 at z 9.8.
class MarketScenery : public testing::SceneryTest {
protected:
    void SetUp() override
    {
        SceneryTest::SetUp();
        MarketHall& hall = testing::definitionFor(World::BigMarket).hall;
        hall.present = true;
        const float heights[4] = {-9.0f, 0.0f, 7.0f, 14.0f};
        for (int k = 0; k < 4; ++k) {
            hall.levels[static_cast<std::size_t>(k)].height = heights[k];
        }
        hall.lifts[0] = {{-18.4f, 0.0f, 0.0f}, 2.45f, 4.0f};
        hall.lifts[1] = {{18.4f, 0.0f, 0.0f}, 2.45f, 4.0f};
        hall.rotation = {0.16f, 0.28f, -0.22f};
        MarketShop& shop = hall.shops[4];
        shop.level = 1;
        shop.offerCount = 2;
        shop.position = {-10.0f, 0.0f, 9.8f};
        shop.offerIds = {3, 5, 0, 0};
        auto& offers = testing::definitionFor(World::BigMarket).offers;
        offers[3].displayPosition = {-10.5f, 1.2f, 11.0f};
        offers[5].displayPosition = {-9.5f, 1.2f, 11.0f};
        WorldAssets& assets = assetTable()[worldIndex(World::BigMarket)];
        // Prop n gets the colour 0xc0 + n, which is why the turntable, prop 3, is 0xc3 and the
        // vendor, prop 4, is 0xc4.
        for (std::uint32_t n = 0; n < marketPropCount; ++n) {
            assets.marketProps[n] = testing::oneTriangle(carColour + n);
        }
        for (int n = 0; n < 32; ++n) {
            assets.models.push_back(testing::oneTriangle(offerColour(n)));
        }
        game.world = World::BigMarket;
        camera.eye = {0.0f, 1.6f, 0.0f};
        camera.forward = {0.0f, 0.0f, 1.0f};
    }

    void TearDown() override
    {
        assetTable()[worldIndex(World::BigMarket)].marketProps = {};
        SceneryTest::TearDown();
    }

    // The heights of the lift car placements, lift 0 first.
    std::vector<float> carHeights() const
    {
        std::vector<float> out;
        // The list holds whole triangles, so a step of three lands on the first vertex of each,
        // and a one-triangle model is counted once per placement.
        for (std::size_t i = 0; i < list.size(); i += 3) {
            if (list[i].colour == carColour) {
                out.push_back(list[i].position.y);
            }
        }
        return out;
    }

    // The scale of each placement of an offer model (its first edge is one unit long).
    std::vector<float> offerScales(int offer) const
    {
        std::vector<float> out;
        for (std::size_t i = 0; i < list.size(); i += 3) {
            if (list[i].colour == offerColour(offer)) {
                // Turning and moving keep the length of an edge, so the length that remains is the
                // scale.
                out.push_back(vectorLength(list[i + 1].position - list[i].position));
            }
        }
        return out;
    }
};

TEST_F(MarketScenery, WithoutItsHallNothingIsDrawn)
{
    testing::definitionFor(World::BigMarket).hall.present = false;
    buildMarketDynamics(list, game, camera, false);
    EXPECT_TRUE(list.empty());
    GameState fresh;
    buildMarketDynamics(list, fresh, Camera{}, true);
    EXPECT_TRUE(list.empty());
}

TEST_F(MarketScenery, ThroughAPortalIdleCarsStandAtGroundWithPlatesAndRiddenCarsFollowTheirRider)
{
    game.world = World::Timberfall;
    game.position = {0.0f, 7.0f, 0.0f};
    game.market.liftCar = 1; // the own state is not the market's
    buildMarketDynamics(list, game, camera, true);
    EXPECT_EQ(carHeights(), (std::vector<float>{0.0f, 0.0f}));
    // Two cars each leave plates at B1 and 01, the two levels other than G. Had the player's
    // height of 7 been used, the cars would stand at 7 instead.
    EXPECT_EQ(countColour(list, plateColour), 4 * plateVertices);

    RemoteTraveller rider;
    rider.world = static_cast<std::int32_t>(World::BigMarket);
    rider.position = {-18.4f, 4.2f, 0.0f};
    rider.transport = 0;
    game.remoteTravellers.push_back(rider);
    list.clear();
    buildMarketDynamics(list, game, camera, true);
    EXPECT_EQ(carHeights(), (std::vector<float>{4.2f, 0.0f}));
    // The count stays at four because a rider seen through a portal moves the car but does not
    // remove its plates.
    EXPECT_EQ(countColour(list, plateColour), 4 * plateVertices);
}

TEST_F(MarketScenery, TheOwnCarFollowsTheTravellerWithoutPlates)
{
    game.market.liftCar = 0;
    game.position = {-18.4f, 3.5f, 0.0f};
    buildMarketDynamics(list, game, camera, false);
    // Halfway between G and 01 the own level is G: the idle car waits there.
    EXPECT_EQ(carHeights(), (std::vector<float>{3.5f, 0.0f}));
    EXPECT_EQ(countColour(list, plateColour), 2 * plateVertices);
    std::size_t high = 0;
    for (const Vertex& v : list) {
        // The plate at 01 spans 6.73 to 6.98 and the one at B1 lies far below, so the limit of 6
        // picks out exactly one plate.
        high += v.colour == plateColour && v.position.y > 6.0f ? 1 : 0;
    }
    EXPECT_EQ(high, plateVertices); // lift 1's plates at B1 and 01
}

TEST_F(MarketScenery, TheWaterCourtAboveB1AndTheTurntableOnIt)
{
    buildMarketDynamics(list, game, camera, false);
    // One panel is 24 vertices. Of the 156 drops, every fifth from 0 to 155 is gold, which makes
    // 32 and leaves 124 for the other colour.
    EXPECT_EQ(countColour(list, 0xffc062), 32u * 24u); // spray drops 0, 5, ... 155
    EXPECT_EQ(countColour(list, 0x61f8ff), 124u * 24u);
    EXPECT_EQ(countColour(list, carColour + 1), 3u); // waterfall
    EXPECT_EQ(countColour(list, turntableColour), 0u);
    EXPECT_EQ(countColour(list, vendorColour), 3u);

    list.clear();
    game.position = {0.0f, -9.0f, 0.0f};
    // The eye height chooses between court and turntable, while game.position sets the level at
    // which the cars wait, so both are moved down.
    camera.eye = {0.0f, -7.4f, 0.0f};
    buildMarketDynamics(list, game, camera, false);
    EXPECT_EQ(countColour(list, 0xffc062), 0u);
    EXPECT_EQ(countColour(list, carColour + 1), 0u);
    EXPECT_EQ(countColour(list, turntableColour), 3u);
    EXPECT_EQ(offerScales(14), (std::vector<float>{3.64f}));
    EXPECT_EQ(countColour(list, vendorColour), 0u); // shop 4 is not on B1
}

TEST_F(MarketScenery, TheBoughtOfferIsGoneDuringThePickUpAndGrowsBack)
{
    game.market.lastBoughtOffer = 3;
    struct Case {
        float timer;
        std::vector<float> shelf; // the shelf item's scale, if drawn
    };
    // The item shows once the timer is under 0.224: 0.72 is well above and draws nothing, 0.112 is
    // half way and gives 0.314 * 0.5 = 0.157, and 0 gives the full size.
    for (const Case& c : {Case{0.72f, {}}, Case{0.112f, {0.157f}}, Case{0.0f, {0.314f}}}) {
        game.pickUpTimer = c.timer;
        list.clear();
        buildMarketDynamics(list, game, camera, false);
        // The shelf item is appended before the show piece of the same offer, so front is the
        // shelf and back the show piece whenever both exist.
        std::vector<float> scales = offerScales(3);
        ASSERT_EQ(scales.size(), c.shelf.size() + 1) << c.timer; // the show piece always
        EXPECT_NEAR(scales.back(), 1.09f, 1e-5f);
        if (!c.shelf.empty()) {
            EXPECT_NEAR(scales.front(), c.shelf.front(), 1e-5f) << c.timer;
        }
        list.clear();
        buildMarketDynamics(list, game, camera, true); // the portal view shows it whole
        EXPECT_NEAR(offerScales(3).front(), 0.314f, 1e-5f);
    }
}

TEST_F(MarketScenery, ShopsByDistanceAndLevel)
{
    MarketHall& hall = testing::definitionFor(World::BigMarket).hall;
    struct Case {
        std::int32_t level;
        float z;
        std::size_t vendors;
        std::size_t offerPlacements; // offer 3: shelf item and show piece
    };
    // With the eye at 1.6, a shop on the own level at z 40 is inside 50 and keeps only its show
    // piece, while one on level 2 is beyond 37 and vanishes. At z 36 the distance is about 36.4,
    // inside 37 but past the vendor's 35. At z 20 everything shows, except on level 0, which is
    // hidden from an eye above it.
    for (const Case& c : {Case{1, 40.0f, 0, 1}, Case{2, 40.0f, 0, 0}, Case{2, 36.0f, 0, 1}, Case{2, 20.0f, 1, 2},
                          Case{0, 20.0f, 0, 0}}) {
        MarketShop& shop = hall.shops[4];
        shop.level = c.level;
        shop.position = {0.0f, hall.levels[static_cast<std::size_t>(c.level)].height, c.z};
        list.clear();
        buildMarketDynamics(list, game, camera, false);
        EXPECT_EQ(countColour(list, vendorColour), 3 * c.vendors) << c.level << " " << c.z;
        EXPECT_EQ(offerScales(3).size(), c.offerPlacements) << c.level << " " << c.z;
    }
    camera.forward = {0.0f, 0.0f, -1.0f}; // the shop is behind the eye
    list.clear();
    buildMarketDynamics(list, game, camera, false);
    EXPECT_EQ(offerScales(3).size(), 0u);
}

} // namespace
} // namespace talq
