/*
 * Covers the wallet text and its file, from the golden default line through refused bodies to
 * saves that cannot succeed. The fixture names a separate folder for each test and removes it
 * before and after. Body tests stay in string streams, while file tests first load, which binds
 * the path even when no file exists, and then save. Since saveWalletFile reports failure through
 * the wallet instead of throwing, they look at saveFailed, saveCount and the content left on disk.
 */
#include "gameplay/WalletFile.h"

#include "gameplay/Items.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talq {
namespace {

namespace fs = std::filesystem;

class WalletFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep tests that run side by side out of each other's
        // folders.
        folder = fs::temp_directory_path() / ("talq-wallet-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run that never reached TearDown may have left under the same
        // name.
        fs::remove_all(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    static std::string readAll(const fs::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void writeAll(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        // The stream closes when the function returns, so the text is flushed before the caller's
        // next step.
        std::ofstream out(path);
        out << text;
    }

    fs::path folder;
};

std::string body(const Wallet& w)
{
    std::ostringstream out;
    writeWalletFields(w, out);
    return out.str();
}

// The folder does not exist yet, so the load leaves the defaults. In the golden text, 2049 is 0x1
// + 0x800, the two starter tool bits, and the last five zeros are the four cell counts and the
// drop count.
TEST_F(WalletFileTest, DefaultWalletSavesToTheGoldenText)
{
    Wallet w;
    loadProfileWallet(w, folder);
    w.appearanceCode = 5868;
    saveWalletFile(w);
    EXPECT_FALSE(w.saveFailed);
    EXPECT_EQ(readAll(folder / "Profile.sav"), "TALQ6 5868 0 0 0 8 0 -1 0 0 2049 0 0 0 0 0");
    EXPECT_FALSE(fs::exists(folder / "Profile.sav.tmp"));
    EXPECT_EQ(w.saveCount, 1);
}

TEST_F(WalletFileTest, FloatsKeepEightSignificantDigits)
{
    Wallet w;
    Drop d;
    d.constructId = 5;
    d.position = {12.3456789f, 0.0f, -3.5f};
    d.amount = 7;
    w.drops.push_back(d);
    // 12.3456789f is rounded to 12.345679, while 0 and -3.5 get no padding. No K list follows,
    // because the only drop is VOX.
    EXPECT_EQ(body(w), "0 0 0 8 0 -1 0 0 2049 0 0 0 0 1 5 12.345679 0 -3.5 7");
}

TEST_F(WalletFileTest, RoundTripKeepsEveryFieldAndTheDropKinds)
{
    Wallet w;
    w.vox = 9999999999999;
    // 0x45 owns modules 0, 2 and 6, and 0x04 fits module 2, so the subset check passes.
    w.ownedModules = 0x45;
    w.fittedModules = 0x04;
    w.palmCapacity = 12;
    w.sortPalm = true;
    w.weapons = weaponBit(20) | weaponBit(29);
    // Has to be one of the weapons owned above, or the read would refuse the body.
    w.equipped = 29;
    w.vehicles = 0x81;
    w.starterTools = starterPickaxeBit;
    w.cells = {1, 9999, 0, 42};
    // Kinds 7 and 22 bring in the K list, which then also has to carry -1 for the VOX drop.
    for (std::int32_t kind : {-1, 7, 22}) {
        Drop d;
        d.constructId = 1008;
        d.position = {1.5f, 24.0f, -17.25f};
        d.amount = kind == 22 ? 9999 : 1;
        d.kind = kind;
        w.drops.push_back(d);
    }
    std::istringstream in(body(w));
    Wallet r;
    readWallet(r, in);
    EXPECT_EQ(body(r), body(w));
    ASSERT_EQ(r.drops.size(), 3u);
    EXPECT_EQ(r.drops[0].kind, -1);
    EXPECT_EQ(r.drops[1].kind, 7);
    EXPECT_EQ(r.drops[2].kind, 22);
    EXPECT_EQ(r.equipped, 29);
    EXPECT_EQ(r.cells[1], 9999);
}

TEST_F(WalletFileTest, PlainDropFormReadsAsVoxAndStopsBeforeWhatFollows)
{
    std::istringstream in("5 0 0 8 0 -1 0 0 2049 0 0 0 0 1 4 1 2 3 250|Alias");
    Wallet w;
    readWallet(w, in);
    ASSERT_EQ(w.drops.size(), 1u);
    EXPECT_EQ(w.drops[0].kind, -1);
    EXPECT_EQ(w.drops[0].amount, 250);
    // Getting the bar shows that the look ahead for K consumed nothing and left the stream usable.
    char bar = 0;
    in >> bar;
    EXPECT_EQ(bar, '|');
}

TEST_F(WalletFileTest, MalformedBodiesAreRefused)
{
    // The distance limit is exclusive, so a drop at exactly 230 is refused.
    const std::string drops230 = "0 0 0 8 0 -1 0 0 2049 0 0 0 0 1 0 230 0 0 5";
    // 257 is one above the limit. The drops added below are well formed, so the count alone is at
    // fault.
    std::string many = "0 0 0 8 0 -1 0 0 2049 0 0 0 0 257";
    for (int i = 0; i < 257; ++i) {
        many += " 0 1 1 1 1";
    }
    const std::string cases[] = {
        "0 0 0 7 0 -1 0 0 2049 0 0 0 0 0",                // capacity 7
        "0 0 0 17 0 -1 0 0 2049 0 0 0 0 0",               // capacity 17
        "0 0 0 8 0 -1 0 0 2049 0 10000 0 0 0",            // a cell count of 10000
        "-1 0 0 8 0 -1 0 0 2049 0 0 0 0 0",               // VOX -1
        "0 1 2 8 0 -1 0 0 2049 0 0 0 0 0",                // fitted outside owned
        "0 0 0 8 0 20 0 0 2049 0 0 0 0 0",                // equipped but not owned
        "0 0 0 8 0 -1 0 64 2049 0 0 0 0 0",               // weapon bit 6
        "0 0 0 8 0 -1 0 0 2050 0 0 0 0 0",                // a tool bit outside 0 and 11
        "0 127 0 8 0 -1 0 1 2049 0 0 0 0 0",              // 7 stowed modules, a weapon and tools pass 8 cells
        "0 0 0 8 0 -1 0 0 2049 0 0 0 0 1 0 1 1 1 0",      // amount 0
        "0 0 0 8 0 -1 0 0 2049 0 0 0 0 1 0 1 1 1 5 K 32", // kind beyond 31
        "0 0 0 8",                                        // cut short
        drops230,
        many,
    };
    for (const std::string& text : cases) {
        std::istringstream in(text);
        Wallet w;
        try {
            readWallet(w, in);
            ADD_FAILURE() << "accepted: " << text.substr(0, 60);
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid Traveller wallet. Save preserved.") << text.substr(0, 60);
        }
    }
}

// A wrong magic, a missing header number and a header that is not a number share one message.
TEST_F(WalletFileTest, UnknownHeaderIsRefused)
{
    for (const std::string& text :
         {std::string("TALQ5 5868 0 0 0 8 0 -1 0 0 2049 0 0 0 0 0"), std::string("TALQ6"), std::string("TALQ6 x 0")}) {
        writeAll(folder / "w.sav", text);
        Wallet w;
        try {
            loadWallet(w, folder / "w.sav");
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unknown test wallet.") << text;
        }
    }
}

TEST_F(WalletFileTest, LoadReadsTheHeaderAndBindsThePath)
{
    // The tail reads as cell counts 3, 0, 0, 0 and a drop count of 0.
    writeAll(folder / "w.sav", "TALQ6 4428 120 1 1 9 0 -1 0 0 2049 3 0 0 0 0");
    Wallet w;
    loadWallet(w, folder / "w.sav");
    EXPECT_EQ(w.appearanceCode, 4428);
    EXPECT_EQ(w.vox, 120);
    EXPECT_EQ(w.palmCapacity, 9);
    EXPECT_EQ(w.cells[0], 3);
    EXPECT_EQ(w.path, folder / "w.sav");
    EXPECT_TRUE(w.fileTimeKnown);
}

TEST_F(WalletFileTest, SecondWriterMakesTheNextSaveFailAndKeepsItsContent)
{
    Wallet w;
    loadWallet(w, folder / "w.sav");
    saveWalletFile(w);
    w.vox = 5;
    // Passes the time check only because the first save recorded the time of its own write.
    saveWalletFile(w);
    ASSERT_FALSE(w.saveFailed);
    writeAll(folder / "w.sav", "TALQ6 1 other");
    // Moving the time back an hour makes it differ even if both writes fell within one clock tick,
    // and shows that an older time is refused too.
    fs::last_write_time(folder / "w.sav", fs::last_write_time(folder / "w.sav") - std::chrono::hours(1));
    w.vox = 6;
    saveWalletFile(w);
    EXPECT_TRUE(w.saveFailed);
    EXPECT_EQ(readAll(folder / "w.sav"), "TALQ6 1 other");
    EXPECT_EQ(w.saveCount, 3);
}

TEST_F(WalletFileTest, FirstSaveCreatesTheFolder)
{
    Wallet w;
    loadWallet(w, folder / "deeper" / "w.sav");
    saveWalletFile(w);
    EXPECT_FALSE(w.saveFailed);
    EXPECT_TRUE(fs::exists(folder / "deeper" / "w.sav"));
}

TEST_F(WalletFileTest, UnboundWalletOnlyCountsTheSave)
{
    Wallet w;
    // Set beforehand to show that a save without a path leaves the flag alone instead of clearing
    // it.
    w.saveFailed = true;
    saveWalletFile(w);
    EXPECT_EQ(w.saveCount, 1);
    EXPECT_TRUE(w.saveFailed);
}

TEST_F(WalletFileTest, UnwritablePlaceSetsSaveFailed)
{
    // A regular file stands where the folder should be, so the load finds no wallet and keeps the
    // defaults, and the save can create neither folder nor temporary file.
    writeAll(folder / "file", "x");
    Wallet w;
    loadWallet(w, folder / "file" / "w.sav");
    saveWalletFile(w);
    EXPECT_TRUE(w.saveFailed);
}

TEST_F(WalletFileTest, FullDiskSetsSaveFailedThrowsNothingAndKeepsTheFile)
{
    Wallet w;
    loadWallet(w, folder / "w.sav");
    w.vox = 77;
    saveWalletFile(w);
    ASSERT_FALSE(w.saveFailed);
    const std::string before = readAll(folder / "w.sav");
    for (int i = 0; i < 200; ++i)
        w.drops.push_back(Drop{});
    // A default Drop has amount 0, which readWallet refuses, so each one gets a valid amount.
    for (Drop& d : w.drops)
        d.amount = 123456789;

    // No file may grow: every write fails as on a full disk.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it lets
    // write return an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards.
    small.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    // Catching everything here lets the limit and the handler be restored even if the save throws.
    try {
        saveWalletFile(w);
    } catch (...) {
        threw = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Restored after the limit, so no write meets the zero limit with the old handler in place.
    std::signal(SIGXFSZ, oldHandler);

    // The checks wait for the old limit, which would also stop test output sent to a file.
    EXPECT_FALSE(threw);
    EXPECT_TRUE(w.saveFailed);
    EXPECT_EQ(readAll(folder / "w.sav"), before);
    EXPECT_EQ(w.saveCount, 2);
    // With room again the next save succeeds.
    saveWalletFile(w);
    // The failed save changed neither the wallet file nor the recorded time, so the time check
    // still passes.
    EXPECT_FALSE(w.saveFailed);
}

TEST_F(WalletFileTest, ALinkAtTheTemporaryNameIsNeverWrittenThrough)
{
    Wallet w;
    loadWallet(w, folder / "w.sav");
    writeAll(folder / "target", "precious");
    // The link sits at the name the save opens for its temporary file. The open fails before a
    // byte is written, and the rename is not reached.
    fs::create_symlink(folder / "target", folder / "w.sav.tmp");
    saveWalletFile(w);
    EXPECT_TRUE(w.saveFailed);
    EXPECT_EQ(readAll(folder / "target"), "precious");
    EXPECT_FALSE(fs::exists(folder / "w.sav"));
}

TEST_F(WalletFileTest, OnlyARegularFileIsReadAsAWallet)
{
    fs::create_directories(folder / "folder.sav");
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that did so
    // would hang this test.
    ASSERT_EQ(::mkfifo((folder / "fifo.sav").c_str(), 0600), 0);
    struct Case {
        fs::path path;
        const char* text;
    } cases[] = {
        {folder / "fifo.sav", "Unknown test wallet."},
        {folder / "folder.sav", "Unknown test wallet."},
        {"/dev/zero", "Unknown test wallet."},
    };
    for (const Case& c : cases) {
        Wallet w;
        try {
            loadWallet(w, c.path);
            ADD_FAILURE() << c.path;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text) << c.path;
        }
    }
    // A regular file far larger than any wallet is not read whole.
    writeAll(folder / "huge.sav", "TALQ6 1 " + std::string(2 << 20, ' '));
    Wallet w;
    try {
        loadWallet(w, folder / "huge.sav");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        // The text exceeds 2 << 20 = 2097152 bytes against a limit of 1048576, so the size branch
        // refuses it with the message for bad bodies.
        EXPECT_STREQ(e.what(), "Invalid Traveller wallet. Save preserved.");
    }
}

} // namespace
} // namespace talq
