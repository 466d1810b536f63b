#pragma once
// Big Market: purchases at the shop offers, the two glass lift cars and the ballot votes.

#include "gameplay/GameState.h"

#include <cstdint>
#include <string_view>

namespace talq {

// The current World is the Big Market and its hall is loaded.
bool inBigMarket(const GameState& game);
bool marketLiftMoving(const GameState& game);
// The level at a height: the nearer of levels 0 and 1, or 2 when nearer still (never 3).
std::int32_t currentMarketLevel(float y);
float marketLevelHeight(std::int32_t level);
// The car (0 or 1) the Traveller stands in, car 0 first; -1 outside the hall, off the ground
// or while a car travels.
std::int32_t marketLiftAt(const GameState& game);
// Price of offer 0..31; throws std::out_of_range for any other offer.
std::int32_t offerPrice(std::int32_t offer);

// Why the offer cannot be bought now, in the order the checks run; empty when it can.
std::string_view purchaseRefusal(const GameState& game, std::int32_t offer);
// A completed shop-offer hold: online queues "BUY n", offline buys into a saved copy of the
// Wallet ("Save failed. No VOX spent." and no change when the save fails).
void confirmPurchase(GameState& game);
// The outcome of the pending purchase (offline at once, online from the server's result).
void purchaseResult(GameState& game, bool success);

// A completed lift-button hold; true when the car starts to travel.
bool callMarketLift(GameState& game, std::int32_t level);
// Each substep while a car travels.
void tickMarketLevelTravel(GameState& game, float dt);

bool canVote(const GameState& game, std::int32_t board);
void voteResult(GameState& game, bool success);

// The shop whose hand pad the Traveller stands at, -1 for none.
std::int32_t shopPadInReach(const GameState& game, bool needFacing);

} // namespace talq
