// The whole client online: a Player in test mode against the local game server on loopback. The
// server decides every result; the client shows what its replies say.
#include "shell/Player.h"

#include "constructs/Tables.h"
#include "gameplay/Bounceback.h"
#include "gameplay/CameraPose.h"
#include "gameplay/Foundry.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Market.h"
#include "gameplay/Portals.h"
#include "gameplay/Starberry.h"
#include "online/Loopback_test.h"
#include "online/TravellerKey.h"
#include "server/Store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace talq;

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t startingVox = 500;
constexpr std::int32_t startingHealth = 40;

// A Traveller the server already knows, with VOX to spend, and a Player that connects as it.
struct PlayerOnline : ::testing::Test {
    std::filesystem::path folder = testFolder("player-online");
    std::unique_ptr<GameServer> server;
    Player player;
    std::unique_ptr<Player> second;

    void SetUp() override
    {
        // The key first, so that the server's database can hold its Traveller before the start.
        std::filesystem::create_directories(folder / "key");
        TravellerKey key;
        key.generateKey();
        key.writeKeyFile(folder / "key" / "test.talqkey");
        {
            TravellerStore store(folder / "travellers.db");
            ServerTraveller known;
            known.cardId = "000000000042";
            known.wallet.vox = startingVox;
            known.health = startingHealth;
            store.begin();
            store.saveTraveller(known);
            store.saveKey(key.publicKeyHex(), known.cardId);
            store.commit();
        }
        ServerSettings settings = loopbackSettings(localhostCertificates());
        settings.database = folder / "travellers.db";
        server = std::make_unique<GameServer>(settings);

        player.create(true);
        player.active = 1;
        player.loading = true;
        player.session.endpoint = Endpoint{"localhost", server->port(), localhostCertificates().authorityPem};
        startSession(player.session, folder / "key");
    }

    void TearDown() override
    {
        if (second)
            second->session.shutdown();
        player.session.shutdown();
        server.reset();
        std::filesystem::remove_all(folder);
    }

    // Steps the Player as the frame loop does until the condition holds (at most `limit`): frames of
    // 16 ms of game time, or of the time that passed when the game must keep the server's clock.
    bool stepUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 8000ms)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        auto last = std::chrono::steady_clock::now();
        while (!condition()) {
            const auto now = std::chrono::steady_clock::now();
            if (now > end)
                return false;
            const float dt = realTime ? std::min(std::chrono::duration<float>(now - last).count(), 0.05f) : 0.016f;
            player.update(dt);
            if (second)
                second->update(dt);
            last = now;
            std::this_thread::sleep_for(4ms);
        }
        return true;
    }

    bool realTime = false;

    // Through the title card and the ID card into The Schematic.
    void enterOnline()
    {
        ASSERT_TRUE(stepUntil([&] { return player.sessionApplied() && !player.loading; }));
        EXPECT_EQ(player.profile.cardText, "TALQ 0000  0000  0042");
        EXPECT_EQ(player.gameState.wallet.vox, startingVox);
        confirmCard(player, "Buyer");
    }

    void confirmCard(Player& p, const std::string& alias)
    {
        p.editedAvatar.traveller.alias = alias;
        p.handleIdCardInput(cardConfirm);
        ASSERT_EQ(p.editedAvatar.profileSet, 1);
        p.handleIdCardInput(cardConfirm);
        ASSERT_TRUE(stepUntil([&] { return p.overlay.uiMode == UiMode::Play; }));
        ASSERT_TRUE(stepUntil([&] { return p.gameState.materialiseTimer <= 0.0f; }));
        EXPECT_EQ(p.gameState.world, World::Schematic);
    }

    // A second client, a Traveller new to the server, stepped along with the first.
    void addSecond()
    {
        second = std::make_unique<Player>();
        second->testMode = 1;
        second->secondClient = true;
        second->gameState.worldReady = player.gameState.worldReady;
        second->loading = true;
        second->active = 1;
        second->session.endpoint = player.session.endpoint;
        startSession(second->session, folder / "second");
        ASSERT_TRUE(stepUntil([&] { return second->sessionApplied() && !second->loading; }));
        confirmCard(*second, "Second");
    }

    GameState& game() { return player.gameState; }

    void standAt(Vec3 position, float yaw, float pitch = 0.0f) { standAt(game(), position, yaw, pitch); }
    static void standAt(GameState& g, Vec3 position, float yaw, float pitch = 0.0f)
    {
        g.position = position;
        g.velocity = {};
        g.grounded = true;
        g.yaw = yaw;
        g.pitch = pitch;
    }

    // On the receiving deck before its heavy bot, which wakes once the Traveller has left the
    // spawn and comes to fight.
    static Vec3 deckSpot() { return definitionOf(World::CrownFoundry).foundry.posts[1].position + Vec3{0, 0, -4}; }
    static float yawTowards(Vec3 from, Vec3 to) { return std::atan2(to.x - from.x, to.z - from.z); }

    // Faces the point from the eye.
    void face(Vec3 target)
    {
        const Vec3 eye = cameraPose(game()).eye;
        const float dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
        game().yaw = std::atan2(dx, dz);
        game().pitch = std::atan2(dy, std::sqrt(dx * dx + dz * dz));
    }
};

TEST_F(PlayerOnline, PurchaseHarvestLeverAndOrderAsTheServerSays)
{
    enterOnline();

    // Big Market: hold an offer until the server's result arrives.
    enterWorld(game(), World::BigMarket);
    const MarketHall& hall = definitionOf(World::BigMarket).hall;
    std::int32_t offer = -1;
    for (const MarketShop& shop : hall.shops)
        for (std::int32_t i = 0; i < shop.offerCount && offer < 0; ++i) {
            const std::int32_t id = shop.offerIds[static_cast<std::size_t>(i)];
            if (id < moduleCount &&
                definitionOf(World::BigMarket).offers[static_cast<std::size_t>(id)].price <= startingVox)
                offer = id;
        }
    ASSERT_GE(offer, 0);
    const MarketShop& shop = hall.shops[static_cast<std::size_t>(
        definitionOf(World::BigMarket).offers[static_cast<std::size_t>(offer)].shop)];
    const InteractionTarget plate = shopTarget(offer);
    const Vec3 before{plate.position.x + plate.facing.x * 1.1f, shop.position.y,
                      plate.position.z + plate.facing.z * 1.1f};
    standAt(before, 0.0f);
    face(plate.position);
    ASSERT_EQ(findTarget(game()).index, offer);
    ASSERT_TRUE(beginInteraction(game()));
    ASSERT_TRUE(stepUntil([&] { return game().purchasePending; }));
    const std::int32_t price = offerPrice(offer);
    ASSERT_TRUE(stepUntil([&] { return !game().purchasePending && owns(game().wallet, offer); }));
    EXPECT_EQ(game().wallet.vox, startingVox - price);
    EXPECT_EQ(game().market.lastBoughtOffer, offer);
    // The same offer again is refused by the client's own check, before anything is sent.
    EXPECT_FALSE(purchaseRefusal(game(), offer).empty());

    // Timberfall: the axe fells the first tree; the server's node line shows it regrowing.
    enterWorld(game(), World::Timberfall);
    const TreeSpot& tree = definitionOf(World::Timberfall).trees[0];
    standAt({tree.x, tree.y, tree.z - 2.0f}, 0.0f);
    ASSERT_TRUE(equip(game(), axeItem));
    ASSERT_TRUE(stepUntil([&] { return game().wallet.equipped == axeItem; }));
    player.primaryHeld = 1;
    const bool felled = stepUntil(
        [&] {
            standAt({tree.x, tree.y, tree.z - 2.0f}, 0.0f);
            return game().treeNodes[0].regrowTimer > 0.0f;
        },
        20000ms);
    player.primaryHeld = 0;
    ASSERT_TRUE(felled);
    ASSERT_TRUE(stepUntil([&] { return !game().wallet.drops.empty(); }));
    EXPECT_GT(game().wallet.drops[0].serverId, 0u);

    // Crown Foundry: the coolant lever is set by the server's switch line.
    enterWorld(game(), World::CrownFoundry);
    EXPECT_FALSE(game().foundry.coolantOn);
    completeLeverPull(game(), 0);
    ASSERT_TRUE(stepUntil([&] { return game().foundry.coolantOn; }));

    // Starberry Works: one order worked through its stations pays the batch's payout. The server
    // times the stages, so the game runs on the wall clock here.
    realTime = true;
    enterWorld(game(), World::StarberryWorks);
    const std::int64_t earned = game().wallet.vox;
    const StarberryBatch& batch = definitionOf(World::StarberryWorks).batch;
    for (const std::int32_t station : {1, 3, 5, 6}) {
        ASSERT_TRUE(stepUntil([&] { return starberryStationUsable(game(), station); })) << station;
        useStation(game(), station);
    }
    ASSERT_TRUE(stepUntil([&] { return game().wallet.vox == earned + batch.recipe; }));
    EXPECT_EQ(game().starberry.orderStage, 0);
    realTime = false;

    // Every result came from the server.
    std::set<std::string> words;
    for (const AppliedAction& action : server->record().actions)
        words.insert(action.text.substr(0, action.text.find(' ')));
    EXPECT_EQ(words, (std::set<std::string>{"BUY", "EQUIP", "H", "LEVER", "STYLE", "WORK"}));
}

TEST_F(PlayerOnline, CareVisitHealsOnlyWithTheServersResult)
{
    enterOnline();
    EXPECT_EQ(game().health, startingHealth);
    enterWorld(game(), World::Bounceback);
    // Entering resets the vitals on the client; the server's wallet line brings its health back.
    ASSERT_TRUE(stepUntil([&] { return game().health == startingHealth; }));
    const ConstructDefinition& hospital = definitionOf(World::Bounceback);

    // Check in at the reception reader, then wait to be called.
    standAt({0.0f, 0.0f, -26.0f}, 0.0f);
    game().grounded = true;
    ASSERT_TRUE(atCareStation(game(), 0));
    useCareStation(game(), 0);
    ASSERT_EQ(game().care.careStage, CareStage::Registered);
    ASSERT_TRUE(stepUntil([&] { return game().care.careStage == CareStage::Called; }));

    // The called room examines the Traveller and offers a treatment for its reading.
    const std::int32_t room = 1 + game().care.calledRoom;
    standAt(hospital.sites.at(static_cast<std::size_t>(room)).position, 0.0f);
    game().grounded = true;
    ASSERT_TRUE(atCareStation(game(), room));
    useCareStation(game(), room);
    ASSERT_TRUE(stepUntil([&] { return game().care.careStage == CareStage::TreatmentOffered; }));
    EXPECT_EQ(game().care.pretendReading, 0);

    // The treatment runs, then waits for the server, whose result and wallet finish the visit.
    const std::int32_t station = game().care.treatment == 0   ? 3
                                 : game().care.treatment == 2 ? 4
                                                              : 5 + game().care.bedChoice;
    standAt(treatmentSpot(game()), 0.0f);
    game().grounded = true;
    ASSERT_TRUE(atCareStation(game(), station));
    useCareStation(game(), station);
    ASSERT_EQ(game().care.careStage, CareStage::TreatmentRunning);
    ASSERT_TRUE(stepUntil([&] { return game().carePending; }, 20000ms));
    EXPECT_EQ(game().health, startingHealth);
    ASSERT_TRUE(stepUntil([&] { return game().care.careStage == CareStage::Treated && !game().carePending; }));
    ASSERT_TRUE(stepUntil([&] { return game().health == 100; }));
    EXPECT_EQ(game().care.treatmentsDone, 1);

    std::vector<std::string> visit;
    for (const AppliedAction& action : server->record().actions)
        if (action.text.rfind("CARE ", 0) == 0)
            visit.push_back(action.text);
    EXPECT_EQ(visit, (std::vector<std::string>{"CARE 0", "CARE " + std::to_string(room),
                                               "CARE " + std::to_string(station), "CARE 13"}));
}

TEST_F(PlayerOnline, FoundryFightHurtsTheTravellerAndDefeatsABot)
{
    enterOnline();
    enterWorld(game(), World::CrownFoundry);
    ASSERT_TRUE(game().foundry.temporaryAxe);
    const Vec3 spot = deckSpot();
    const FoundryBot& bot = game().foundry.bots[1];
    const std::int32_t full = bot.health;
    bool hurt = false;
    bool flashed = false;
    bool dissolved = false;
    player.primaryHeld = 1;
    const bool defeated = stepUntil(
        [&] {
            standAt(spot, yawTowards(spot, bot.position));
            hurt = hurt || game().health < startingHealth || game().shield < 100.0f;
            flashed = flashed || game().hurtFlash > 0.0f;
            dissolved = dissolved || bot.deathTimer > 0.0f;
            return (bot.health == 0 && hurt) || game().shatterTimer > 0.0f;
        },
        30000ms);
    player.primaryHeld = 0;
    ASSERT_TRUE(defeated);
    ASSERT_EQ(game().shatterTimer, 0.0f) << "shattered in the fight";
    EXPECT_TRUE(flashed);
    EXPECT_TRUE(dissolved);
    EXPECT_FALSE(bot.active);
    // The server's drop of the bot's reward lies where it fell.
    ASSERT_TRUE(stepUntil([&] { return !game().wallet.drops.empty(); }));
    const Drop& drop = game().wallet.drops[0];
    EXPECT_GT(drop.serverId, 0u);
    EXPECT_EQ(drop.amount, definitionOf(World::CrownFoundry).foundry.types[1].second);
    EXPECT_LT(horizontalDistance(drop.position, bot.position), 0.5f);
    std::int32_t strikes = 0;
    for (const AppliedAction& action : server->record().actions)
        strikes += action.text == "FIRE 0" ? 1 : 0;
    EXPECT_GE(strikes * definitionOf(World::CrownFoundry).foundry.axeValues[0] * 2, full);
}

TEST_F(PlayerOnline, FoundryDeathShattersAndReassemblesInTheSchematic)
{
    enterOnline();
    enterWorld(game(), World::CrownFoundry);
    const Vec3 spot = deckSpot();
    bool shatteredAtTheRise = false;
    const bool died = stepUntil(
        [&] {
            if (game().shatterTimer <= 0.0f)
                standAt(spot, 0.0f);
            shatteredAtTheRise = game().deathCount == 0 || game().shatterTimer > 0.0f;
            return game().deathCount > 0;
        },
        40000ms);
    ASSERT_TRUE(died);
    EXPECT_EQ(game().deathCount, 1);
    EXPECT_TRUE(shatteredAtTheRise);
    EXPECT_EQ(game().world, World::CrownFoundry);
    // Whole again in The Schematic, with the server's full vitals and nothing taken since.
    ASSERT_TRUE(stepUntil([&] { return game().world == World::Schematic && game().materialiseTimer > 0.0f; }));
    ASSERT_TRUE(stepUntil([&] { return game().materialiseTimer <= 0.0f; }));
    EXPECT_EQ(game().health, 100);
    EXPECT_EQ(game().shield, 100.0f);
    EXPECT_EQ(game().deathCount, 1);
    EXPECT_EQ(game().shatterTimer, 0.0f);
}

TEST_F(PlayerOnline, TwoTravellersInTheFoundrySeeTheSameBots)
{
    enterOnline();
    addSecond();
    GameState& other = second->gameState;
    enterWorld(game(), World::CrownFoundry);
    enterWorld(other, World::CrownFoundry);
    const Vec3 spot = deckSpot();
    const Vec3 post = definitionOf(World::CrownFoundry).foundry.posts[1].position;
    // The first wakes the deck; the heavy bot comes for the nearer Traveller, and both see it go.
    player.primaryHeld = 1;
    const bool struck = stepUntil(
        [&] {
            standAt(spot, yawTowards(spot, game().foundry.bots[1].position));
            standAt(other, spot + Vec3{-3, 0, -6}, 0.0f);
            const FoundryBot& a = game().foundry.bots[1];
            const FoundryBot& b = other.foundry.bots[1];
            return a.health < definitionOf(World::CrownFoundry).foundry.types[1].health && b.health == a.health &&
                   horizontalDistance(b.position, post) > 0.5f && horizontalDistance(a.position, b.position) < 0.5f;
        },
        30000ms);
    player.primaryHeld = 0;
    ASSERT_TRUE(struck);
    EXPECT_TRUE(other.foundry.bots[1].active);
    EXPECT_EQ(other.foundry.bots[0].active, game().foundry.bots[0].active);
}

TEST_F(PlayerOnline, StarberryStepBeforeItsTimeIsRefusedAndTheOrderStartsAgain)
{
    enterOnline();
    enterWorld(game(), World::StarberryWorks);
    const std::int64_t vox = game().wallet.vox;
    for (const std::int32_t station : {1, 3}) {
        ASSERT_TRUE(stepUntil([&] { return starberryStationUsable(game(), station); })) << station;
        useStation(game(), station);
    }
    // A client whose mixing timer ran out at once sends the Star press long before the mix is done.
    game().starberry.orderStage = orderMixed;
    game().starberry.stageTimer = 0.0f;
    useStation(game(), 5);
    ASSERT_EQ(game().starberry.orderStage, orderStamping);
    ASSERT_TRUE(stepUntil([&] { return game().starberry.orderStage == orderNone; }, 2000ms));
    EXPECT_EQ(game().starberry.ingredient, -1);
    EXPECT_EQ(game().wallet.vox, vox);
    std::vector<std::string> work;
    for (const AppliedAction& action : server->record().actions)
        if (action.text.rfind("WORK ", 0) == 0)
            work.push_back(action.text);
    EXPECT_EQ(work, (std::vector<std::string>{"WORK 1", "WORK 3", "WORK 5"}));
}

// Other Travellers in the server's database, richer and poorer than the one that plays.
struct PlayerLeaders : PlayerOnline {
    void SetUp() override
    {
        std::filesystem::create_directories(folder);
        {
            TravellerStore store(folder / "travellers.db");
            store.begin();
            const std::int64_t vox[] = {9000, 12, 700, 0, 499, 501, 3, 80, 2};
            for (std::size_t i = 0; i < std::size(vox); ++i) {
                ServerTraveller other;
                other.cardId = "00000000010" + std::to_string(i);
                other.styled = true;
                other.alias = "Leader " + std::to_string(i);
                other.wallet.vox = vox[i];
                store.saveTraveller(other);
            }
            store.commit();
        }
        PlayerOnline::SetUp();
    }
};

TEST_F(PlayerLeaders, SchematicBoardShowsTheEightRichestTravellers)
{
    enterOnline();
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"Leader 0", 9000}, {"Leader 2", 700}, {"Leader 5", 501}, {"Buyer", startingVox},
        {"Leader 4", 499},  {"Leader 7", 80},  {"Leader 1", 12},  {"Leader 6", 3}};
    std::vector<std::pair<std::string, std::int64_t>> rows;
    ASSERT_TRUE(stepUntil([&] {
        rows.clear();
        for (const LeaderboardRow& row : game().ballot.leaderboard)
            rows.emplace_back(row.name, row.value);
        return rows == expected;
    })) << rows.size();
}

} // namespace
