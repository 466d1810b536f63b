/*
 * Checks the item, equipment, outbox and wallet rules on GameState and Wallet objects built in
 * memory. Each test sets up a state, calls the functions and compares both the result and the side
 * effects: queued texts, sounds, notices and saveCount. Several install plain Worlds first, since
 * the code under test reads World definitions. Failed saves are forced with bindToUnwritablePlace,
 * after which the old values must be back.
 */
#include "gameplay/Items.h"

#include "gameplay/TestWorlds.h"
#include "gameplay/WalletFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace talq {
namespace {

namespace fs = std::filesystem;

// A wallet bound to a place that cannot be written, so every save fails.
void bindToUnwritablePlace(Wallet& wallet)
{
    // The process id keeps test processes running at the same time from sharing this name.
    const fs::path file = fs::temp_directory_path() / ("talq-items-block-" + std::to_string(::getpid()));
    // The temporary stream closes at the end of the statement, leaving a regular file. A path
    // below it cannot be created because its parent is not a directory.
    std::ofstream(file) << "x";
    wallet.path = file / "w.sav";
    wallet.fileTimeKnown = false;
}

TEST(ItemCodes, Queries)
{
    struct Case {
        std::int32_t code;
        bool weapon, ranged, holdable;
    };
    // The codes probe the edges of each rule: -1 and 32 lie outside the ranges, 18 and 31 are cell
    // packs, 24 and 25 are weapons without range, and 28 is the kit inside the weapon range.
    const Case cases[] = {
        {-1, false, false, false}, {0, false, false, true},   {11, false, false, true},  {16, true, true, true},
        {17, true, true, true},    {18, false, false, false}, {24, true, false, true},   {25, true, false, true},
        {28, false, false, false}, {29, true, true, true},    {31, false, false, false}, {32, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isWeapon(c.code), c.weapon) << c.code;
        EXPECT_EQ(isRangedWeapon(c.code), c.ranged) << c.code;
        EXPECT_EQ(isHoldable(c.code), c.holdable) << c.code;
    }
}

TEST(ItemCodes, Ownership)
{
    Wallet w;
    // A fresh Wallet already has both starter tools.
    EXPECT_TRUE(owns(w, 28));
    EXPECT_FALSE(owns(w, 7));
    // 16 is the first capacity at which the upgrade counts as owned.
    w.palmCapacity = 16;
    EXPECT_TRUE(owns(w, 7));
    // The axe alone breaks ownership of the kit but can still be held.
    w.starterTools = starterAxeBit;
    EXPECT_FALSE(owns(w, 28));
    EXPECT_TRUE(ownsHoldable(w, 0));
    EXPECT_FALSE(ownsHoldable(w, 11));
    w.cells = {5, 5, 5, 5};
    EXPECT_FALSE(owns(w, 18)); // cell packs are never owned
    EXPECT_FALSE(owns(w, 33));
    EXPECT_EQ(canEquip(w, 20), -1);
    w.weapons = weaponBit(20);
    // Code 20 stands at index 4 of the default palm order; before its weapon bit was set, the same
    // call gave -1.
    EXPECT_EQ(canEquip(w, 20), 4);
    EXPECT_TRUE(owns(w, 20));
    EXPECT_EQ(itemCount(w, 20), 5);
    EXPECT_EQ(itemCount(w, 0), 36);
    w.ownedModules = 0x7f;
    w.fittedModules = 0x03;
    // Five stowed modules (0x7f without 0x03), one weapon, and one cell for the axe on its own.
    EXPECT_EQ(usedSlots(w), 5 + 1 + 1);
}

TEST(ActionTexts, FormatAndLimits)
{
    GameState game;
    EXPECT_FALSE(sendAction(game, "FIRE", -3)); // offline: dropped
    EXPECT_TRUE(game.outbox.empty());
    game.online = true;
    EXPECT_TRUE(sendAction(game, "FIRE", -3));
    EXPECT_EQ(game.outbox.back(), "FIRE -3");
    // The "FIRE" text is already waiting, so 23 more fill the outbox to 24 and the next one must
    // be refused.
    for (int i = 1; i < 24; ++i) {
        sendAction(game, "H", i);
    }
    EXPECT_EQ(game.outbox.size(), 24u);
    EXPECT_FALSE(sendAction(game, "H", 99));
    EXPECT_EQ(game.outbox.size(), 24u);
}

TEST(SpendVox, Rules)
{
    testing::installPlainWorlds();
    GameState game;
    game.wallet.vox = 10;
    // Spending nothing succeeds without a save, as the count on the next line shows.
    EXPECT_TRUE(spendVox(game, 0));
    EXPECT_EQ(game.wallet.saveCount, 0);
    EXPECT_FALSE(spendVox(game, -5));
    // One more than the balance of 10 is refused outright, not partly paid.
    EXPECT_FALSE(spendVox(game, 11));
    EXPECT_TRUE(spendVox(game, 4));
    EXPECT_EQ(game.wallet.vox, 6);
    EXPECT_EQ(game.wallet.saveCount, 1);
    bindToUnwritablePlace(game.wallet);
    // The 4 VOX are taken, the save fails, and they are returned, so the balance stays at 6.
    EXPECT_FALSE(spendVox(game, 4));
    EXPECT_EQ(game.wallet.vox, 6);
}

TEST(ToggleModule, VitalsFollowTheChange)
{
    testing::installPlainWorlds();
    GameState game;
    game.wallet.ownedModules = (1u << shellArmour) | (1u << energyPack);
    game.health = 90;
    EXPECT_TRUE(toggleModule(game, shellArmour, shellArmour, false));
    EXPECT_EQ(game.health, 115);
    // Start from the fitted maximum so that stowing has to cut health back to 100.
    game.health = 125;
    EXPECT_TRUE(toggleModule(game, shellArmour, shellArmour, true));
    EXPECT_EQ(game.health, 100);
    game.energy = 120.0f;
    EXPECT_TRUE(toggleModule(game, energyPack, energyPack, false));
    // 120 + 40 would be 160; the fitted limit holds it at 140.
    EXPECT_FLOAT_EQ(game.energy, 140.0f);
    // The pack is owned and fitted, so the mismatched slot is the one reason left to refuse.
    EXPECT_FALSE(toggleModule(game, energyPack, shellArmour, true)); // only its own slot
}

TEST(ToggleModule, RefusalsAndOnline)
{
    testing::installPlainWorlds();
    GameState game;
    game.wallet.ownedModules = 0x7f;
    game.wallet.fittedModules = 0x7f;
    // Bit 6 would belong to code 28, which is not a weapon, so it is left out of the mask.
    game.wallet.weapons = 0xff & ~0x40u;
    // 7 weapons + tools = 8 cells: stowing a module has no free cell.
    EXPECT_FALSE(toggleModule(game, 0, 0, true));
    game.world = World::Bounceback;
    game.care.careStage = CareStage::Called;
    testing::SoundLog log;
    log.attach(game);
    EXPECT_FALSE(toggleModule(game, shellArmour, shellArmour, true));
    // The flash tells this refusal, made by deny, from the silent one for a full palm above.
    EXPECT_FLOAT_EQ(game.denyFlash, 0.48f);
    game.world = World::Schematic;
    // Emptying the weapons makes room, so that stowing passes the capacity test and reaches the
    // online branch.
    game.wallet.weapons = 0;
    game.online = true;
    EXPECT_TRUE(toggleModule(game, shellArmour, shellArmour, true));
    EXPECT_EQ(game.outbox.back(), "FIT 1");
    // The bit is unchanged because going online queues the request without applying it.
    EXPECT_EQ(game.wallet.fittedModules, 0x7fu);
}

TEST(ToggleModule, FailedSaveFlipsBack)
{
    testing::installPlainWorlds();
    GameState game;
    game.wallet.ownedModules = 1u << shieldCoil;
    bindToUnwritablePlace(game.wallet);
    EXPECT_FALSE(toggleModule(game, shieldCoil, shieldCoil, false));
    // The module was fitted in memory before the save, so 0 proves that the bit was flipped back.
    EXPECT_EQ(game.wallet.fittedModules, 0u);
}

TEST(PalmSort, FlipsOnlyWithTheSorterFittedAndIsSentAndSaved)
{
    GameState game;
    game.online = true;
    game.wallet.ownedModules = 1u << itemSorter;
    // Owning the sorter is not enough; it must be fitted, and a refusal sends and saves nothing.
    EXPECT_FALSE(togglePalmSort(game));
    EXPECT_FALSE(game.wallet.sortPalm);
    EXPECT_TRUE(game.outbox.empty());
    EXPECT_EQ(game.wallet.saveCount, 0);

    game.wallet.fittedModules = 1u << itemSorter;
    EXPECT_TRUE(togglePalmSort(game));
    EXPECT_TRUE(game.wallet.sortPalm);
    EXPECT_TRUE(togglePalmSort(game));
    EXPECT_FALSE(game.wallet.sortPalm);
    // Each text carries the state after the flip, so the first toggle sends 1.
    EXPECT_EQ(game.outbox, (std::vector<std::string>{"SORT 1", "SORT 0"}));
    EXPECT_EQ(game.wallet.saveCount, 2);
}

TEST(Equip, Rules)
{
    testing::installPlainWorlds();
    GameState game;
    testing::SoundLog log;
    log.attach(game);
    EXPECT_FALSE(equip(game, 20));
    // Asking for what is already held succeeds early, with no save.
    EXPECT_TRUE(equip(game, -1)); // already the empty hand
    EXPECT_EQ(game.wallet.saveCount, 0);
    EXPECT_TRUE(equip(game, 11));
    EXPECT_EQ(game.wallet.equipped, 11);
    EXPECT_EQ(game.wallet.saveCount, 1);
    EXPECT_EQ(log.count(Sound::Materialise), 1);
    bindToUnwritablePlace(game.wallet);
    // The axe is owned, so the request gets as far as the save and must then return to the
    // pickaxe.
    EXPECT_FALSE(equip(game, 0));
    EXPECT_EQ(game.wallet.equipped, 11);
    EXPECT_EQ(game.notice, "Could not save equipment");
    EXPECT_FLOAT_EQ(game.noticeTimer, 2.5f);
}

TEST(Equip, ClearsTheGloveAndUseValuesAndRaisesANewItem)
{
    struct Case {
        std::int32_t from, to;
        std::int32_t shownBefore;
        float raiseBefore;
        std::int32_t shownAfter;
        float raiseAfter;
        Sound sound;
    } cases[] = {
        {11, emptyHand, 11, 1.0f, 11, 1.0f, Sound::Prime}, // the hand lowers the item it shows
        {emptyHand, 11, -1, 0.0f, 11, 0.0f, Sound::Materialise},
        {0, 11, 0, 0.0f, 11, 0.0f, Sound::Materialise}, // not raised yet: shown at once
        {0, 11, 0, 0.6f, 0, 0.6f, Sound::Materialise},  // raised: swapped by the hand pose later
    };
    // A new GameState for each case keeps values from leaking into the next.
    for (const Case& c : cases) {
        testing::installPlainWorlds();
        GameState game;
        testing::SoundLog log;
        log.attach(game);
        game.wallet.equipped = c.from;
        game.shownItem = c.shownBefore;
        game.itemRaise = c.raiseBefore;
        // These start away from their cleared values; otherwise the checks below would pass even
        // if equip reset nothing.
        game.glove.gloveArmed = true;
        game.glove.gloveHolding = true;
        game.glove.gloveObject = 2;
        game.muzzleTimer = 0.3f;
        game.useRecover = 0.4f;
        game.swingDelay = 0.2f;
        ASSERT_TRUE(equip(game, c.to)) << c.from << " to " << c.to;
        EXPECT_EQ(game.wallet.equipped, c.to);
        EXPECT_FALSE(game.glove.gloveArmed) << c.to;
        EXPECT_FALSE(game.glove.gloveHolding) << c.to;
        EXPECT_EQ(game.glove.gloveObject, -1) << c.to;
        EXPECT_EQ(game.muzzleTimer, 0.0f) << c.to;
        EXPECT_EQ(game.useRecover, 0.0f) << c.to;
        EXPECT_EQ(game.swingDelay, 0.0f) << c.to;
        EXPECT_EQ(game.shownItem, c.shownAfter) << c.from << " to " << c.to;
        EXPECT_EQ(game.itemRaise, c.raiseAfter) << c.from << " to " << c.to;
        // Comparing the whole list also proves that exactly one sound was played.
        EXPECT_EQ(log.sounds, std::vector<Sound>{c.sound}) << c.to;
    }
}

TEST(PalmOrder, NamesCompareByteByByteShorterFirst)
{
    testing::installPlainWorlds();
    EXPECT_TRUE(palmNameBefore(shellArmour, shieldCoil)); // "She" before "Shi"
    EXPECT_FALSE(palmNameBefore(shieldCoil, shellArmour));
    auto& offers = testing::definitionFor(World::BigMarket).offers;
    // Codes 16 and 17 lie above the modules, so their names come from the offers. The first is a
    // prefix of the second and must sort before it.
    offers[16].name = "Pulse";
    offers[17].name = "Pulse pistol";
    EXPECT_TRUE(palmNameBefore(16, 17));
    EXPECT_FALSE(palmNameBefore(17, 16));
}

TEST(Occupancy, CountsRemoteTravellersOnlyOnline)
{
    GameState game;
    RemoteTraveller other;
    other.world = 0;
    game.remoteTravellers = {other, other};
    // Offline the two others are ignored and the local traveller alone counts.
    EXPECT_EQ(constructOccupancy(game, World::Schematic), 1);
    game.online = true;
    // One local and two remote travellers make 3, capped at the 2 places of a built-in World.
    EXPECT_EQ(constructOccupancy(game, World::Schematic), 2);
    EXPECT_EQ(constructOccupancy(game, World::Timberfall), 0);
}

} // namespace
} // namespace talq
