/*
 * Drives the care visit from check-in to the return doors against a small fixed site table and
 * checks the resulting game state. The fixture holds one GameState that each test changes through
 * useCareStation and then advances with updateCare in 1/120 s steps, since calls, examinations,
 * treatments and doors run on time. A test that needs a treatment must first pass through
 * check-in, call and examination, which examine() does in that order. Other tests set a stage
 * directly and look at one rule, such as door clearance, camera shots, leaving a scene or sitting
 * on a bench.
 */
#include "gameplay/Bounceback.h"

#include "constructs/Tables.h"
#include "gameplay/Items.h"

#include "gameplay/TestWorlds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace talq;
using namespace talq::testing;

namespace {

// The built-in care numbers (the definition defaults) and the ten sites.
ConstructDefinition hospitalFixture()
{
    ConstructDefinition def;
    def.bounds = 90;
    // The order matters: examine() finds the called room at index 1 + calledRoom, so Echo Room
    // must stay at 1 and Halo Room at 2, behind the reception.
    def.sites = {{"Reception", {0.0f, 0.0f, -26.0f}},     {"Echo Room", {-8.0f, 0.0f, -8.0f}},
                 {"Halo Room", {8.0f, 0.0f, -8.0f}},      {"Tonic bar", {-22.0f, 0.0f, 19.0f}},
                 {"Seabreeze Ward", {0.0f, 0.0f, 20.0f}}, {"Core surgery", {22.0f, 0.0f, 18.0f}},
                 {"Sun court", {0.0f, 0.0f, 6.0f}},       {"West return", {-22.0f, 0.0f, 34.0f}},
                 {"Centre return", {0.0f, 0.0f, 34.0f}},  {"East return", {22.0f, 0.0f, 34.0f}}};
    return def;
}

struct CareTest : ::testing::Test {
    InstalledWorld installed{World::Bounceback, hospitalFixture()};
    GameState game;
    std::vector<Sound> sounds;

    void SetUp() override
    {
        game.world = World::Bounceback;
        // Captures this fixture's sounds list. Tests that assign a fresh GameState lose this
        // callback and the world set above, so they set the world again and cannot check sounds.
        game.playSound = [this](Sound s) { sounds.push_back(s); };
    }

    void run(float seconds)
    {
        // Adding 0.5 before the cast rounds to the nearest step instead of cutting off: 2.5 s
        // gives 300 steps and 0.01 s gives 1. The result of updateCare is dropped, so a departure
        // through a return door would go unnoticed here.
        const int steps = static_cast<int>(seconds * 120.0f + 0.5f);
        for (int i = 0; i < steps; ++i) {
            updateCare(game, 1.0f / 120.0f);
        }
    }

    // Checks in and waits through the call and the examination; stands where it is told to.
    void examine(std::int32_t health)
    {
        game.health = health;
        game.position = {0.0f, 0.0f, -26.0f};
        useCareStation(game, 0);
        run(2.5f);
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on with
        // an unfinished visit.
        ASSERT_EQ(game.care.careStage, CareStage::Called);
        game.position =
            definitionOf(World::Bounceback).sites[static_cast<std::size_t>(1 + game.care.calledRoom)].position;
        // Room 0 is station 1 and room 1 is station 2, the same offset as in the site table.
        useCareStation(game, 1 + game.care.calledRoom);
        ASSERT_EQ(game.care.careStage, CareStage::Examination);
        run(4.0f);
    }
};

TEST(CareBand, ThresholdsScaleWithTheMaximum)
{
    const CareRules rules;
    const struct {
        std::int32_t health;
        std::int32_t maximum;
        std::int32_t band;
    } cases[] = {
        {69, 100, 1}, {34, 100, 2}, {70, 100, 0}, {35, 100, 1}, {100, 100, 3}, {0, 100, 3},
        {87, 125, 1}, {88, 125, 0}, {43, 125, 2}, {44, 125, 1}, {124, 125, 0},
    };
    // The limits are 70 and 35 percent of the maximum. With 125 they fall at 87.5 and 43.75, so 87
    // and 88 land on different sides, as do 43 and 44. Both full health and zero health give 3,
    // nothing to treat.
    for (const auto& c : cases) {
        EXPECT_EQ(careBand(rules, c.health, c.maximum), c.band) << c.health << "/" << c.maximum;
    }
}

TEST_F(CareTest, TicketsCycleRoomsBedsAndPretendReadings)
{
    const struct {
        std::int32_t counter;
        std::int32_t room;
        std::int32_t ticket;
        std::int32_t bed;
        std::int32_t reading;
    } cases[] = {{0, 0, 1, 3, 82}, {1, 1, 2, 4, 52}, {2, 0, 3, 5, 22}, {98, 0, 99, 5, 22}, {99, 1, 1, 3, 82}};
    // The rows fit three separate cycles of the counter: room = counter % 2, ticket = counter % 99
    // + 1, bed = 3 + counter % 3. Counter 98 gives room 0, ticket 99, bed 5; counter 99 wraps the
    // ticket back to 1 while the counter itself runs on.
    for (const auto& c : cases) {
        game = GameState{};
        game.world = World::Bounceback;
        game.care.ticketCounter = c.counter;
        game.position = {0.0f, 0.0f, -26.0f};
        useCareStation(game, 0);
        EXPECT_EQ(game.care.careStage, CareStage::Registered);
        EXPECT_EQ(game.care.calledRoom, c.room) << c.counter;
        EXPECT_EQ(game.care.ticketNumber, c.ticket) << c.counter;
        EXPECT_EQ(game.care.bedChoice, c.bed) << c.counter;
        EXPECT_EQ(game.care.pretendReading, c.reading) << c.counter;
        EXPECT_EQ(game.care.ticketCounter, c.counter + 1);
        EXPECT_TRUE(game.outbox.empty()); // full health reports nothing
    }
    game = GameState{};
    game.world = World::Bounceback;
    // The module has to be both owned and fitted. The maximum is then 125, and the first reading,
    // 82 percent of it, is 102.5.
    game.wallet.ownedModules = game.wallet.fittedModules = 1u << shellArmour;
    game.health = 125;
    game.care.ticketCounter = 0;
    game.position = {0.0f, 0.0f, -26.0f};
    useCareStation(game, 0);
    EXPECT_EQ(game.care.pretendReading, 103); // 102.5 rounds up
}

TEST_F(CareTest, TheExaminationChoosesByHealth)
{
    const struct {
        std::int32_t health;
        std::int32_t treatment;
    } cases[] = {{69, 1}, {34, 2}, {70, 0}};
    for (const auto& c : cases) {
        game = GameState{};
        game.world = World::Bounceback;
        examine(c.health);
        EXPECT_EQ(game.care.careStage, CareStage::TreatmentOffered) << c.health;
        EXPECT_EQ(game.care.treatment, c.treatment) << c.health;
        EXPECT_EQ(game.care.measuredHealth, c.health);
    }
}

TEST_F(CareTest, AWardBedTreatmentHealsAfterItsTime)
{
    examine(60);
    ASSERT_EQ(game.care.treatment, 1);
    const std::vector<InteractionTarget> offered = careTargets(game);
    ASSERT_EQ(offered.size(), 3u); // the bed and both pods
    // On a first visit bedChoice is 3, so the bed is station 8. Beds take stations 5 to 10 and the
    // pods 11 and 12.
    EXPECT_EQ(offered[0].index, 5 + game.care.bedChoice);
    game.position = treatmentSpot(game);
    EXPECT_TRUE(atCareStation(game, 5 + game.care.bedChoice));
    // The modulo keeps the neighbouring bed inside the six bed stations.
    EXPECT_FALSE(atCareStation(game, 5 + (game.care.bedChoice + 1) % 6));
    // Door numbers are separate from station numbers: door 5 leads to the ward, while station 5 is
    // a bed.
    EXPECT_TRUE(hospitalDoorOpen(game, 5));
    EXPECT_FALSE(hospitalDoorOpen(game, 4));
    useCareStation(game, 5 + game.care.bedChoice);
    EXPECT_EQ(game.care.careStage, CareStage::TreatmentRunning);
    // Together the two runs bracket the treatment's length, which must end between 7.9 and 8.1 s.
    run(7.9f);
    EXPECT_EQ(game.care.careStage, CareStage::TreatmentRunning);
    run(0.2f);
    EXPECT_EQ(game.care.careStage, CareStage::Treated);
    EXPECT_EQ(game.health, 100);
    EXPECT_EQ(game.care.treatmentsDone, 1);
    EXPECT_TRUE(hospitalDoorOpen(game, 8));
}

TEST_F(CareTest, APodCostsItsPriceOffline)
{
    examine(30); // surgery: the pod costs 3
    ASSERT_EQ(game.care.treatment, 2);
    EXPECT_EQ(rapidCarePrice(game), 3);
    game.position = {0.0f, 0.0f, 5.0f};
    game.wallet.vox = 2;
    EXPECT_FALSE(atCareStation(game, 11)); // not enough VOX
    game.wallet.vox = 5;
    ASSERT_TRUE(atCareStation(game, 12));
    useCareStation(game, 12);
    EXPECT_TRUE(game.care.rapidCare);
    run(1.0f + 1.0f / 120.0f);
    EXPECT_EQ(game.care.careStage, CareStage::Treated);
    // 5 VOX less the price of 3. The next test shows that the price is taken as the treatment
    // ends, not when the hold completes.
    EXPECT_EQ(game.wallet.vox, 2);
    EXPECT_EQ(game.position, (Vec3{0.0f, 0.0f, 31.8f}));
    EXPECT_EQ(game.health, 100);
}

TEST_F(CareTest, AFailedPodPaymentGoesBackToTheChoice)
{
    examine(30);
    game.position = {0.0f, 0.0f, 5.0f};
    game.wallet.vox = 5;
    useCareStation(game, 11);
    game.wallet.vox = 1; // spent elsewhere meanwhile
    run(1.1f);
    EXPECT_EQ(game.care.careStage, CareStage::TreatmentOffered);
    EXPECT_FALSE(game.care.rapidCare);
    // A payment that cannot be met in full takes nothing.
    EXPECT_EQ(game.wallet.vox, 1);
    EXPECT_FLOAT_EQ(game.denyFlash, 0.48f);
}

TEST_F(CareTest, AChangedHealthSendsTheVisitorBack)
{
    examine(60);
    // Even a gain of one point makes the measured health out of date, and a single step is enough
    // to notice it.
    game.health = 61;
    run(0.01f);
    EXPECT_EQ(game.care.careStage, CareStage::Called);
    EXPECT_EQ(game.care.treatment, noTreatment);
    EXPECT_FLOAT_EQ(game.denyFlash, 0.48f);
}

TEST_F(CareTest, OnlineTheTreatmentWaitsForTheServer)
{
    game.online = true;
    examine(60);
    EXPECT_EQ(game.outbox, (std::vector<std::string>{"CARE 0", "CARE " + std::to_string(1 + game.care.calledRoom)}));
    game.position = treatmentSpot(game);
    useCareStation(game, 5 + game.care.bedChoice);
    game.outbox.assign(24, "H 1"); // the outbox is full as the treatment ends
    run(8.1f);
    // With no room for the message the treatment is not marked pending, so a later step can try
    // again.
    EXPECT_FALSE(game.carePending);
    game.outbox.clear();
    run(1.0f / 120.0f);
    EXPECT_TRUE(game.carePending);
    EXPECT_EQ(game.outbox, std::vector<std::string>{"CARE 13"});
    // Online, health stays at 60 until careResult arrives.
    EXPECT_EQ(game.health, 60);
    careResult(game, true);
    EXPECT_EQ(game.care.careStage, CareStage::Treated);
    EXPECT_EQ(game.health, 100);
}

TEST_F(CareTest, StationsOutsideTheirStageAreNeitherOfferedNorUsable)
{
    game.position = {-8.0f, 0.0f, -8.0f};
    EXPECT_FALSE(atCareStation(game, 1));
    EXPECT_EQ(careTargets(game).size(), 1u); // only the reception reader
    game.care.careStage = CareStage::Registered;
    EXPECT_TRUE(careTargets(game).empty());
    game.care.careStage = CareStage::Called;
    // Room 1 is station 2, so station 1 is refused although the Traveller stands at it.
    game.care.calledRoom = 1;
    EXPECT_FALSE(atCareStation(game, 1));
    game.position = {8.0f, 0.0f, -8.0f};
    EXPECT_TRUE(atCareStation(game, 2));
    // Being seated blocks a station that was usable a moment ago.
    game.care.bench = 0;
    EXPECT_FALSE(atCareStation(game, 2));
}

TEST_F(CareTest, ClosedDoorsBlockTheirDoorway)
{
    // Door 5 (0, 10) opens only from stage 4 with the ward bed chosen.
    EXPECT_FALSE(hospitalDoorClear(game, {0.0f, 0.0f, 10.0f}, 0.32f));
    EXPECT_FALSE(hospitalDoorClear(game, {0.0f, 0.0f, 10.5f}, 0.32f)); // within r + 0.19
    EXPECT_TRUE(hospitalDoorClear(game, {0.0f, 0.0f, 10.52f}, 0.32f));
    EXPECT_TRUE(hospitalDoorClear(game, {2.38f, 0.0f, 10.0f}, 0.32f)); // beside the doorway
    game.care.careStage = CareStage::TreatmentOffered;
    game.care.treatment = 1;
    // The measured values must match the Traveller's current health, or updateCare in the run
    // below would step back to the call and the door would not open.
    game.care.measuredHealth = game.care.measuredMax = 100;
    game.care.doorOpen[5] = 0.5f;
    EXPECT_TRUE(hospitalDoorClear(game, {0.6f, 0.0f, 10.0f}, 0.32f)); // 0.6 + 0.32 <= 1.02
    // 0.8 + 0.32 = 1.12 passes the 1.02 that a half-open door leaves free on each side.
    EXPECT_FALSE(hospitalDoorClear(game, {0.8f, 0.0f, 10.0f}, 0.32f));
    run(0.5f);
    EXPECT_FLOAT_EQ(game.care.doorOpen[5], 1.0f);
    EXPECT_FLOAT_EQ(game.care.doorOpen[4], 0.0f);
}

TEST_F(CareTest, AReturnDoorCarriesTheTravellerHome)
{
    game.care.careStage = CareStage::Treated;
    game.care.treatment = 0;
    int asked = 0;
    // Answers 0 to the first two questions and 1 from the third on, so the first update must not
    // leave yet.
    game.worldReady = [&](World) { return ++asked > 2 ? 1 : 0; };
    game.position = {0.5f, 0.0f, 33.6f};
    EXPECT_EQ(returnDoorAt(game), 1);
    EXPECT_FALSE(updateCare(game, 0.01f)); // not ready yet
    EXPECT_TRUE(updateCare(game, 0.01f));
}

TEST_F(CareTest, CareCameraShots)
{
    game.care.careStage = CareStage::Examination;
    game.care.calledRoom = 1;
    game.care.careClock = 0.0f;
    const Camera halo = careCamera(game);
    EXPECT_EQ(halo.eye, (Vec3{8.0f, 1.56f, -6.12f}));
    EXPECT_FLOAT_EQ(halo.viewAngle, 1.12f);
    // The stage is still Examination, so this also shows that a chosen bench takes precedence over
    // the room's shot.
    game.care.bench = 4;
    const Camera bench = careCamera(game);
    EXPECT_EQ(bench.eye, (Vec3{-22.04f, 1.28f, -28.0f}));
    EXPECT_FLOAT_EQ(bench.viewAngle, 1.16f);
    EXPECT_FALSE(isCareBench(13));
    EXPECT_TRUE(isCareBench(14));
}

} // namespace

TEST_F(CareTest, ALeavingKeyStandsUpOrStepsBackOneStage)
{
    struct Case {
        const char* what;
        CareStage stage;
        std::int32_t bench;
        CareStage after;
    } cases[] = {
        {"bench", CareStage::Called, 5, CareStage::Called},
        {"examination", CareStage::Examination, -1, CareStage::Called},
        {"treatment", CareStage::TreatmentRunning, -1, CareStage::TreatmentOffered},
    };
    for (const Case& c : cases) {
        sounds.clear();
        game.care.careStage = c.stage;
        game.care.bench = c.bench;
        game.care.careClock = 1.5f;
        game.care.rapidCare = true;
        ASSERT_TRUE(careSceneRunning(game)) << c.what;
        leaveCareScene(game);
        EXPECT_FALSE(careSceneRunning(game)) << c.what;
        EXPECT_EQ(game.care.careStage, c.after) << c.what;
        EXPECT_EQ(game.care.bench, -1) << c.what;
        // Standing up keeps the scene's clock; stepping back restarts it and forgets the pod.
        EXPECT_EQ(game.care.careClock, c.bench >= 0 ? 1.5f : 0.0f) << c.what;
        // Only leaving a running treatment clears the pod flag; standing up or leaving the
        // examination keeps it.
        EXPECT_EQ(game.care.rapidCare, c.stage != CareStage::TreatmentRunning) << c.what;
        EXPECT_EQ(sounds, std::vector<Sound>{Sound::Tap}) << c.what;
    }
}

TEST_F(CareTest, APressSitsOnTheBenchInReachAndStandsUpAgain)
{
    const Vec3 bench = careBenchPosition(4);
    struct Case {
        const char* what;
        CareStage stage;
        std::int32_t seated;
        bool grounded;
        OpenPanel openPanel;
        Vec3 position;
        bool consumed;
        std::int32_t benchAfter;
        std::vector<Sound> sounds;
    } cases[] = {
        {"sits down",
         CareStage::Called,
         -1,
         true,
         OpenPanel::None,
         bench - Vec3{1.9f, 0.0f, 0.0f},
         false,
         4,
         {Sound::Tap}},
        {"stands up", CareStage::Called, 4, true, OpenPanel::None, bench, true, -1, {Sound::Step}},
        {"out of reach", CareStage::Called, -1, true, OpenPanel::None, bench - Vec3{2.0f, 0.0f, 0.0f}, false, -1, {}},
        {"in the air", CareStage::Registered, -1, false, OpenPanel::None, bench, false, -1, {}},
        {"a panel open", CareStage::None, -1, true, OpenPanel::Destinations, bench, false, -1, {}},
        {"treatment offered", CareStage::TreatmentOffered, -1, true, OpenPanel::None, bench, false, -1, {}},
        {"examination", CareStage::Examination, -1, true, OpenPanel::None, bench, true, -1, {}},
    };
    // The cases share one GameState, so each sets every field that benchPress is tested on. The
    // first two distances, 1.9 and 2.0, lie on either side of the 1.94 m reach. Sitting down
    // returns false, so that press still goes on to the interaction, while standing up and a press
    // during the examination return true.
    for (const Case& c : cases) {
        sounds.clear();
        game.care.careStage = c.stage;
        game.care.bench = c.seated;
        game.grounded = c.grounded;
        game.openPanel = c.openPanel;
        game.position = c.position;
        // Starts out moving, so that a halt can be told apart from having stood still.
        game.velocity = {1.0f, -2.0f, 1.0f};
        EXPECT_EQ(benchPress(game), c.consumed) << c.what;
        EXPECT_EQ(game.care.bench, c.benchAfter) << c.what;
        EXPECT_EQ(sounds, c.sounds) << c.what;
        // Sitting down halts the Traveller's walk.
        EXPECT_EQ(game.velocity.x, c.benchAfter >= 0 ? 0.0f : 1.0f) << c.what;
    }
}
