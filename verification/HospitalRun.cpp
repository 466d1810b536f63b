// "--verify-hospital": twelve visits to Zirivivide Vuverada through every care path, the ways
// in through the destinations panel and an injured portal from the Crown Foundry, and the early
// departure; walked with the hospital route planner.

#include "verification/Verification.h"

#include "constructs/Install.h"
#include "constructs/SpatialQueries.h"
#include "constructs/Tables.h"
#include "gameplay/Bounceback.h"
#include "gameplay/Damage.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Portals.h"
#include "gameplay/WalletFile.h"
#include "scenery/HospitalLayout.h"
#include "scenery/Scenery.h"
#include "shell/Player.h"
#include "verification/HospitalWalk.h"
#include "verification/RunFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace talq {
namespace {

// Height added to the Traveller's position to get the eye point used for aiming at readers.
constexpr float eyeRaise = 1.57f;

const std::array<const char*, 4> roomNames = {"Tonic bar", "Seabreeze Ward", "Core surgery", "Reception"};

struct Visit {
    std::int32_t treatment; // prescribed: 0 Tonic bar, 1 Seabreeze Ward, 2 Core surgery
    bool shellArmour;
};
// A row's position matters as much as its entry. Visit 0 uses the injury that waysIn() left, 6 to
// 8 come healthy, 0 to 8 are treated in a room and 9 to 11 in a paid pod. Odd or even decides the
// expected exam room and the pod side.
const std::array<Visit, 12> visits = {{
    {2, false},
    {2, true},
    {1, false},
    {1, true},
    {0, false},
    {0, true},
    {0, false},
    {1, false},
    {2, false},
    {0, false},
    {1, false},
    {2, false},
}};
// The same numbers work with and without the armour. 89 is above the upper limit of 70 (of 100) or
// 88 (of 125), 52 lies between the limits, and 24 is below the lower one of 35 or 44.
constexpr std::array<std::int32_t, 3> startingHealth = {89, 52, 24}; // by prescribed treatment

struct FramedView {
    const char* name;
    Vec3 eye;
    Vec3 target;
    float viewAngle;
};
const std::array<FramedView, 11> framedViews = {{
    {"01-reception", {-0.13f, 1.41f, -32.042f}, {0.0f, 3.053f, -21.0f}, 0.882f},
    {"02-dot", {0.23f, 1.69f, -24.959f}, {0.69f, 1.761f, -22.661f}, 0.783f},
    {"03-waiting", {-27.356f, 1.655f, -22.71f}, {-19.326f, 1.491f, -20.14f}, 1.02f},
    {"04-echo", {-5.84f, 1.94f, -10.31f}, {-8.593f, 1.51f, -6.4f}, 1.02f},
    {"05-prism", {5.71f, 1.77f, -11.1f}, {8.06f, 1.924f, -6.53f}, 1.02f},
    {"06-tonic", {-20.609f, 1.577f, 17.361f}, {-24.98f, 1.856f, 19.362f}, 0.967f},
    {"07-ward", {-2.52f, 1.747f, 12.21f}, {3.28f, 2.16f, 20.072f}, 1.02f},
    {"08-theatre", {18.57f, 1.92f, 14.68f}, {22.0f, 2.11f, 20.523f}, 0.907f},
    {"09-lounge", {-25.19f, 2.422f, 2.753f}, {-23.43f, 1.6f, -6.2f}, 0.88f},
    {"10-island", {-44.8f, 44.9f, -48.64f}, {0.0f, 4.0f, 0.0f}, 1.36f},
    {"11-court", {19.19f, 1.8f, -12.76f}, {24.0f, 2.24f, -6.0f}, 0.991f},
}};

const ConstructDefinition& hospital() { return definitionOf(World::Bounceback); }
// Index 0 is the reception handprint, 1 the queue, 2 the exam and 3 + t the room treatment t, as
// the waits below use them.
float careSeconds(std::size_t i) { return hospital().care.durations[i]; }

bool inHospital(const GameState& game) { return game.world == World::Bounceback; }

std::string walkText(float x, float z)
{
    char text[1024] = {};
    std::snprintf(text, sizeof text, "Walk to %.1f, %.1f", static_cast<double>(x), static_cast<double>(z));
    return text;
}

// walk holds references to player and report, so it must be declared after them, and moving the
// struct would leave walk writing to the old report.
struct HospitalRun {
    Player& player;
    std::ofstream report;
    HospitalWalk walk{player, report, {}};
    // VOX held on arrival, taken at the end of waysIn(); roomTreatment() compares the wallet with
    // it to show that room care is free.
    std::int64_t savedVox = 0;

    GameState& game() { return player.gameState; }

    // A false result is written to the report and then thrown as std::runtime_error, so nothing
    // after a failed check runs.
    void check(bool result, const std::string& text) { writeCheckWithPlace(report, game(), result, text); }
    void fail(const std::string& text) { check(false, text); }

    void advance(float seconds) { simulateFixed(player, seconds); }

    void pressKeyFor(std::uint32_t key, float seconds)
    {
        sendWindowMessage(player, WM_KEYDOWN, key, 0);
        simulateFixed(player, seconds);
        sendWindowMessage(player, WM_KEYUP, key, 0);
    }

    void buttonDown() { sendWindowMessage(player, WM_LBUTTONDOWN, MK_LBUTTON, 0); }
    void buttonUp() { sendWindowMessage(player, WM_LBUTTONUP, 0, 0); }

    void clickPrimary()
    {
        buttonDown();
        simulateFixed(player, 0.033f);
        buttonUp();
    }

    void capture(const std::string& name) { captureHospital(report, player, name, false); }

    void captureFramed(const std::string& name, Vec3 eye, Vec3 target, float viewAngle)
    {
        const FixedView view(game(), eye, target, viewAngle);
        captureHospital(report, player, name, true);
    }

    // Steers straight at the point without the planner, so the caller must choose legs free of
    // walls. It gives up after 800 steps of 0.012 s, 9.6 s in all. The stop radius of 0.208 is
    // smaller than the accepted 0.39, which leaves room for movement after W is released.
    void walkStraight(float x, float z)
    {
        const Vec3 goal{x, 0.0f, z};
        sendWindowMessage(player, WM_KEYDOWN, 'W', 0);
        for (int i = 0; i < 800; ++i) {
            if (!inHospital(game()) || hypotDistance(game().position, goal) < 0.208f) {
                break;
            }
            // Yaw 0 faces +z, hence x before z: from (-8, -34) to (0, -34) this gives atan2(8, 0),
            // about 1.571, which faces +x.
            game().yaw = std::atan2(x - game().position.x, z - game().position.z);
            player.update(0.012f);
        }
        sendWindowMessage(player, WM_KEYUP, 'W', 0);
        simulateFixed(player, 0.27f);
        if (!inHospital(game()) || hypotDistance(game().position, goal) > 0.39f) {
            fail(walkText(x, z));
        }
    }

    // The talq:: is needed because the member of the same name hides the free function.
    void followHospitalRoute(Vec3 goal, bool waitAtReturn) { talq::followHospitalRoute(walk, goal, waitAtReturn); }

    // Turns the view to the reader, then asks findTarget() what the game itself picks. Kind, index
    // and position, to within 0.01, must all agree, so a wrong target fails here and not in a
    // later check.
    void aimAtCareReader(std::int32_t n)
    {
        const InteractionTarget target = careStationTarget(n);
        lookFrom(game().position + Vec3{0.0f, eyeRaise, 0.0f}, target.position, game().yaw, game().pitch);
        advance(0.043f);
        const InteractionTarget found = findTarget(game());
        if (found.kind != target.kind || found.index != target.index ||
            vectorLength(found.position - target.position) > 0.01f) {
            fail("Aim at reader " + std::to_string(n));
        }
    }

    // One full press on a reader. Contact is checked 0.426 s in, while the button is still down.
    // Reader 0 is then held for the whole handprint time plus 0.02 s, the others for 0.418 s more,
    // 0.844 s in total.
    void touchCareReader(std::int32_t n)
    {
        aimAtCareReader(n);
        buttonDown();
        advance(0.426f);
        if (!game().holding || reachWeight(game()) < 0.99f || game().target.index != n) {
            fail("TALQ glove contact on reader " + std::to_string(n));
        }
        advance(n == 0 ? careSeconds(0) + 0.02f : 0.418f);
        buttonUp();
    }

    // Back into the hospital for the next visit, as a visitor who came from The Schematic.
    void reenter()
    {
        game().goHomeRequested = false;
        enterWorld(game(), World::Bounceback);
        game().care.careReturnWorld = World::Schematic;
        game().care.arrivedByPortal = false;
        game().shownItem = -1;
        game().itemRaise = 0.0f;
    }

    void setUp(bool external);
    void receptionAndDoors();
    void waysIn();
    void visit(std::size_t v);
    void roomTreatment(std::size_t v, std::int32_t h);
    void rapidPod(std::size_t v, std::int32_t h);
    void earlyDeparture();
};

// Both starts end in the hospital: an external run must already be there, while an embedded one
// begins in The Schematic and is moved over once the two worlds are prepared.
void HospitalRun::setUp(bool external)
{
    check(external ? game().world == World::Bounceback : game().world == World::Schematic,
          "Opened the requested starting world");
    prepareWorldForCapture(report, player, World::Bounceback);
    prepareWorldForCapture(report, player, World::CrownFoundry);
    if (!external) {
        arriveInWorld(game(), World::Bounceback);
    }
    check(!definitionOf(game().world).danger && hospital().fare == 0 && hospital().bounds == 100 &&
              constructIds[worldIndex(World::Bounceback)] == 1010,
          "100 metre safe, free Construct with stable ID 1010");

    struct Band {
        std::int32_t health, maximum, band;
    };
    // At a maximum of 100 the bands change at 70 and 35. At 125 the same shares are 87.5 and
    // 43.75, so 88 gives band 0 and 87 band 1, 44 band 1 and 43 band 2. Health 0 shares band 3
    // with full health.
    constexpr Band bands[] = {{100, 100, 3}, {0, 100, 3},  {70, 100, 0}, {69, 100, 1}, {35, 100, 1}, {34, 100, 2},
                              {1, 100, 2},   {88, 125, 0}, {87, 125, 1}, {44, 125, 1}, {43, 125, 2}};
    bool bandsHold = true;
    for (const Band& b : bands) {
        bandsHold = bandsHold && careBand(hospital().care, b.health, b.maximum) == b.band;
    }
    check(bandsHold, "All health boundaries include fitted armour");

    advance(0.7f);
    capture("00-arrival");
    for (const FramedView& view : framedViews) {
        captureFramed(view.name, view.eye, view.target, view.viewAngle);
    }

    // The receptionist, seen from the reception camera, in two ticks.
    Camera camera;
    camera.eye = {0.23f, 1.69f, -24.959f};
    camera.viewAngle = 0.83f;
    VertexList before;
    buildHospitalProps(before, game(), camera, false);
    advance(0.431f);
    VertexList after;
    buildHospitalProps(after, game(), camera, false);
    bool moves = false;
    // Vertex i is compared with vertex i, which relies on both builds emitting the props in the
    // same order. The box around x 0.81 and z -22.478 keeps motion elsewhere from counting. One
    // vertex moving more than 0.004 is enough.
    for (std::size_t i = 0; i < std::min(before.size(), after.size()) && !moves; ++i) {
        const Vec3 p = before[i].position;
        moves = p.y > 1.15f && p.y < 2.15f && std::fabs(p.z + 22.478f) < 0.77f && std::fabs(p.x - 0.81f) < 0.483f &&
                vectorLength(after[i].position - p) > 0.004f;
    }
    check(moves, "Articulated staff move between simulation ticks");
}

// Tries the ways that must not register a visitor. The care stage has to stay None throughout, as
// visit 0 expects room 0.
void HospitalRun::receptionAndDoors()
{
    walkStraight(-8.0f, -34.0f);
    walkStraight(0.0f, -34.0f);
    walkStraight(0.0f, -26.4f);
    pressKeyFor('E', 0.04f);
    auto untouched = [&] {
        return game().care.careStage == CareStage::None && game().care.pretendReading == 0 && game().health == 100;
    };
    check(untouched(), "Keyboard cannot bypass the handprint");

    aimAtCareReader(0);
    buttonDown();
    // 0.59 s has to stay below careSeconds(0). If the handprint time were shorter, the read would
    // complete and the check after the release would fail.
    advance(0.59f);
    capture("12-palm");
    check(game().holding && game().target.kind == TargetKind::CareStation, "Shared handprint read in progress");
    buttonUp();
    advance(0.4f);
    check(untouched(), "Releasing the hand early cancels registration");

    aimAtCareReader(0);
    buttonDown();
    advance(0.53f);
    // The button stays down here, so it is the turned view and not a release that must end the
    // contact.
    game().yaw = 0.84f;
    advance(0.43f);
    buttonUp();
    check(game().care.careStage == CareStage::None && !game().holding && game().target.index < 0,
          "Looking away cancels the contact");

    followHospitalRoute({-8.0f, 0.0f, -15.42f}, false);
    game().yaw = 0.0f;
    pressKeyFor('W', 0.875f);
    pressKeyFor('E', 0.04f);
    check(game().position.z < -14.0f && game().care.careStage == CareStage::None &&
              !hospitalDoorClear(game(), {-8.0f, 0.0f, -14.0f}, 0.32f),
          "Locked clinic door prevents walk-through and out-of-order exams");

    // walkStraight() does not steer round anything, so the way to the bench is given corner by
    // corner.
    walkStraight(-8.0f, -20.6f);
    walkStraight(-19.34f, -20.6f);
    walkStraight(-19.34f, -19.32f);
    walkStraight(-20.67f, -19.32f);
    clickPrimary();
    check(game().care.bench >= 0, "Waiting bench is usable");
    clickPrimary();
    check(game().care.bench < 0, "Stand from a waiting seat");
}

// Tests both arrivals in turn, through an atlas portal from The Schematic and a summoned one from
// the Crown Foundry. The second must come last, because its health of 22 and its return world are
// what visit 0 starts from.
void HospitalRun::waysIn()
{
    arriveInWorld(game(), World::Schematic);
    player.setUiMode(UiMode::Play);
    advance(0.65f);
    pressKeyFor(VK_TAB, 0.04f);
    advance(0.62f);
    player.render();
    capture("13-atlas");
    const auto& regions = player.overlay.hitRegions;
    const auto card = std::find_if(regions.begin(), regions.end(),
                                   [](const HitRegion& r) { return r.id == worldCardControl(World::Bounceback); });
    // A missing card is remembered and not dereferenced; it then fails the portal check after the
    // wait.
    const bool clicked = card != regions.end();
    if (clicked) {
        const LPARAM point = controlPoint(player, *card);
        sendWindowMessage(player, WM_MOUSEMOVE, 0, point);
        sendWindowMessage(player, WM_LBUTTONDOWN, 1, point);
        sendWindowMessage(player, WM_LBUTTONUP, 0, point);
    }
    advance(2.1f);
    check(clicked && game().portal.open && game().portal.destination == World::Bounceback,
          "Tab atlas opens the hospital portal");
    capture("14-portal");

    game().yaw = game().portal.yaw;
    pressKeyFor('W', 1.26f);
    advance(0.3f);
    check(inHospital(game()) && game().care.careReturnWorld == World::Schematic &&
              game().care.careStage == CareStage::None,
          "Walked through the live preview");

    arriveInWorld(game(), World::CrownFoundry);
    // With the shield at zero the 78 points all come off health: 100 - 78 = 22, which is band 2
    // and leads visit 0 to Core surgery. The damage is dealt here because the hospital must let
    // none through.
    game().shield = 0.0f;
    applyDamage(game(), 78, false);
    advance(0.06f);
    check(game().health == 22 && placePortal(game(), World::Bounceback, false),
          "An injured Traveller can summon the hospital");
    advance(2.12f);
    game().yaw = game().portal.yaw;
    pressKeyFor('W', 1.24f);
    advance(0.22f);
    check(inHospital(game()) && game().health == 22 && game().care.arrivedByPortal &&
              game().care.careReturnWorld == World::CrownFoundry,
          "Arrival retains combat HP and the return world");
    savedVox = game().wallet.vox;
}

// Takes one visit from the handprint through queue and exam to the offered treatment, then hands
// over to roomTreatment() or rapidPod(). h is the health on arrival and must not change until a
// treatment finishes.
void HospitalRun::visit(std::size_t v)
{
    const Visit& plan = visits[v];
    const std::int32_t t = plan.treatment;
    const bool triage = v >= 6 && v <= 8;
    if (v > 0) {
        // The module is added to the owned ones but replaces the fitted ones, so a later visit
        // without armour still owns it and has a maximum of 100 again.
        const std::uint32_t armour = plan.shellArmour ? 1u << shellArmour : 0u;
        game().wallet.ownedModules |= armour;
        game().wallet.fittedModules = armour;
        reenter();
        // Visits 6 to 8 set no health and carry on from what the healed visit before them left.
        if (!triage) {
            game().health = startingHealth[static_cast<std::size_t>(t)];
        }
    }
    const std::int32_t h = game().health;

    applyDamage(game(), 20, false);
    check(game().health == h, "Safe reception, visit " + std::to_string(v + 1));

    walkStraight(0.0f, -26.42f);
    game().yaw = 0.0f;
    if (v == 0) {
        capture("15-injured");
    }
    touchCareReader(0);
    check(game().care.careStage == CareStage::Registered && (game().care.pretendReading != 0) == triage,
          "Handprint registration complete");

    char ticket[16];
    // Number 7 in room 0 prints as A07, in room 1 as B07. Rooms are expected to alternate with the
    // visits, starting at room 0.
    std::snprintf(ticket, sizeof ticket, "%c%02d", game().care.calledRoom == 1 ? 'B' : 'A', game().care.ticketNumber);
    check(game().care.careStage == CareStage::Registered && game().care.calledRoom == static_cast<std::int32_t>(v % 2),
          std::string("Ticket ") + ticket + " starts in queue");

    pressKeyFor('E', 0.04f);
    advance(careSeconds(1) + 0.73f);
    const std::int32_t room = game().care.calledRoom;
    const auto& doors = game().care.doorOpen;
    // The range of room is tested before it is used as an index. For room 0, door 0 must be open
    // and 1, 2 and 3 shut; for room 1, door 1 must be open and 0, 3 and 2 shut.
    check(game().care.careStage == CareStage::Called && room >= 0 && room <= 1 && hospitalDoorOpen(game(), room) &&
              !hospitalDoorOpen(game(), 1 - room) && !hospitalDoorOpen(game(), room + 2) &&
              !hospitalDoorOpen(game(), 3 - room) && doors[static_cast<std::size_t>(room)] > 0.5f &&
              doors[static_cast<std::size_t>(1 - room)] == 0.0f,
          "Only the called exam room opens");

    followHospitalRoute({room == 1 ? 8.0f : -8.0f, 0.0f, -22.15f}, false);
    game().yaw = 0.0f;
    game().pitch = 0.0f;
    if (v == 1) {
        capture("16-called");
    }
    followHospitalRoute(hospital().sites[static_cast<std::size_t>(room + 1)].position, false);
    touchCareReader(room + 1);
    advance(careSeconds(2) * 0.414f);
    check(game().care.careStage == CareStage::Examination && game().health == h, "Exam underway");
    if (v == 0) {
        capture("17-fork");
    } else if (v == 1) {
        capture("18-scan");
    }
    if (v == 0) {
        pressKeyFor('S', 0.04f);
        check(game().care.careStage == CareStage::Called && game().health == h, "Moving cancels an exam");
        touchCareReader(room + 1);
    }

    // Waits a full exam length, so the time is also enough after the restart in visit 0.
    advance(careSeconds(2) + 0.59f);
    // Doors 4 to 6 belong to the treatments and 7 to 9 to their ways out. For t = 2, door 6 must
    // be open and 4, 5 and 9 shut.
    check(game().care.careStage == CareStage::TreatmentOffered && game().care.treatment == t &&
              hospitalDoorOpen(game(), 4 + t) && !hospitalDoorOpen(game(), (t + 1) % 3 + 4) &&
              !hospitalDoorOpen(game(), (t + 2) % 3 + 4) && !hospitalDoorOpen(game(), t + 7),
          std::string("Only prescribed ") + roomNames[static_cast<std::size_t>(t)] + " is open");
    if (v == 0) {
        capture("19-referred");
    }

    if (triage) {
        // A healthy visitor with a treatment on offer, standing at pod reader 12 with the VOX for
        // any price, must find no paid reader there.
        GameState atPod = game();
        atPod.position = {3.42f, 0.0f, 5.364f};
        atPod.grounded = true;
        atPod.wallet.vox = 12;
        const auto offered = careTargets(atPod);
        const bool podOffered = std::any_of(offered.begin(), offered.end(),
                                            [](const InteractionTarget& target) { return target.index >= 11; });
        check(game().care.pretendReading != 0 && rapidCarePrice(game()) == 0 && !podOffered &&
                  !atCareStation(atPod, 12) && !atCareStation(atPod, 11),
              "No paid reader for a healthy visitor");
    }

    if (v <= 8) {
        roomTreatment(v, h);
    } else {
        rapidPod(v, h);
    }
}

// Visits 0 to 5 interrupt the treatment once and repeat it; 6 to 8 go straight through. Both must
// end with one heal to the maximum and an unchanged wallet.
void HospitalRun::roomTreatment(std::size_t v, std::int32_t h)
{
    const std::int32_t t = visits[v].treatment;
    const std::int32_t maximum = visits[v].shellArmour ? 125 : 100;
    const float seconds = careSeconds(static_cast<std::size_t>(3 + t));
    const std::uint32_t fitted = game().wallet.fittedModules;
    const std::int32_t bed = game().care.bedChoice;

    // Ward beds stand in two rows of three. Bed 4 is at x 3.72 and z 15 + 5 * 1 = 20, and its
    // reader is 4 + 5 = 9.
    const Vec3 spot = t == 1 ? Vec3{bed > 2 ? 3.72f : -3.72f, 0.0f, 15.0f + 5.0f * static_cast<float>(bed % 3)}
                             : hospital().sites[static_cast<std::size_t>(3 + t)].position;
    followHospitalRoute(spot, false);
    const std::int32_t station = t == 0 ? 3 : t == 1 ? bed + 5 : 4;
    aimAtCareReader(station);
    if (v == 2) {
        capture("20-bed");
    }
    touchCareReader(station);
    advance(0.4f * seconds);
    auto holding = [&] {
        return game().care.careStage == CareStage::TreatmentRunning && game().health == h &&
               game().care.treatmentsDone == 0;
    };
    // Summoning a portal must also be refused while the treatment runs.
    check(holding() && !placePortal(game(), World::Schematic, false), "Treatment holds HP until completion");
    if (v == 0) {
        capture("21-surgery");
    } else if (v == 2) {
        capture("22-rest");
    } else if (v == 4) {
        capture("23-medicine");
    }
    if (v <= 5) {
        pressKeyFor(VK_ESCAPE, 0.04f);
        check(game().care.careStage == CareStage::TreatmentOffered && game().health == h &&
                  game().care.treatmentsDone == 0,
              "Cancellation does not award HP");
        touchCareReader(station);
        // Were the 0.4 of the time from the first attempt kept, a treatment longer than 0.35 s
        // would already be over here; still running shows that the retry began from zero.
        advance(seconds - 0.14f);
        check(game().care.careStage == CareStage::TreatmentRunning && game().health == h, "No premature heal on retry");
    }
    // Visits 6 to 8 have run 0.4 of the time and get 0.7 more, 1.1 in all, plus 0.83 s. The others
    // are about 0.14 s short, so a fixed 0.91 s is enough.
    advance(v >= 6 ? 0.7f * seconds + 0.83f : 0.91f);
    pressKeyFor('E', 0.04f);
    check(game().care.careStage == CareStage::Treated && game().care.treatmentsDone == 1 && game().health == maximum &&
              hospitalDoorOpen(game(), t + 7) && game().wallet.vox == savedVox && game().wallet.fittedModules == fitted,
          "Healed exactly once, no charge or equipment loss");
    if (v == 4) {
        capture("24-discharged");
    } else if (v == 0) {
        capture("25-return");
    }
    // The arches stand at x -22, 0 and 22 for treatments 0, 1 and 2. The arch carries the
    // Traveller away, so the walk waits there.
    followHospitalRoute({static_cast<float>(t - 1) * 22.0f, 0.0f, 34.0f}, true);
    const World home = v == 0 ? World::CrownFoundry : World::Schematic;
    check(game().world == home && game().health == maximum && game().care.ticketNumber == 0 &&
              game().care.careStage == CareStage::None,
          "Walked through the discharge arch and cleared the ticket");
}

// Tries each way of not paying before the one that completes. It overwrites the wallet's VOX, so
// the room visits that compare against savedVox have to run first.
void HospitalRun::rapidPod(std::size_t v, std::int32_t h)
{
    const std::int32_t t = visits[v].treatment;
    const std::int32_t price = t + 1;
    const std::int32_t reader = v % 2 == 1 ? 11 : 12;
    const std::int32_t maximum = 100;
    const std::string n = std::to_string(price);

    followHospitalRoute({v % 2 == 1 ? -3.42f : 3.42f, 0.0f, 5.364f}, false);
    // Locked one VOX short of the price, and open at exactly the price.
    game().wallet.vox = price;
    aimAtCareReader(reader);
    const bool openAtPrice = canUseTarget(game(), findTarget(game()));
    game().wallet.vox = t;
    check(openAtPrice && !canUseTarget(game(), findTarget(game())) && rapidCarePrice(game()) == price,
          "Pod locks at insufficient funds for " + n + " VOX");
    clickPrimary();
    advance(0.74f);
    check(!game().holding && game().care.careStage == CareStage::TreatmentOffered && game().wallet.vox == t &&
              game().health == h,
          "Unaffordable care never debits or heals");

    // 12 covers all three prices and leaves 11, 10 or 9 after the one debit.
    game().wallet.vox = 12;
    if (v == 11) {
        captureFramed("26-pod", {-4.193f, 1.824f, 7.671f}, {0.0f, 1.667f, 5.364f}, 1.015f);
    }
    aimAtCareReader(reader);
    capture("pod-" + n);
    buttonDown();
    // 0.52 s is shorter than the 0.844 s that touchCareReader() holds, and must be too short to
    // start the pod.
    advance(0.52f);
    buttonUp();
    advance(0.43f);
    check(game().care.careStage == CareStage::TreatmentOffered && game().wallet.vox == 12,
          "Early release never charges");

    touchCareReader(reader);
    advance(0.31f);
    pressKeyFor(VK_ESCAPE, 0.04f);
    check(game().health == h && !game().care.rapidCare && game().care.careStage == CareStage::TreatmentOffered &&
              game().wallet.vox == 12,
          "Cancelled pod retains HP and wallet");

    touchCareReader(reader);
    advance(0.37f);
    if (v == 11) {
        capture("27-fast");
    }
    check(game().care.rapidCare && game().care.careStage == CareStage::TreatmentRunning && game().health == h &&
              game().wallet.vox == 12,
          "No debit or award before pod finishes");

    advance(1.02f);
    // An extra click around the finish must neither charge nor heal again.
    clickPrimary();
    advance(0.26f);
    // Reads the wallet back from its file into a separate object, so the check covers what was
    // saved as well as what is in memory.
    Wallet saved;
    loadWallet(saved, game().wallet.path);
    check(game().health == maximum && game().care.careStage == CareStage::Treated && game().care.treatmentsDone == 1 &&
              game().wallet.vox == 12 - price && saved.vox == 12 - price && game().position.z >= 31.0f,
          "Fast heal charged exactly " + n + " VOX, saved and transported to discharge");
    followHospitalRoute({0.0f, 0.0f, 34.0f}, true);
    check(game().world == World::Schematic, "Pod discharge portal works");
}

// Leaves by a summoned portal after the queue but before any exam. Health must still be 39 and the
// ticket gone.
void HospitalRun::earlyDeparture()
{
    reenter();
    game().health = 39;
    walkStraight(0.0f, -26.41f);
    touchCareReader(0);
    advance(careSeconds(1) + 0.68f);
    check(placePortal(game(), World::Schematic, false), "Early departure available");
    advance(2.12f);
    game().yaw = game().portal.yaw;
    pressKeyFor('W', 1.41f);
    advance(0.28f);
    check(game().world == World::Schematic && game().health == 39 && game().care.ticketNumber == 0,
          "Early departure cannot grant care");
}

} // namespace

// fileGiven chooses both the report's name and the start that setUp() expects. The stages, and the
// visits in rising order, build on the state left by the one before.
void verifyHospital(Player& player, bool fileGiven)
{
    createFolder("captures");
    HospitalRun run{player, openReport(fileGiven ? "build/hospital-external.md" : "build/hospital-embedded.md",
                                       "# Zirivivide Vuverada checks\n\n")};
    player.create(true);
    player.active = 1;
    player.useProfileDirectory(profileFolder("check-hospital-%lu-%llu", "build"));
    player.enterStartWorld(true);
    player.gameState.materialiseTimer = 0.0f;

    run.setUp(fileGiven);
    run.receptionAndDoors();
    run.waysIn();
    for (std::size_t v = 0; v < visits.size(); ++v) {
        run.visit(v);
    }
    run.earlyDeparture();
    writeReportText(run.report, "\nAll visits passed.\n");
}

} // namespace talq
