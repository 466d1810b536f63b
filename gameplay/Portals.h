#pragma once
// Portals: summoning, opening, crossing, the Schematic gate and collapse; and what entering a
// World resets.

#include "gameplay/GameState.h"

#include <cstdint>

namespace talq {

// Across, up and along a portal's frame.
struct PortalLocal {
    float across = 0.0f;
    float up = 0.0f;
    float along = 0.0f;
};

PortalLocal portalLocal(const Portal& portal, Vec3 point);
// Starts a summon toward a World (home: a portal back to The Schematic); false on any refusal,
// with its notice where it has one.
bool placePortal(GameState& game, World destination, bool home);
// A click on the destinations panel: a World's card (home false) or the ID card button (home
// true, destination The Schematic). The current World's card only closes the panel; another
// World's card is refused while the VOX balance is below its fare; otherwise placePortal. Every
// refusal calls deny. True when the panel closes.
bool chooseDestination(GameState& game, World destination, bool home);
// The summon tick; true when the portal opened in this call.
bool updatePortalOpening(GameState& game);
void cancelPortalSummon(GameState& game);
// Opens the gate portal to the featured World when the Traveller walks into The Schematic's lane.
void openGatePortal(GameState& game);
float portalOpenFade(const GameState& game);
// The Schematic with decks: the point can carry a portal or be a safe spot.
bool portalGroundClear(Vec3 point);
// Crossing of the open portal's plane between the before position and now. True when crossed
// (the step then ends).
bool crossPortal(GameState& game, Vec3 before);
void carryThroughPortal(GameState& game);
void enterWorld(GameState& game, World world);
void arriveInWorld(GameState& game, World world);
// The Crown Foundry run reset on entry.
void resetVitals(GameState& game);

// What the Player knows when the first World is entered after the ID card.
struct StartArrival {
    std::int32_t appearanceCode = 0;            // of the Traveller record
    bool enterOnArrival = false;                // the edited avatar's flag
    World pendingWorld = static_cast<World>(7); // the World a Construct file replaced, 7 none
    bool secondClient = false;
};

// The gameplay part of entering the start World; the Player resets the avatar and sets the play
// mode first, and clears its pending World afterwards.
void enterStartWorld(GameState& game, const StartArrival& arrival);

} // namespace talq
