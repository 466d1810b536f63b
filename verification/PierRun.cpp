// "--verify-pier": the Orbit Pier played as a player would, from the hub's portal or straight
// from a Construct file, with the ride track and every ride measured against the scenery.

#include "verification/Verification.h"

#include "constructs/Install.h"
#include "constructs/SpatialQueries.h"
#include "constructs/Tables.h"
#include "gameplay/CameraPose.h"
#include "gameplay/OrbitPier.h"
#include "gameplay/Portals.h"
#include "gameplay/Step.h"
#include "gameplay/Vehicles.h"
#include "geometry/Format.h"
#include "shell/Player.h"
#include "verification/ClearanceGrid.h"
#include "verification/PierPlan.h"
#include "verification/RunFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace talq {
namespace {

// Drives the running client through window messages and fixed time steps, and records what it
// finds in a report. verifyPier sets up the player with its own profile folder and hands over to
// PierRun::run, which reaches the park, builds the clearance grid, probes the track, rides the
// stations in index order and leaves through a portal. PierRun carries the report, grid and alert
// tally from step to step, so the grid has to exist before the first probe. Nothing in PierRun
// sets the traveller's position directly: a ride starts with a walk from wherever the last one
// ended.
const std::filesystem::path checkFolder = "build/pier/check";

struct RideEvent {
    const char* name;
    // Compared with rideClock, which also counts the boarding phase, so it runs ahead of the time
    // in motion by rideBoardSeconds.
    float time; // seconds of the ride clock
};

struct Station {
    float length;     // seconds in motion; < 0: the track's last time
    float heightSpan; // metres the eye must travel between its lowest and highest
    // Must be in rising time order, because the ride loop keeps one index into the list and only
    // moves it forward.
    std::vector<RideEvent> events;
};

// Indexed by the same number as the pier's sites and rides. Code below also relies on entry 0
// being the track ride and entry 3 the swings, so reordering means changing those tests too.
const std::array<Station, rideCount> stations = {{
    {-1.0f,
     84.0f,
     {{"Cockpit", 0.83f},
      {"Climb", 7.4f},
      {"Roll", 14.84f},
      {"Corkscrew", 16.1f},
      {"Dive", 22.92f},
      {"Skim", 25.56f},
      {"MoonLoop", 26.8f},
      {"Inversion", 29.63f}}},
    {33.0f, 23.0f, {{"SunWheel", 15.3f}}},
    {22.0f, 38.0f, {{"RocketDrop", 8.5f}}},
    {24.0f, 1.15f, {{"TideSwings", 7.7f}}},
}};

// Set views in park coordinates: name, eye, target, view angle.
struct SetView {
    const char* name;
    // Eye and target are converted by worldFromPark just before the capture; they are not world
    // coordinates.
    Vec3 eye;
    Vec3 target;
    float viewAngle;
};
const std::array<SetView, 5> setViews = {{
    {"Park", {0.0f, 12.0f, -35.0f}, {0.0f, 20.0f, 0.0f}, 1.21f},
    {"Overlook", {-9.0f, 65.0f, -45.0f}, {0.0f, 17.0f, 0.0f}, 1.32f},
    {"Station", {0.0f, 2.0f, -30.4f}, {0.0f, 4.0f, -42.0f}, 1.31f},
    {"Midway", {12.0f, 2.4f, -36.0f}, {32.0f, 3.0f, -24.0f}, 1.15f},
    {"Gate", {-4.0f, 2.0f, -33.0f}, {-9.6f, 2.03f, -36.0f}, 1.05f},
}};

// Height of the eye above the traveller's position, added before aiming at a hand pad.
constexpr float eyeRaise = 1.57f;

const ConstructDefinition& pier() { return definitionOf(World::OrbitPier); }

void keyTap(Player& player, std::uint32_t key)
{
    sendWindowMessage(player, WM_KEYDOWN, key, 0);
    sendWindowMessage(player, WM_KEYUP, key, 0);
}

struct PierRun {
    // Held by reference, so the Player must outlive the run.
    Player& player;
    std::ofstream report;
    // Empty until run() fills it from the park's landscape; probeTrack and rideStation both
    // measure against it.
    ClearanceGrid grid;
    // One tally shared by the track probe, the riders' eyes and the swing chairs; run() judges its
    // count once, after the last ride.
    ProximityAlerts alerts;

    GameState& game() { return player.gameState; }

    void captureFixedView(const std::string& name, Vec3 eye, Vec3 target, float viewAngle)
    {
        // A named local, so that it lives until the capture below has finished.
        const FixedView view(game(), eye, target, viewAngle);
        capturePier(player, checkFolder, name);
    }

    void travelByPortal(World w, const std::string& prefix)
    {
        const std::string title = definitionOf(w).title;
        keyTap(player, VK_TAB);
        // Gives the menu time to appear; the regions searched below come from the overlay's latest
        // state.
        simulateSeconds(player, 0.62f);
        capturePier(player, checkFolder, prefix + "Destinations");
        // Refers to the live list, not a copy, so the card is looked up and turned into a point
        // before any mouse message can change it.
        const auto& regions = player.overlay.hitRegions;
        writeCheckLine(
            report, player.overlay.uiMode == UiMode::Destinations && listsEveryDestination(player) && isBuiltInWorld(w),
            "The standard Tab menu lists " + title + " and all other destinations");
        const auto card = std::find_if(regions.begin(), regions.end(),
                                       [&](const HitRegion& r) { return r.id == worldCardControl(w); });
        writeCheckLine(report, card != regions.end(), "Found the portal card for " + title);
        const LPARAM point = controlPoint(player, *card);
        sendWindowMessage(player, WM_MOUSEMOVE, 0, point);
        sendWindowMessage(player, WM_LBUTTONDOWN, 1, point);
        sendWindowMessage(player, WM_LBUTTONUP, 0, point);
        writeCheckLine(report,
                       player.overlay.uiMode == UiMode::Play && game().summoning && game().portal.destination == w,
                       "Selected " + title + " with a mouse click");
        // The doorway check needs the destination loaded: a result of 1 and a batch count above
        // zero are both required below.
        const int prepared = prepareWorld(player, w);
        simulateSeconds(player, 1.9f);
        writeCheckLine(report,
                       prepared == 1 && portalOpenFade(game()) >= 1.0f && game().portal.open &&
                           game().portal.destination == w && player.graphics.batches[worldIndex(w)].count > 0,
                       "Live doorway to " + title);
        capturePier(player, checkFolder, prefix + "Portal");
        // Noted before walking so that the check can ask for exactly one more crossing; stepping
        // through and straight back would add two.
        const std::int32_t crossings = game().crossings;
        sendWindowMessage(player, WM_KEYDOWN, 'W', 0);
        // Stops as soon as the world changes, or after 180 updates of 1/60 s, which is three
        // seconds of walking.
        for (int i = 0; i < 180 && game().world != w; ++i) {
            player.update(1.0f / 60.0f);
        }
        sendWindowMessage(player, WM_KEYUP, 'W', 0);
        simulateSeconds(player, 0.38f);
        writeCheckLine(report,
                       game().crossings == crossings + 1 && game().world == w && !game().portal.open &&
                           isSpotFree(w, game().position, 0.32f),
                       "Walked through the portal into " + title);
    }

    void walkToStation(std::int32_t j)
    {
        const Site& site = pier().sites[static_cast<std::size_t>(j)];
        // Planned from the current position, so the route differs with the station visited before.
        const auto path = findPierPath(game().position, site.position);
        writeCheckLine(report, path.has_value(), "Connected path to " + site.name);
        // Levels the view; the loop below steers by yaw alone while W stays down.
        game().pitch = 0.0f;
        sendWindowMessage(player, WM_KEYDOWN, 'W', 0);
        for (const int cell : *path) {
            const Vec3 centre = pierCellCentre(cell);
            // A cell counts as reached within 0.215 of its centre, and the next cell then becomes
            // the goal. Each cell gets 60 updates of 0.016 s, or 0.96 s, before the walk is
            // declared stalled.
            for (int updates = 0; hypotDistance(game().position, centre) > 0.215f; ++updates) {
                if (updates == 60) {
                    throw std::runtime_error(
                        formatFloatPair("Walk stalled at %.2f %.2f", game().position.x, game().position.z));
                }
                // With x as the first argument, yaw 0 faces +z and a centre lying straight towards
                // +x gives a quarter turn. Recomputed every update, so drift is corrected on the
                // way.
                game().yaw = std::atan2(centre.x - game().position.x, centre.z - game().position.z);
                player.update(0.016f);
            }
        }
        sendWindowMessage(player, WM_KEYUP, 'W', 0);
        simulateSeconds(player, 0.28f);
        writeCheckLine(report, pierStationAt(game()) == j, "Walked to " + site.name + " with no teleport");
    }

    // Aims from the eye at the station's hand pad and holds the button until the gate boards.
    void holdGate(std::int32_t j)
    {
        // The position is at foot level, so eyeRaise lifts the aim to the eye; yaw and pitch
        // receive the result.
        lookFrom(game().position + Vec3{0.0f, eyeRaise, 0.0f}, rideGateTarget(j).position, game().yaw, game().pitch);
        if (j == 0) {
            capturePier(player, checkFolder, "RidePad");
        }
        // The press carries point 0, since the view direction set above does the aiming.
        sendWindowMessage(player, WM_LBUTTONDOWN, 1, 0);
        simulateSeconds(player, 0.86f);
        sendWindowMessage(player, WM_LBUTTONUP, 0, 0);
    }

    void probeTrack()
    {
        for (const TrackPoint& row : pier().track) {
            // Up crossed with the tangent gives the sideways direction, so the probe points bank
            // and turn over with the track.
            const Vec3 side = cross(row.up, row.tangent);
            // Three offsets across and two heights give six probes per track point, outlining a
            // space 1.88 m wide from 0.82 to 2.19 m above the rail line.
            for (const float lateral : {-0.94f, 0.0f, 0.94f}) {
                for (const float height : {0.82f, 2.19f}) {
                    const Vec3 p = row.position + side * lateral + row.up * height;
                    alerts.probe(report, 0, p, clearanceAt(grid, p), 0.38f);
                }
            }
        }
    }

    void rideStation(std::int32_t j);
    void run(bool fromFile);
};

void PierRun::rideStation(std::int32_t j)
{
    const Station& station = stations[static_cast<std::size_t>(j)];
    const std::string name = pier().sites[static_cast<std::size_t>(j)].name;
    const float length = station.length < 0.0f ? pier().track.back().time : station.length;

    walkToStation(j);
    // Taken after the walk has settled; both the full ride and the early exit must bring the
    // traveller back to within 0.05 of it.
    const Vec3 boardingSpot = game().position;
    if (j == 0) {
        // Minus three quarters of a half turn, chosen for the picture only; holdGate aims afresh
        // afterwards.
        game().yaw = -2.3561945f;
        game().pitch = 0.31f;
        capturePier(player, checkFolder, "Boarding");
    }
    keyTap(player, 'E');
    writeCheckLine(report, !seatedOnRide(game()), "E cannot board a ride");

    holdGate(j);
    // The general eye pose must agree with the ride camera to within 0.0001 and the traveller's
    // own figure must be fully faded, or the view is not first person.
    const Camera seated = eyePose(game());
    writeCheckLine(report,
                   game().rides.ride == j && game().world == World::OrbitPier &&
                       ownFigureFade(game(), seated) == 0.0f &&
                       vectorLength(seated.eye - rideCamera(game()).eye) < 0.0001f,
                   "First-person boarding at " + name);

    // Tab and Space are tried from the seat on purpose: the check below expects no panel to have
    // opened.
    keyTap(player, VK_TAB);
    keyTap(player, VK_SPACE);
    player.mouseLook(114, -45);
    {
        const bool seatLook = game().openPanel == OpenPanel::None && game().rides.seatLookYaw > 0.1f &&
                              game().rides.seatLookPitch > 0.06f;
        const bool portalRefused = !placePortal(game(), World::Schematic, false);
        writeCheckLine(report, seatLook && portalRefused, "Seat look works and walking, jumping and portals stay off");
    }
    // Undoes the look above with opposite counts, so that the measured ride starts from the seat's
    // own view direction.
    player.mouseLook(-114, 45);

    // The ride, frame by frame; bounded so a clock that stops cannot hold the run.
    const int frameLimit = static_cast<int>((length + 10.0f) * 60.0f);
    Vec3 previousForward = cameraForward(eyePose(game()));
    // Latches: once a frame breaks a rule it stays false, and the summary check after the loop
    // reports it.
    bool sound = true;
    float largestStep = 0.0f;
    // Starts above the permitted height of 100, so the first frame replaces it. With no frames at
    // all the span is 0 - 200 and the check fails.
    float lowest = 200.0f;
    float highest = 0.0f;
    // The low and high marks start at opposite extremes, so they pass only if frames within the
    // stretch really reach both.
    float rollLow = 1.0f;
    float rollHigh = -1.0f;
    float loopLow = 1.0f;
    std::size_t nextEvent = 0;
    int frames = 0;
    while (seatedOnRide(game()) && game().rides.rideClock < length + 4.0f) {
        if (frames++ == frameLimit) {
            writeCheckLine(report, false, "Ride on " + name + " ends within " + std::to_string(frameLimit) + " frames");
        }
        player.update(0.016667f);
        // The update may have ended the ride, and a standing eye would then spoil the height span
        // and the largest step.
        if (!seatedOnRide(game())) {
            break;
        }
        const Camera camera = eyePose(game());
        const Vec3 e = camera.eye;
        const Vec3 f = cameraForward(camera);
        const Vec3 r = cameraRight(camera);
        // Forward +z and right +x give up +y. Its y is 1 when the rider is upright and -1 when
        // upside down.
        const Vec3 u = cross(f, r);
        sound = sound && std::fabs(vectorLength(f) - 1.0f) <= 0.001f && std::fabs(vectorLength(u) - 1.0f) <= 0.001f &&
                std::fabs(vectorLength(r) - 1.0f) <= 0.001f && std::fabs(dot(r, f)) < 0.001f && e.y > 0.0f &&
                e.y < 100.0f && std::max(std::fabs(e.x), std::fabs(e.z)) < 50.0f;
        // The length of the change between two unit vectors: the limit of 0.22 checked later
        // allows a turn of about 12.6 degrees in one frame.
        largestStep = std::max(largestStep, vectorLength(f - previousForward));
        previousForward = f;
        alerts.probe(report, j, e, clearanceAt(grid, e), 0.39f);
        if (j == 3) {
            const float clock = game().rides.ride == 3 ? game().rides.rideClock : game().rides.idleRideClocks[3];
            // Seat poses take time in motion, so the boarding phase is subtracted; 24 is the
            // swings' length in the stations table.
            const float t = std::clamp(clock - rideBoardSeconds, 0.0f, 24.0f);
            for (std::int32_t n = 0; n < 16; ++n) {
                const SeatPose chair = swingRideSeatPose(pier(), t, n);
                alerts.probe(report, 3, chair.position, clearanceAt(grid, chair.position), 0.63f);
                // One unit along the chair's own up direction, so the upper probe leans with the
                // chair.
                const Vec3 top = chair.position + chair.up;
                alerts.probe(report, 3, top, clearanceAt(grid, top), 0.52f);
            }
        }
        if (j == 0) {
            // The roll and the loop are picked out by the track value, not by time, so the two
            // windows below stay on the same stretches of track if the timing changes.
            const float s = trackValueAt(pier(), std::max(game().rides.rideClock - rideBoardSeconds, 0.0f));
            if (s > 164.0f && s < 216.0f) {
                rollLow = std::min(rollLow, u.y);
                rollHigh = std::max(rollHigh, u.y);
            }
            if (s > 371.0f && s < 491.0f) {
                loopLow = std::min(loopLow, u.y);
            }
        }
        // At most one event per frame, taken on the first frame at or past its time, so the
        // reported time may be slightly later than the table's.
        if (nextEvent < station.events.size() && game().rides.rideClock >= station.events[nextEvent].time) {
            const RideEvent& event = station.events[nextEvent];
            char line[1024];
            std::snprintf(line, sizeof line, "  - %s at %.2f seconds, %.1f m high\n", event.name,
                          static_cast<double>(game().rides.rideClock), static_cast<double>(e.y));
            writeReportText(report, line);
            capturePier(player, checkFolder, event.name);
            ++nextEvent;
            sound = sound && !player.overlay.hudHidden && player.overlay.hitRegions.empty() &&
                    player.overlay.uiMode == UiMode::Play;
        }
        lowest = std::min(lowest, e.y);
        highest = std::max(highest, e.y);
    }
    {
        char text[1024];
        std::snprintf(text, sizeof text, "Complete continuous ride from %.1f to %.1f m, %.1f seconds in motion",
                      static_cast<double>(lowest), static_cast<double>(highest), static_cast<double>(length));
        writeCheckLine(report, sound && largestStep < 0.22f && highest - lowest > station.heightSpan, text);
    }
    if (j == 0) {
        // A y of -0.9 means the up direction is about 154 degrees from upright. The roll must show
        // both ends; the loop needs only the inverted one.
        writeCheckLine(report, rollLow < -0.9f && rollHigh > 0.9f && loopLow < -0.9f,
                       "Full roll and vertical loop invert the camera");
    }
    writeCheckLine(report,
                   !seatedOnRide(game()) && vectorLength(game().position - boardingSpot) <= 0.05f &&
                       pierSpotStandable(boardingSpot),
                   "Returned to the boarding spot");

    holdGate(j);
    simulateSeconds(player, 3.6f);
    // Recorded before Escape, because the check needs to know both that the second ride had
    // started and that the key ended it.
    const bool repeated = seatedOnRide(game()) && game().rides.ride == j; // still on the repeat ride
    keyTap(player, VK_ESCAPE);
    simulateSeconds(player, 0.55f);
    writeCheckLine(report,
                   repeated && !seatedOnRide(game()) && vectorLength(game().position - boardingSpot) <= 0.05f &&
                       game().openPanel == OpenPanel::None,
                   "Repeat ride and early exit work");
}

void PierRun::run(bool fromFile)
{
    if (!fromFile) {
        // A launch from a Construct file is already in the park, so the hub and its portal are
        // skipped.
        writeCheckLine(report, game().world == World::Schematic, "Normal launch starts in The Schematic");
        travelByPortal(World::OrbitPier, "Hub");
    }

    writeCheckLine(report,
                   game().world == World::OrbitPier &&
                       player.graphics.batches[worldIndex(World::OrbitPier)].count > 0 &&
                       isSpotFree(World::OrbitPier, game().position, 0.32f),
                   "The park opens and the entrance is clear");
    writeCheckLine(report, pierCircuitComplete(pier().track, assetTable()[worldIndex(World::OrbitPier)].models.size()),
                   "The file supplies the full circuit and all seven moving models");
    capturePier(player, checkFolder, "Arrival");
    writeCheckLine(
        report, !player.overlay.hudHidden && player.overlay.hitRegions.empty() && game().openPanel == OpenPanel::None,
        "Normal park view has no extra controls");

    // Built from the landscape alone, without the separate moving models, so a ride is not
    // measured against its own vehicle.
    grid = buildClearanceGrid(assetTable()[worldIndex(World::OrbitPier)].landscape.build());
    probeTrack();

    for (const SetView& view : setViews) {
        captureFixedView(view.name, worldFromPark(view.eye), worldFromPark(view.target), view.viewAngle);
    }

    // Compared twice, after the rides and again after the trip home, so that a charge can be
    // placed in one half or the other.
    const std::int64_t vox = game().wallet.vox;
    for (std::int32_t j = 0; j < rideCount; ++j) {
        rideStation(j);
    }

    writeCheckLine(report, alerts.count == 0,
                   formatInt("Riders and the swinging chairs clear the scenery, %d proximity alerts", alerts.count));
    writeCheckLine(report, game().wallet.vox == vox, "No fare or wallet change");
    travelByPortal(World::Schematic, "Park");
    writeCheckLine(report, game().wallet.vox == vox, "The return trip is free");
    writeReportText(report, "\nTest profile and simulated input only.\n");
}

} // namespace

void verifyPier(Player& player)
{
    createFolder(checkFolder);
    // Aggregate initialisation: the values follow the member order of PierRun, so inserting a
    // member means changing this line.
    PierRun run{player, openReport(checkFolder / "Results.md", "# Orbit Pier · Native play check\n\n"), {}, {}};
    // Read before create() runs, so it shows what the launch itself supplied.
    const std::int32_t replaced = player.graphics.replacedWorld;
    player.create(true);
    player.active = 1;
    // Gives the run a profile directory of its own inside the check folder.
    player.useProfileDirectory(profileFolder("profile-%lu-%llu", checkFolder));
    player.enterStartWorld(true);
    player.gameState.materialiseTimer = 0.0f;
    simulateSeconds(player, 0.61f);

    // Any replaced world counts as a file launch; the check below then insists that it was the
    // Orbit Pier.
    const bool fromFile = replaced != noReplacedWorld;
    if (fromFile) {
        writeCheckLine(run.report,
                       replaced == static_cast<std::int32_t>(World::OrbitPier) &&
                           player.gameState.world == World::OrbitPier,
                       "Direct launch opens the supplied Orbit Pier file");
    }
    run.run(fromFile);
}

} // namespace talq
