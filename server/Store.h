#pragma once
// The server's durable record of its Travellers in SQLite: keys, cards, appearance, wallet,
// vitals, the acknowledged action number and the ballot votes. Write-ahead log with synchronous
// commits, so a committed change survives a killed server.
#include "server/Rules.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

struct sqlite3;

namespace talq {

struct StoredState {
    std::map<std::string, ServerTraveller> travellers; // by card
    std::map<std::string, std::string> cardOfKey;      // public key hex -> card
    std::set<std::string> revokedKeys;
    std::map<std::string, std::int32_t> votes; // card -> board, for the ballot asked
    unsigned long long nextCard = 1;
};

class TravellerStore {
public:
    // Opens or creates the database; an empty path keeps everything in memory. Throws
    // "Traveller database <path>: <reason>" when it cannot be opened, read or written.
    explicit TravellerStore(const std::filesystem::path& file);
    TravellerStore(const TravellerStore&) = delete;
    TravellerStore& operator=(const TravellerStore&) = delete;
    ~TravellerStore();

    // Everything stored, with the votes of one ballot.
    StoredState load(std::int64_t ballotId);

    // Changes between begin and commit land together or not at all; each throws on failure
    // (the transaction is then rolled back).
    void begin();
    void commit();
    void rollback() noexcept;
    void saveTraveller(const ServerTraveller& traveller);
    void saveKey(const std::string& publicKey, const std::string& cardId);
    void revokeKey(const std::string& publicKey);
    void saveVote(std::int64_t ballotId, const std::string& cardId, std::int32_t board);

private:
    void run(const char* sql);
    [[noreturn]] void fail(const std::string& what) const;

    sqlite3* db = nullptr;
    std::string name; // for messages
};

} // namespace talq
