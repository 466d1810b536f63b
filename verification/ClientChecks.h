#pragma once
// The client check run ("--verify", "--smoke") and the Big Market file run ("--verify-market"):
// the steps their stages share and the stages themselves. Internal to verification/.

#include "gameplay/GameState.h"
#include "geometry/World.h"
#include "traveller/HandModels.h"
#include "traveller/HandPose.h"
#include "traveller/TravellerRecords.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace talq {

struct Player;

// The tangent of half the 1.19 rad view angle that every hand pose of the run uses.
inline float runViewTangent() { return std::tan(0.595f); }

// What a stage of the run works with; the Player and the report outlive it.
struct ClientRun {
    Player& player;
    std::ostream& report;
    std::filesystem::path profile; // the disposable profile folder
    bool marketMode = false;
};

/* Steps several stages share */

// Polls Graphics::prepare for the World up to 1500 times with 5 ms pauses and checks "Loaded "
// + its title: the last result was 1.
void awaitWorldBatch(ClientRun& run, World world);
// Turns the view from the eye (1.57 m above the feet) onto the target and checks
// "Target the reader on the glass": the target under the crosshair is that target.
void aimAtTarget(ClientRun& run, const InteractionTarget& target);
// Presses and holds (0.85 s) a button of the Big Market lift car the Traveller stands in.
void pressLiftButton(ClientRun& run, std::int32_t button);
// Stands in front of a shop offer's reader, aims at it and checks "Inspect <offer> at <shop>".
void inspectOffer(ClientRun& run, std::int32_t offer);
// Presses and releases the first region of the ID card screen's last list carrying the id;
// throws "Missing ID control <id>" when there is none.
void clickIdControl(ClientRun& run, int controlId);
// Types the alias on the ID card, confirms it, checks the adopted card, confirms again and
// follows the arrival to the eyes.
void confirmIdentity(ClientRun& run, const std::string& alias);
// The six checks of a textured model (1 Male, 2 Female) against the edited avatar, ending with
// a drag on the creator preview.
void checkTexturedModel(ClientRun& run, std::int32_t model);
// Taps Tab, clicks the World's card, waits for its geometry and watches the portal open; throws
// "Portal build reversed" when the opening ever goes back.
void summonPortalTo(ClientRun& run, World world);
// Walks forward through the open portal and checks the arrival in first person.
void walkThroughPortal(ClientRun& run, World world);
// Presses on the first region of the open panel carrying the source id, moves to and releases
// on the first (or, with lastMatch, the last) carrying the target id, then renders; throws
// "Missing projection <id>" for a missing region.
void dragControl(Player& player, int sourceId, int targetId, bool lastMatch);
// Left button down (wParam 0, lParam 0) and up, as the Big Market steps press and release.
void pressPrimary(Player& player);
void releasePrimary(Player& player);

/* Hand pose tests of the first stage */

// Joint 1 is a proper rotation (left hand 0) or a mirrored one (right hand 1) within the
// tolerance, and the forearm and palm put the wrist point less than 0.1 mm apart.
bool handFramesAgree(const HandPose& pose, std::int32_t hand, float tolerance);
// Every digit's end comes strictly between 18 and 24.5 mm of the handle axis, and no part of any
// digit within 18 mm.
bool fingersWrapHandle(const FingerWrap& wrap);

/* Limb chains and picture sheets */

// The two segments (start, start + 1) and (start + 1, start + 2) of the posed joints each differ
// from the rest joints in length by less than 0.1 mm.
bool chainKeepsLengths(const Skeleton& skeleton, std::size_t start);
// The left pixel column of a block halfWidth x 2 wide centred on the ID card figure: the integer
// part of (uiWidth / 2 + 253) x pixelsPerUnit, less halfWidth.
std::int64_t previewColumn(float uiWidth, float pixelsPerUnit, std::uint32_t halfWidth);
struct PixelBlock {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
struct PixelPlace {
    std::int64_t x = 0;
    std::int64_t y = 0;
};
// Copies a block of BGRA pixels from a frame at a place into a sheet at a place; a block that
// does not lie wholly inside both throws "Preview tile outside its frame or sheet".
void copyPixelBlock(const std::vector<std::uint8_t>& from, PixelBlock fromSize, PixelPlace at, PixelBlock block,
                    std::vector<std::uint8_t>& to, PixelBlock toSize, PixelPlace into);

/* Stages */

// First-person hand poses and held items, on game states of the run's own. `handState` is the
// run's first local state (The Schematic, empty hand, raise 0).
void runHandChecks(ClientRun& run, GameState& handState);
// Package contents, the loading screen, creation on the ID card and the arrival of "Lumen".
void runStartChecks(ClientRun& run);
// The arrival in The Schematic, first person, the HUD, the panels and the axe; ends with the
// pickaxe chosen from the quick-select.
void runArrivalChecks(ClientRun& run);
// The pickaxe from the quick-select, its swings and durability, the empty hand, sprint and jump.
void runToolChecks(ClientRun& run);
// The portal countdown, the logout cancel, Timberfall's arrival and the gravity glove; ends at
// the Timberfall spawn point with the empty hand.
void runGloveChecks(ClientRun& run);
// Timberfall's harvest rules with the axe and the pickaxe; ends at the Timberfall spawn point
// with the empty hand.
void runHarvestChecks(ClientRun& run);
// The Big Market sequence again, module slots by dragging, a wallet reload and the logout
// portal back to the ID card; ends there after the quit control, running again.
void runRevisitChecks(ClientRun& run);
// A second, Male Traveller on the profile's "second" folder, the shield against energy and two
// window sizes; ends in The Schematic at 1440 x 720.
void runSecondChecks(ClientRun& run);
// Arm and leg chains of posed skeletons, the turnaround, held-pickaxe, motion and stride pictures
// and a running jump; starts in The Schematic with the empty hand and ends there at 1160 x 810.
void runLimbChecks(ClientRun& run);
// The Schematic's deck layout walked on a game state of its own, then fifteen camera views;
// skipped when the Schematic has no deck layout.
void runTraversalChecks(ClientRun& run);
// The Big Market sequence: starts in the Big Market in play on the profile wallet, ends at the
// spawn point with that wallet back.
void runMarketChecks(ClientRun& run);

} // namespace talq
