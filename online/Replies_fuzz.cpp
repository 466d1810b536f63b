// libFuzzer target over the server's texts as the online session reads them, on the hand-made
// test Worlds. The first byte picks the World the Traveller stands in (bits 0-6) and whether the
// text starts with a welcome (bit 7). The rest is cut at NUL bytes: the welcome first, when there
// is one, is parsed and its profile applied as the first frame applies it; every other part is
// one exchange reply, pushed to the inbox and applied by a frame of the sync. Only the welcome's
// parse may throw, and only std::runtime_error; a refused reply is dropped without one.

#include "gameplay/TestWorlds.h"
#include "online/Exchange.h"
#include "online/Session.h"
#include "online/Sync.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using namespace talq;

namespace {

std::vector<std::string> partsOf(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(data[i]));
    }
    return parts;
}

// The welcome as the network thread takes it and the first frame applies it; false when refused.
bool welcome(Session& session, TravellerProfile& profile, GameState& game, const std::string& text)
{
    Welcome w;
    try {
        w = parseWelcome(text);
    } catch (const std::runtime_error&) {
        return false;
    }
    session.cardId = w.cardId;
    session.place.store(w.place);
    session.profileLine = w.profileLine;
    session.lastSequence = w.acknowledged;
    session.welcomeDeaths = w.deaths;
    session.welcomeReceived = true;
    return applySession(session, profile, game);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const bool installed = (testing::installPlainWorlds(), true);
    (void)installed;
    const auto world = static_cast<World>((data[0] & 0x7F) % worldCount);
    const std::vector<std::string> parts = partsOf(data + 1, size - 1);

    Session session;
    TravellerProfile profile;
    GameState game;
    game.playSound = [](Sound) {};
    std::size_t first = 0;
    if (data[0] & 0x80) {
        if (!welcome(session, profile, game, parts[0]))
            return 0;
        first = 1;
    } else {
        session.profileApplied = true;
        game.online = true;
    }
    game.world = world;
    game.treeNodes.assign(48, HarvestNode{});
    game.oreNodes.assign(16, HarvestNode{});
    for (std::size_t i = first; i < parts.size(); ++i) {
        replyAcknowledgement(parts[i]);
        session.status.store(SessionStatus::online);
        {
            std::lock_guard lock(session.mutex);
            pushReply(session, parts[i]);
        }
        syncSession(session, profile, game, true, 0.016f);
    }
    return 0;
}
