#pragma once
// The main thread's side of the session: the first welcome becomes the profile, wallet and
// starting World; then every frame the replies are applied, the other Traveller is eased, and
// the presence line, appearance changes and queued actions go to the network thread.

#include "gameplay/GameState.h"
#include "gameplay/Wallet.h"
#include "traveller/TravellerRecords.h"

#include <string>

namespace talq {

struct Session;

inline constexpr std::size_t sessionOutboxLimit = 64;

// Applies the first welcome, once, under the session mutex. Throws "Invalid TALQ session data"
// when no welcome was received or it was applied already. A profile line that readWelcome refuses
// changes nothing: the connection is treated as lost, the next welcome is read afresh, and the
// result is false.
bool applySession(Session& session, TravellerProfile& profile, GameState& game);

// Fills the wallet (reset first) and the profile from a welcome's profile line: code, hair style,
// hair colour, the wallet body, "|" and the alias. An empty line keeps the defaults and adopts
// nothing. Throws "Invalid TALQ session data", or the wallet reader's own text.
void readWelcome(const std::string& profileLine, TravellerProfile& profile, Wallet& wallet);

// "%d %d %d|" with code, hair style and hair colour, then the alias; empty until adopted.
std::string appearanceLine(const TravellerProfile& profile);

// "P " and the 14 presence values of the game state, or the default line when not in play.
std::string presenceLine(const GameState& game, bool inPlay);

// "TALQ " and the card ID in three groups of four separated by two blanks. Throws
// std::out_of_range for a card ID shorter than 8 characters.
std::string cardDisplayText(const std::string& cardId);

// Appends an action with the next sequence number; the caller holds the session mutex.
void queueAction(Session& session, std::string text);

// Every frame once the session is applied, and once more at exit with dt 0.
void syncSession(Session& session, TravellerProfile& profile, GameState& game, bool inPlay, float dt);

} // namespace talq
