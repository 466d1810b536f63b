/*
 * Checks copying, assigning and moving of wallets against filled-in sample data. richWallet builds
 * the same values on each call, so a test can change or empty one instance and still hold another
 * as the reference. The comparison is split in two: expectSameWallet covers the plain fields and
 * expectSameDrops the nested drop and coin lists, while the path is left to the tests.
 */
#include "gameplay/Wallet.h"

#include <gtest/gtest.h>

#include <utility>

using namespace talq;

namespace {

// Coins are numbered so that a lost or swapped one shows up: three coins get the values 1, 2, 3
// and the seeds 1000, 1001, 1002.
Drop dropWithCoins(std::uint64_t constructId, int coins)
{
    Drop drop;
    drop.constructId = constructId;
    drop.position = {1.0f, 0.0f, -2.0f};
    drop.amount = 100;
    drop.serverId = 77;
    drop.kind = 28;
    drop.locked = true;
    drop.claimCooldown = 0.58f;
    for (int n = 0; n < coins; ++n) {
        Coin coin;
        coin.value = n + 1;
        coin.seed = 1000u + static_cast<std::uint32_t>(n);
        coin.age = 0.5f;
        drop.coins.push_back(coin);
    }
    return drop;
}

// A field added to Wallet needs a value other than its default here and a line in
// expectSameWallet; otherwise the tests below cannot notice that a copy drops it.
Wallet richWallet()
{
    Wallet wallet;
    wallet.vox = maxVox;
    wallet.ownedModules = 0x7F;
    wallet.fittedModules = 0x12;
    wallet.vehicles = 0x81;
    wallet.weapons = 0xBF;
    wallet.cells = {1, 2, 3, maxCells};
    wallet.palmCapacity = 12;
    wallet.sortPalm = true;
    wallet.equipped = 16;
    wallet.appearanceCode = 5868;
    wallet.path = "profile/Profile.sav";
    wallet.fileTime = 123456789;
    wallet.fileTimeKnown = true;
    // Entry 0 starts at 36 and entry 23 at 0 in a fresh wallet, so both kinds of starting value
    // are changed, while entry 11 keeps its 36.
    wallet.durability[0] = 12;
    wallet.durability[23] = 5;
    // The default order reversed. A target still holding the default differs in each place but the
    // middle one, where both have 20.
    wallet.palmOrder = {29, 25, 24, 21, 20, 17, 16, 11, 0};
    wallet.saveCount = 4;
    wallet.drops.push_back(dropWithCoins(5, 3));
    wallet.drops.push_back(dropWithCoins(1008, 1));
    return wallet;
}

// EXPECT rather than ASSERT, so one run reports each field that differs.
void expectSameWallet(const Wallet& a, const Wallet& b)
{
    EXPECT_EQ(a.vox, b.vox);
    EXPECT_EQ(a.ownedModules, b.ownedModules);
    EXPECT_EQ(a.fittedModules, b.fittedModules);
    EXPECT_EQ(a.vehicles, b.vehicles);
    EXPECT_EQ(a.weapons, b.weapons);
    EXPECT_EQ(a.cells, b.cells);
    EXPECT_EQ(a.palmCapacity, b.palmCapacity);
    EXPECT_EQ(a.sortPalm, b.sortPalm);
    EXPECT_EQ(a.equipped, b.equipped);
    EXPECT_EQ(a.appearanceCode, b.appearanceCode);
    EXPECT_EQ(a.fileTime, b.fileTime);
    EXPECT_EQ(a.fileTimeKnown, b.fileTimeKnown);
    EXPECT_EQ(a.starterTools, b.starterTools);
    EXPECT_EQ(a.durability, b.durability);
    EXPECT_EQ(a.palmOrder, b.palmOrder);
    EXPECT_EQ(a.saveCount, b.saveCount);
    EXPECT_EQ(a.saveFailed, b.saveFailed);
}

// The sizes are asserted before indexing, so a shorter list ends the helper instead of being read
// past its end. A failed ASSERT returns from this helper only; the calling test goes on.
void expectSameDrops(const std::vector<Drop>& a, const std::vector<Drop>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].constructId, b[i].constructId);
        EXPECT_EQ(a[i].amount, b[i].amount);
        EXPECT_EQ(a[i].serverId, b[i].serverId);
        EXPECT_EQ(a[i].kind, b[i].kind);
        EXPECT_EQ(a[i].locked, b[i].locked);
        EXPECT_FLOAT_EQ(a[i].claimCooldown, b[i].claimCooldown);
        ASSERT_EQ(a[i].coins.size(), b[i].coins.size());
        for (std::size_t c = 0; c < a[i].coins.size(); ++c) {
            EXPECT_EQ(a[i].coins[c].value, b[i].coins[c].value);
            EXPECT_EQ(a[i].coins[c].seed, b[i].coins[c].seed);
        }
    }
}

} // namespace

TEST(Wallet, FreshWallet)
{
    const Wallet wallet;
    EXPECT_EQ(wallet.vox, 0);
    EXPECT_EQ(wallet.palmCapacity, 8);
    // 0x801 has bits 0 and 11 set, the same two indexes that start with durability 36 below.
    EXPECT_EQ(wallet.starterTools, 0x801u);
    EXPECT_EQ(wallet.equipped, -1);
    EXPECT_EQ(wallet.appearanceCode, 0);
    EXPECT_TRUE(wallet.drops.empty());
    EXPECT_TRUE(wallet.path.empty());
    EXPECT_FALSE(wallet.saveFailed);
    EXPECT_FALSE(wallet.fileTimeKnown);
    for (std::size_t i = 0; i < wallet.durability.size(); ++i) {
        EXPECT_EQ(wallet.durability[i], i == 0 || i == 11 ? 36 : 0) << i;
    }
    const std::array<std::int32_t, 9> order = {0, 11, 16, 17, 20, 21, 24, 25, 29};
    EXPECT_EQ(wallet.palmOrder, order);
    EXPECT_EQ(Drop{}.kind, -1);
}

TEST(Wallet, CopyGivesIndependentDrops)
{
    const Wallet source = richWallet();
    Wallet copy = copyWallet(source);
    expectSameWallet(copy, source);
    expectSameDrops(copy.drops, source.drops);
    EXPECT_EQ(copy.path, source.path);

    // The edits go to three depths: a coin, a coin list and the drop list. If the copy shared
    // storage with its source, the last check would read 999 instead of 2.
    copy.drops[0].coins[1].value = 999;
    copy.drops[0].coins.pop_back();
    copy.drops.pop_back();
    EXPECT_EQ(source.drops.size(), 2u);
    EXPECT_EQ(source.drops[0].coins.size(), 3u);
    EXPECT_EQ(source.drops[0].coins[1].value, 2);
}

TEST(Wallet, AssignCopiesAndSelfAssignChangesNothing)
{
    const Wallet source = richWallet();
    Wallet target;
    // The target starts with a drop of its own, so an assignment that appended instead of
    // replacing would leave three drops and fail the size check.
    target.drops.push_back(dropWithCoins(9, 5));
    assignWallet(target, source);
    expectSameWallet(target, source);
    expectSameDrops(target.drops, source.drops);

    Wallet self = richWallet();
    // An assignment that cleared its target before reading the source would lose the drops and the
    // path here.
    assignWallet(self, self);
    expectSameWallet(self, source);
    expectSameDrops(self.drops, source.drops);
    EXPECT_EQ(self.path, source.path);
}

TEST(Wallet, MoveTakesOverPathAndDrops)
{
    // Built separately, because the move empties parts of the source and it can no longer serve as
    // the reference.
    const Wallet expected = richWallet();
    Wallet source = richWallet();
    Wallet target;
    moveWallet(target, std::move(source));
    expectSameWallet(target, expected);
    expectSameDrops(target.drops, expected.drops);
    EXPECT_EQ(target.path, expected.path);
    // Reading the source after the move is intended: moveWallet has to leave its drops and path
    // empty, not merely in some valid state.
    EXPECT_TRUE(source.drops.empty());
    EXPECT_TRUE(source.path.empty());
    // The rest is copied, so the source still reads as before.
    EXPECT_EQ(source.vox, expected.vox);
    EXPECT_EQ(source.palmOrder, expected.palmOrder);

    Wallet same = richWallet();
    // With both sides the same object, emptying the source after the transfer would also empty the
    // target.
    moveWallet(same, std::move(same));
    expectSameDrops(same.drops, expected.drops);
    EXPECT_EQ(same.path, expected.path);
}
