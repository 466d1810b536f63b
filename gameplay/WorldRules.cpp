/*
 * Selects the rule row that applies to a World or to a kind of target. A World without its own row
 * gets an empty one, so callers can use the reference at once; a target kind without a row gives
 * nullptr, which callers have to check.
 */
#include "gameplay/GameplayInternal.h"

#include "constructs/Tables.h"
#include "gameplay/Bounceback.h"
#include "gameplay/Foundry.h"
#include "gameplay/Market.h"
#include "gameplay/OrbitPier.h"
#include "gameplay/Starberry.h"
#include "gameplay/Timberfall.h"

namespace talq {

bool schematicDecks(World world)
{
    // The World is compared first, so the definition is read for the Schematic alone.
    return world == World::Schematic && definitionOf(World::Schematic).deckLayout.present;
}

const WorldRules& worldRules(World world)
{
    // Static, because a reference to it is returned and must outlive the call.
    static const WorldRules none;
    switch (world) {
    case World::BigMarket: return bigMarketRules;
    case World::Timberfall: return timberfallRules;
    case World::OrbitPier: return orbitPierRules;
    case World::CrownFoundry: return foundryRules;
    case World::StarberryWorks: return starberryRules;
    case World::Bounceback: return bouncebackRules;
    default: return none;
    }
}

const WorldRules* targetRules(TargetKind kind)
{
    switch (kind) {
    case TargetKind::ShopOffer:
    case TargetKind::LiftButton:
    case TargetKind::BallotBoard: return &bigMarketRules;
    case TargetKind::RideGate: return &orbitPierRules;
    case TargetKind::RelayLever:
    case TargetKind::CageButton: return &foundryRules;
    case TargetKind::StarberryStation: return &starberryRules;
    case TargetKind::CareStation: return &bouncebackRules;
    default: return nullptr;
    }
}

} // namespace talq
