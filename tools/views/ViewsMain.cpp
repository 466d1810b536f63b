// talq_views FOLDER [NAME-PART]: renders every World from a fixed list of named viewpoints into
// FOLDER/<name>.png, through the real Player in test mode, so the Worlds can be looked at again
// after a change to content, scenery or the renderer. With NAME-PART only the views whose name
// contains it are written.
//
// The list holds the viewpoints of the check runs (hub layout views, market walk, park set views
// and ride moments, hospital framed views) and close-ups of the details players notice first:
// lift and shuttle buttons, shop signs, the show car, the berry wheels, gates, fountains.
#include "constructs/Tables.h"
#include "gameplay/Interaction.h"
#include "gameplay/OrbitPier.h"
#include "gameplay/Portals.h"
#include "shell/Player.h"
#include "shell/WorldView.h"
#include "verification/RunFrame.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

using namespace talq;

namespace {

enum class ViewKind {
    Fixed,  // a camera from eye toward target with a view angle; World only, no overlay
    Placed, // the Traveller stands at eye with yaw (target.x) and pitch (target.y); full frame
    Ride,   // boards the ride at station (int)viewAngle and rides for target.x seconds
    Portal, // Placed, with an open portal to World (int)viewAngle in front of the Traveller
};

struct View {
    const char* name = "";
    World world = World::Schematic;
    ViewKind kind = ViewKind::Fixed;
    Vec3 eye;
    Vec3 target;
    float viewAngle = 1.2f;
    float totalTime = -1.0f; // the game clock to set first; -1 leaves it
    int felledTree = -1;     // Fixed views: this Timberfall tree is shown felled
    bool deckBots = false;   // Fixed views: the Crown Foundry's three deck bots stand active
};

// Orbit Pier's park frame turned into world axes.
Vec3 park(float x, float y, float z) { return {0.7071068f * (x + z), y, 0.7071068f * (z - x)}; }

View fixed(const char* name, World world, Vec3 eye, Vec3 target, float angle)
{
    return {name, world, ViewKind::Fixed, eye, target, angle};
}

View placed(const char* name, World world, Vec3 at, float yaw, float pitch, float totalTime = -1.0f)
{
    return {name, world, ViewKind::Placed, at, {yaw, pitch, 0.0f}, 0.0f, totalTime};
}

View ride(const char* name, int station, float seconds)
{
    return {name, World::OrbitPier, ViewKind::Ride, {}, {seconds, 0.0f, 0.0f}, static_cast<float>(station)};
}

View portal(const char* name, World world, World destination, float yaw)
{
    return {
        name, world, ViewKind::Portal, definitionOf(world).spawn, {yaw, 0.0f, 0.0f}, static_cast<float>(destination)};
}

// A close look at an interaction target's sign: from `distance` in front of its face, slightly
// above, toward the sign's text panel.
View signView(const char* name, World world, const InteractionTarget& target, float distance)
{
    const Vec3 f = target.facing;
    const Vec3 centre = target.position + Vec3{0.0f, 0.3f, 0.0f};
    return fixed(name, world, centre + f * distance + Vec3{0.0f, 0.25f, 0.0f}, centre, 1.0f);
}

std::vector<View> allViews()
{
    const World hub = World::Schematic;
    const World market = World::BigMarket;
    const World pier = World::OrbitPier;
    const World foundry = World::CrownFoundry;
    const World works = World::StarberryWorks;
    const World clinic = World::Bounceback;
    std::vector<View> views = {
        // The Schematic: the traversal run's layout views.
        fixed("schematic-overview", hub, {75, 21, -119}, {0, 0, 0}, 0.87f),
        fixed("schematic-well", hub, {0.4f, 44, -4}, {0, -42, 0}, 1.5f),
        fixed("schematic-pavilion", hub, {3, 46, -14}, {0, 42, 23}, 1.05f),
        fixed("schematic-crossing", hub, {-11, 6, -15}, {12, 5, 9}, 1.12f),
        fixed("schematic-groves", hub, {10, 35, -14}, {-10, 26, 21}, 1.05f),
        fixed("schematic-fans", hub, {-13, 19, -36}, {-5, 11, -10}, 1.16f),
        fixed("schematic-roots", hub, {0, -3, -5}, {-20, -10, 14}, 1.1f),
        fixed("schematic-falls", hub, {0, 2, -11}, {0, 4, 4}, 1.22f),
        fixed("schematic-pond", hub, {-31, 4, 6}, {-22, 6, 16}, 1.18f),
        fixed("schematic-skylight", hub, {-20, -10, 14}, {-22, 0, 16}, 1.25f),
        fixed("schematic-fountain", hub, {21, 30, 17}, {14, 28, 21}, 1.08f),
        fixed("schematic-reeds", hub, {3, -18, -19}, {-5, -25, 8}, 1.18f),
        fixed("schematic-basin", hub, {-10, -31, -27}, {2, -41, 6}, 1.19f),
        fixed("schematic-stair", hub, {-42, 3, -16}, {-40, 6, 15}, 1.26f),
        fixed("schematic-lift", hub, {16, 4, 4}, {36, 0, 0}, 1.25f),
        // close-ups: the stop buttons from inside the waiting shuttle, the well rim
        fixed("schematic-stop-buttons", hub, {34.2f, 1.6f, 0}, {36.8f, 1.35f, 0}, 1.1f),
        fixed("schematic-well-rim", hub, {7, 2.2f, -7}, {0, -0.5f, 0}, 1.1f),
        placed("schematic-spawn", hub, definitionOf(hub).spawn, 0.0f, 0.0f),

        // Big Market: the market run's views.
        placed("market-court", market, definitionOf(market).spawn, -0.201f, 0.192f, 2.173f),
        placed("market-arcade", market, {-8.9f, 0, -5.73f}, -0.871f, 0.143f),
        placed("market-lift", market, {-18.4f, 0, 0}, pi / 2, 0.154f),
        placed("market-vehicle-gallery", market, {3.8f, -9, -13.36f}, -0.264f, 0.087f, 2.61f),
        placed("market-closed", market, {5.48f, 7, -11.9f}, -0.449f, 0.248f),
        placed("market-clock", market, {0, 7, -8.73f}, 0, 1.216f),
        placed("market-weapons-gallery", market, {-12.53f, 7, 0.384f}, -0.623f, 0.111f),
        placed("market-east", market, {23, 0, -6}, -1.9477875f, 0.11f),
        placed("market-stairs", market, {-29.22f, 0, 11.642f}, -2.682f, -0.14f),
        // close-ups: both lifts' buttons from inside the car, shop signs, the court from above
        placed("market-lift0-buttons", market, {-18.4f, 0, 0}, -pi / 2, -0.22f),
        placed("market-lift1-buttons", market, {18.4f, 0, 0}, pi / 2, -0.22f),
        signView("market-sign-offer0", market, shopTarget(0), 1.3f),
        signView("market-sign-offer18", market, shopTarget(18), 1.3f),
        fixed("market-turntable", market, {2, -7, -6}, {0, -8, 6}, 1.2f),
        fixed("market-court-high", market, {-12, 9, -12}, {0, 6, 0}, 1.15f),

        // Orbit Pier: the park run's set views and ride moments.
        fixed("pier-park", pier, park(0, 12, -35), park(0, 20, 0), 1.21f),
        fixed("pier-overlook", pier, park(-9, 65, -45), park(0, 17, 0), 1.32f),
        fixed("pier-station", pier, park(0, 2, -30.4f), park(0, 4, -42), 1.31f),
        fixed("pier-midway", pier, park(12, 2.4f, -36), park(32, 3, -24), 1.15f),
        fixed("pier-gate", pier, park(-4, 2, -33), park(-9.6f, 2.03f, -36), 1.05f),
        ride("pier-ride-cockpit", 0, 0.83f),
        ride("pier-ride-sunwheel", 1, 15.3f),
        ride("pier-ride-rocketdrop", 2, 8.5f),
        ride("pier-ride-tideswings", 3, 7.7f),

        // Crown Foundry: the arrival, the blue gate, the furnace, the gold gate.
        placed("foundry-spawn", foundry, definitionOf(foundry).spawn, 0.0f, 0.05f),
        fixed("foundry-blue-gate", foundry, {3, 2.2f, -36}, {0, 2.6f, -46}, 1.15f),
        fixed("foundry-blue-gate-front", foundry, {0, 2.4f, -38}, {0, 2.4f, -46}, 1.1f),
        fixed("foundry-furnace", foundry, {-14, 14, 12}, {0, 10, 32}, 1.2f),
        fixed("foundry-gold-gate", foundry, {22, 58, 30}, {26, 58.5f, 40}, 1.15f),

        // Starberry Works: the arrival, the machinery under the roof, the stations.
        placed("starberry-spawn", works, definitionOf(works).spawn, 0.0f, 0.05f),
        fixed("starberry-roof", works, {-14, 12.5f, -14}, {0, 26, 1}, 1.2f),
        fixed("starberry-whisk", works, {-12, 7.6f, -8}, {0, 10.5f, 1}, 1.1f),
        fixed("starberry-bridge", works, {-17.5f, 13.6f, 18.2f}, {0, 14, 1}, 1.2f),
        fixed("starberry-rotors", works, {-10, 2.4f, -16}, {-10, 0, -10.5f}, 1.1f),
        fixed("starberry-hoppers", works, {-19.5f, 7.6f, 2}, {-24.7f, 7.4f, 2}, 1.15f),
        fixed("starberry-press", works, {20, 7.6f, 3.7f}, {26.5f, 7.5f, 1}, 1.15f),
        fixed("starberry-packing", works, {19, 1.6f, -17}, {24, 0.8f, -19}, 1.15f),
        fixed("starberry-lift", works, {11.5f, 1.6f, 17.5f}, {11.5f, 1.2f, 21.5f}, 1.15f),
        fixed("starberry-overview", works, {-30, 20, -23}, {8, 6, 8}, 1.25f),

        // Zirivivide Vuverada: the hospital run's framed views.
        fixed("hospital-01-reception", clinic, {-0.13f, 1.41f, -32.042f}, {0, 3.053f, -21}, 0.882f),
        fixed("hospital-02-dot", clinic, {0.23f, 1.69f, -24.959f}, {0.69f, 1.761f, -22.661f}, 0.783f),
        fixed("hospital-03-waiting", clinic, {-27.356f, 1.655f, -22.71f}, {-19.326f, 1.491f, -20.14f}, 1.02f),
        fixed("hospital-04-echo", clinic, {-5.84f, 1.94f, -10.31f}, {-8.593f, 1.51f, -6.4f}, 1.02f),
        fixed("hospital-05-prism", clinic, {5.71f, 1.77f, -11.1f}, {8.06f, 1.924f, -6.53f}, 1.02f),
        fixed("hospital-06-tonic", clinic, {-20.609f, 1.577f, 17.361f}, {-24.98f, 1.856f, 19.362f}, 0.967f),
        fixed("hospital-07-ward", clinic, {-2.52f, 1.747f, 12.21f}, {3.28f, 2.16f, 20.072f}, 1.02f),
        fixed("hospital-08-theatre", clinic, {18.57f, 1.92f, 14.68f}, {22, 2.11f, 20.523f}, 0.907f),
        fixed("hospital-09-lounge", clinic, {-25.19f, 2.422f, 2.753f}, {-23.43f, 1.6f, -6.2f}, 0.88f),
        fixed("hospital-10-island", clinic, {-44.8f, 44.9f, -48.64f}, {0, 4, 0}, 1.36f),
        fixed("hospital-11-court", clinic, {19.19f, 1.8f, -12.76f}, {24, 2.24f, -6}, 0.991f),
        // the surgery from the side: the healing cube floats over the table, clear of the surgeon
        fixed("hospital-surgery-side", clinic, {26.6f, 2.3f, 17.2f}, {22.2f, 1.5f, 20.6f}, 1.05f),
        // the front hall galleries from the floor, with their hangers and rails
        fixed("hospital-galleries", clinic, {0, 1.7f, -30}, {-12, 5.4f, -18}, 1.15f),

        // the Foundry's heart: the deck bots at their posts, the pour, the coolant, levers, the crown
        fixed("foundry-crane-pour", foundry, {-28, 27, 8}, {-33.5f, 31, 23.5f}, 1.15f),
        fixed("foundry-coolant-pools", foundry, {-31, -11.2f, -31}, {-39, -14, -38}, 1.1f),
        fixed("foundry-coolant-lever", foundry, {29.4f, -10.4f, -36.6f}, {29.4f, -11.3f, -40}, 1.05f),
        fixed("foundry-relay-lever", foundry, {-27, 25.7f, 17.2f}, {-27, 24.8f, 21.3f}, 1.05f),
        fixed("foundry-crown-ring", foundry, {2, 58, -12}, {2, 66, 18}, 1.2f),

        placed("timberfall-spawn", World::Timberfall, definitionOf(World::Timberfall).spawn, 0.0f, 0.05f),
        // Timberfall close-ups: an amber deposit, a felled tree's rings, the plunge pool, the ropeway
        fixed("timberfall-ore", World::Timberfall, {12.6f, 1.5f, -23.4f}, {15, 0.2f, -21}, 1.05f),
        fixed("timberfall-pool", World::Timberfall, {0, 2.6f, 6}, {0, 2.2f, 24}, 1.2f),
        fixed("timberfall-ropeway", World::Timberfall, {4, 21, 12}, {0, 33, 33.8f}, 1.2f),
    };
    View felled = fixed("timberfall-felled-tree", World::Timberfall, {-7.6f, 1.25f, -25.4f}, {-9, 0.15f, -24}, 1.0f);
    felled.felledTree = 0;
    views.push_back(felled);
    View bots = fixed("foundry-deck-bots", foundry, {-16.5f, 1.9f, -23.5f}, {-13, 1.1f, -17}, 1.0f);
    bots.deckBots = true;
    views.push_back(bots);
    // Every World at its spawn looking into an open portal; the raised arms frame it.
    static const char* portalNames[7] = {"schematic-portal", "market-portal",    "timberfall-portal", "pier-portal",
                                         "foundry-portal",   "starberry-portal", "hospital-portal"};
    for (int w = 0; w < 7; ++w)
        views.push_back(portal(portalNames[w], static_cast<World>(w), w == 0 ? World::Timberfall : hub, 0.0f));
    for (int s = 0; s < 3; ++s) {
        static const char* names[3] = {"market-lift1-button-b1", "market-lift1-button-g", "market-lift1-button-01"};
        views.push_back(signView(names[s], market, liftButtonTarget(TargetKind::LiftButton, 1, 0.0f, s), 1.0f));
    }
    return views;
}

void ready(Player& player, World world)
{
    if (prepareWorld(player, world) != 1)
        throw std::runtime_error("World " + std::to_string(static_cast<int>(world)) + " did not prepare");
}

void renderView(Player& player, const View& view, const std::filesystem::path& file)
{
    GameState& game = player.gameState;
    ready(player, view.world);
    enterWorld(game, view.world);
    game.materialiseTimer = 0.0f;
    switch (view.kind) {
    case ViewKind::Fixed: {
        simulate(player, 0.4f);
        if (view.felledTree >= 0 && static_cast<std::size_t>(view.felledTree) < game.treeNodes.size())
            game.treeNodes[static_cast<std::size_t>(view.felledTree)].regrowTimer = 10.0f;
        for (std::size_t i = 0; view.deckBots && i < 3; ++i) {
            game.foundry.bots[i].active = true;
            game.foundry.bots[i].introTimer = 0.0f;
        }
        if (view.totalTime >= 0.0f)
            game.totalTime = view.totalTime;
        const Vec3 d = view.target - view.eye;
        const float length = std::max(vectorLength(d), 0.00001f);
        game.cameraOverride = true;
        game.overrideCamera = Camera{};
        game.overrideCamera.eye = view.eye;
        game.overrideCamera.yaw = std::atan2(d.x / length, d.z / length);
        game.overrideCamera.pitch = std::asin(d.y / length);
        game.overrideCamera.viewAngle = view.viewAngle;
        game.viewWidth = player.graphics.uiWidth;
        game.viewHeight = player.graphics.uiHeight;
        player.graphics.drawWorld(sceneFromGame(game), true);
        player.graphics.endUi();
        game.cameraOverride = false;
        player.graphics.captureFrame(file);
        return;
    }
    case ViewKind::Placed:
        placeTraveller(player, view.eye, view.target.x, view.target.y);
        // the held item finishes forming: the view shows the World, not the forming effect
        simulate(player, 0.6f);
        if (view.totalTime >= 0.0f)
            game.totalTime = view.totalTime;
        break;
    case ViewKind::Portal:
        placeTraveller(player, view.eye, view.target.x, view.target.y);
        placePortal(game, static_cast<World>(static_cast<int>(view.viewAngle)), false);
        for (int i = 0; i < 100 && !game.portal.open; ++i) {
            game.summonTime += 0.05f;
            updatePortalOpening(game);
        }
        if (!game.portal.open)
            throw std::runtime_error(std::string("The portal did not open for ") + view.name);
        game.portalOpenTime = 2.0f;
        break;
    case ViewKind::Ride: {
        const int station = static_cast<int>(view.viewAngle);
        placeTraveller(player, definitionOf(World::OrbitPier).sites[static_cast<std::size_t>(station)].position, 0.0f,
                       0.0f);
        if (!boardRide(game))
            throw std::runtime_error(std::string("Could not board for ") + view.name);
        for (int i = 0; i < 20000 && game.rides.ride >= 0 && game.rides.rideClock < view.target.x; ++i)
            player.update(1.0f / 60.0f);
        break;
    }
    }
    captureTo(player, file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: talq_views FOLDER [NAME-PART]\n");
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        const std::string part = argc == 3 ? argv[2] : "";
        std::filesystem::create_directories(folder);
        Player player;
        player.create(true);
        player.active = 1;
        int written = 0;
        for (const View& view : allViews()) {
            if (!part.empty() && std::string(view.name).find(part) == std::string::npos)
                continue;
            const std::filesystem::path file = folder / (std::string(view.name) + ".png");
            renderView(player, view, file);
            std::printf("%s\n", file.string().c_str());
            ++written;
        }
        if (written == 0) {
            std::fprintf(stderr, "no view name contains \"%s\"\n", part.c_str());
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "talq_views: %s\n", e.what());
        return 1;
    }
}
