#pragma once
// Big Market: purchases, the two glass lift cars and the ballot vote.

#include "gameplay/GameState.h"

#include <cstdint>
#include <string>

namespace talq {

// The current World is the Big Market and its hall is loaded.
bool inBigMarket(const GameState& game);
bool marketLiftMoving(const GameState& game);
// The car (0 or 1) the grounded Traveller stands in; -1 outside the hall or while a car travels.
std::int32_t marketLiftAt(const GameState& game);
// Level 0..2 nearest to a height (level 3 is never current).
std::int32_t currentMarketLevel(float y);
float marketLevelHeight(std::int32_t level);
// Price of offer 0..31; throws std::out_of_range for any other offer.
std::int32_t offerPrice(std::int32_t offer);
// The refusal text of a purchase, empty when the purchase may go ahead.
std::string purchaseRefusal(const GameState& game, std::int32_t offer);
// A shop-offer hold completed.
void confirmPurchase(GameState& game);
void purchaseResult(GameState& game, bool success);
bool callMarketLift(GameState& game, std::int32_t level);
void tickMarketLevelTravel(GameState& game, float dt);
bool canVote(const GameState& game, std::int32_t board);
void voteResult(GameState& game, bool success);

} // namespace talq
