#pragma once
// The face of gameplay/: what shell/, online/, overlay/, scenery/, traveller/, audio/, graphics/,
// verification/ and the game server may call. Include this header, or one of the headers it
// lists; gameplay/GameplayInternal.h (the per-World dispatch table) stays inside the folder.

// The state and its records.
#include "gameplay/GameState.h"       // GameState and its per-area records, Camera, targets
#include "gameplay/RemoteTraveller.h" // another Traveller as the session reports it
#include "gameplay/StepInput.h"       // one substep's input
#include "gameplay/Wallet.h"          // the Traveller's possessions
#include "gameplay/WalletFile.h"      // the wallet file, loading and safe saving

// The core rules.
#include "gameplay/CameraPose.h"  // camera and eye poses
#include "gameplay/Damage.h"      // damage to the own Traveller, shattering
#include "gameplay/Drops.h"       // Drops, their coins and the VOX award
#include "gameplay/Glove.h"       // the gravity glove, the per-substep hand update
#include "gameplay/Interaction.h" // targets under the crosshair and hold-to-use
#include "gameplay/Items.h"       // item codes, equipping, outbox, notices, sounds
#include "gameplay/Movement.h"    // walking, jumping and the standing rules
#include "gameplay/Portals.h"     // portal placement, opening and crossing
#include "gameplay/Step.h"        // one substep of the own Traveller
#include "gameplay/Vehicles.h"    // a vehicle holding the Traveller, a ride seat

// Each World's own rules.
#include "gameplay/Bounceback.h" // Zirivivide Vuverada: the care visit
#include "gameplay/Foundry.h"    // Crown Foundry: bots, levers and the cage
#include "gameplay/Market.h"     // Big Market: purchases, lift cars, ballot
#include "gameplay/OrbitPier.h"  // Orbit Pier: rides and seats
#include "gameplay/Starberry.h"  // Starberry Works: orders and the goods lift
#include "gameplay/Timberfall.h" // Timberfall: harvest
