#pragma once
// The game server's exchange replies as they change the game state: the other Traveller, the own
// wallet and health, action results, the ballot and leaderboard, and the shared state of the
// current World. Main thread only, outside the session mutex.

#include "gameplay/GameState.h"

#include <istream>
#include <string>
#include <string_view>

namespace talq {

struct Session;

inline constexpr std::size_t maxLeaderboardRows = 8;
inline constexpr std::size_t maxLeaderboardName = 18; // characters

// Applies every line of one reply, in order. The whole reply is checked first: when any line
// that is checked is malformed or out of range, nothing of the reply is applied and the result
// is false. Lines with unknown tags are ignored.
bool applyStateMessage(Session& session, const std::string& reply, GameState& game);

// One ballot line: tag "C", "K" or "J" and the rest of the line. Lines that do not read
// completely or hold out-of-range values are ignored; never throws.
void readBallotLine(GameState& game, std::string_view tag, std::istream& rest);

// No Starberry order, its stages and timers cleared, not on the goods lift.
void resetStarberryShift(GameState& game);

// The closing time as "%d %b  %H:%M UTC" in UTC with English month names; empty for 0 or a time
// that cannot be converted.
std::string ballotCloseText(std::int64_t closeTime);

} // namespace talq
