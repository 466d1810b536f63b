// The Traveller database: what is committed comes back, and a file that cannot be used is refused
// at start instead of being replaced.
#include "server/Store.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace talq {
namespace {

namespace fs = std::filesystem;

// The folder name holds the process and the test, so that parallel runs do not meet. Each call
// empties the folder first, so a second call in one test would delete the first one's files.
fs::path scratch(const std::string& name)
{
    const fs::path folder =
        fs::temp_directory_path() / ("talq-store-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder / name;
}

// Leading zeros in the card, numbers beyond 32 bits in acknowledged and vox, and a shield that a
// float holds exactly (121.25) show whether a column loses anything on the way.
ServerTraveller sample()
{
    ServerTraveller t;
    t.cardId = "004200000017";
    t.acknowledged = 123456789012ull;
    t.deaths = 4;
    t.styled = true;
    t.code = 7001;
    t.style = 5;
    t.colour = 7;
    t.alias = "South-2 b";
    Wallet& w = t.wallet;
    w.vox = 9999999999999;
    w.ownedModules = 0x7f;
    w.fittedModules = 0x41;
    w.palmCapacity = 16;
    w.sortPalm = true;
    w.equipped = 29;
    w.vehicles = 0xa5;
    w.weapons = 0x3ff;
    w.starterTools = 0x800;
    w.cells = {1, 22, 333, 9999};
    t.health = 117;
    t.shield = 121.25f;
    return t;
}

// Write-ahead logging is a lasting property of the file, so a separate connection can still read
// the mode after the store has closed.
std::string journalMode(const fs::path& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr);
    std::string mode = sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "";
    sqlite3_finalize(s);
    sqlite3_close(db);
    return mode;
}

TEST(TravellerStore, CommittedTravellersKeysAndVotesComeBack)
{
    const fs::path file = scratch("travellers.db");
    const ServerTraveller t = sample();
    {
        TravellerStore store(file);
        store.begin();
        store.saveTraveller(t);
        store.saveKey("aa", t.cardId);
        store.saveKey("bb", t.cardId);
        store.revokeKey("aa");
        store.saveVote(2971, t.cardId, 2);
        // A vote on another ballot, which load(2971) must leave out.
        store.saveVote(2970, "000000000001", 0);
        store.commit();
        // Not committed: gone.
        store.begin();
        ServerTraveller changed = t;
        changed.wallet.vox = 1;
        store.saveTraveller(changed);
        // Had this save stuck, vox would come back as 1 and the wallet comparison below would
        // fail.
        store.rollback();
    }
    EXPECT_EQ(journalMode(file), "wal");
    TravellerStore again(file);
    const StoredState state = again.load(2971);
    ASSERT_EQ(state.travellers.count(t.cardId), 1u);
    const ServerTraveller& back = state.travellers.at(t.cardId);
    EXPECT_EQ(back.acknowledged, t.acknowledged);
    EXPECT_EQ(back.deaths, 4);
    EXPECT_TRUE(back.styled);
    EXPECT_EQ(back.code, 7001);
    EXPECT_EQ(back.style, 5);
    EXPECT_EQ(back.colour, 7);
    EXPECT_EQ(back.alias, "South-2 b");
    EXPECT_EQ(walletBody(back.wallet), walletBody(t.wallet));
    EXPECT_EQ(back.health, 117);
    EXPECT_EQ(back.shield, 121.25f);
    EXPECT_EQ(state.cardOfKey, (std::map<std::string, std::string>{{"bb", t.cardId}}));
    EXPECT_EQ(state.revokedKeys, (std::set<std::string>{"aa"}));
    EXPECT_EQ(state.votes, (std::map<std::string, std::int32_t>{{t.cardId, 2}}));
    EXPECT_EQ(state.nextCard, 4200000018ull);
}

TEST(TravellerStore, UnusableFilesAreRefusedAndLeftAsTheyWere)
{
    const fs::path folder = scratch("x").parent_path();
    const fs::path garbage = folder / "garbage.db";
    std::ofstream(garbage, std::ios::binary) << std::string(4096, '\x5a');
    const fs::path truncated = folder / "truncated.db";
    {
        TravellerStore store(truncated);
        store.begin();
        store.saveTraveller(sample());
        store.commit();
    }
    // With the log gone the main file stands alone, so SQLite cannot restore from it what the cut
    // removes. Removing a file that does not exist is no error.
    fs::remove(folder / "truncated.db-wal");
    fs::remove(folder / "truncated.db-shm");
    // 1500 bytes keep SQLite's 100-byte header, so unlike the garbage file this one still starts
    // like a database and must be caught by its missing content.
    fs::resize_file(truncated, 1500);
    const fs::path notAFolder = folder / "plain";
    std::ofstream(notAFolder) << "x";

    // The third path lies below a plain file, so it cannot be created, and the last is a folder.
    for (const fs::path& file : {garbage, truncated, notAFolder / "travellers.db", folder}) {
        const bool existed = fs::exists(file);
        const auto size = existed && fs::is_regular_file(file) ? fs::file_size(file) : 0;
        try {
            TravellerStore store(file);
            // Records the failure without ending the loop, so the remaining paths are still tried.
            ADD_FAILURE() << file << " was opened";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()).rfind("Traveller database " + file.string() + ": ", 0), 0u)
                << error.what();
        }
        // A refused path that did not exist before must not have been created either.
        EXPECT_EQ(fs::exists(file), existed) << file;
        if (existed && fs::is_regular_file(file)) {
            EXPECT_EQ(fs::file_size(file), size) << file;
        }
    }
}

TEST(TravellerStore, EmptyPathKeepsNothing)
{
    {
        TravellerStore store("");
        store.begin();
        store.saveTraveller(sample());
        store.commit();
        EXPECT_EQ(store.load(0).travellers.size(), 1u);
    }
    // A second store in memory starts empty: the first one's commit went to its own database,
    // which ended with the block.
    TravellerStore fresh("");
    EXPECT_TRUE(fresh.load(0).travellers.empty());
}

} // namespace
} // namespace talq
