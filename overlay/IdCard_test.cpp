/*
 * Draws the ID card into a test frame and checks which regions it offers, where they sit and what
 * the scan paints, then tests the alias, ID line and reaction helpers directly. The card tests
 * build an avatar with editorAvatar, adjust it, and draw through drawCard, which refills
 * idCardRegions. The regions are then read by order with cardIds or by id with cardRegion.
 * Expected positions are written relative to the card's corner for a 1440 x 810 UI.
 */
#include "overlay/IdCard.h"

#include "gameplay/GameState.h"
#include "overlay/OverlayTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace talq;

namespace {

// At 1440 x 810 the card's top is 59, its left 210 and the editor column starts at 249.
constexpr float T = 59.0f;
constexpr float L = 210.0f;
constexpr float x0 = 249.0f;

// Keeps the order in which regions were pushed, so comparing the result also checks the drawing
// order.
std::vector<int> cardIds(const Overlay& overlay)
{
    std::vector<int> ids;
    for (const HitRegion& r : overlay.idCardRegions)
        ids.push_back(r.id);
    return ids;
}

// The pointer refers into idCardRegions, so it is good only until the next draw refills that
// vector. It is null when no region has the id.
const HitRegion* cardRegion(const Overlay& overlay, int id)
{
    for (const HitRegion& r : overlay.idCardRegions)
        if (r.id == id)
            return &r;
    return nullptr;
}

void drawCard(Overlay& overlay, const TravellerAvatar& avatar, const GameState& game)
{
    startTestFrame(overlay);
    overlay.drawIdCard(avatar, "TALQ 1234  5678  9012", game);
}

// Leaves profileSet at its default, which selects the editor.
TravellerAvatar editorAvatar()
{
    TravellerAvatar avatar;
    avatar.traveller.appearanceCode = defaultAppearance;
    return avatar;
}

} // namespace

TEST(IdCard, EditorRegionsSitWhereTheCardPutsThem)
{
    Overlay overlay;
    GameState game;
    drawCard(overlay, editorAvatar(), game);

    // Header emblem, alias field, random button and models come first, then the colour rows, hair
    // styles, faces and confirm, following the order of the draw calls.
    std::vector<int> expected = {9, 1, 8, 22, 21};
    for (int i = 40; i <= 47; ++i)
        expected.push_back(i);
    for (int i = 50; i <= 57; ++i)
        expected.push_back(i);
    for (int i = 90; i <= 97; ++i)
        expected.push_back(i);
    for (int i = 80; i <= 85; ++i)
        expected.push_back(i);
    for (int i = 60; i <= 79; ++i)
        expected.push_back(i);
    expected.push_back(3);
    EXPECT_EQ(cardIds(overlay), expected);

    struct Case {
        int id;
        HitRegion box;
    } cases[] = {
        {9, {720.0f + 306.184f - 46.0f, T + 21, 40, 40, 9}},
        {1, {x0 + 125, T + 101, 216, 45, 1}},
        {8, {x0 + 352, T + 104, 80, 38, 8}},
        {22, {x0 + 125, T + 164, 149, 38, 22}},
        {21, {x0 + 283, T + 164, 149, 38, 21}},
        {40, {x0 + 147 - 18, T + 239 - 19, 36, 38, 40}},
        {47, {x0 + 147 + 270 - 18, T + 239 - 19, 36, 38, 47}},
        {97, {x0 + 417 - 18, T + 413 - 19, 36, 38, 97}},
        {85, {x0 + 147 + 270 - 23, T + 362 - 22, 46, 44, 85}},
        {79, {x0 + 9.5f * 43.2f - 21.6f, T + 567 - 21, 43.2f, 42, 79}},
        {3, {L + 12, T + 630, 996, 52, 3}},
    };
    // Positions are compared with a small tolerance because the card reaches them through a
    // different order of float additions.
    for (const Case& c : cases) {
        const HitRegion* r = cardRegion(overlay, c.id);
        ASSERT_NE(r, nullptr) << c.id;
        EXPECT_NEAR(r->x, c.box.x, 0.01f) << c.id;
        EXPECT_NEAR(r->y, c.box.y, 0.01f) << c.id;
        EXPECT_NEAR(r->width, c.box.width, 0.01f) << c.id;
        EXPECT_NEAR(r->height, c.box.height, 0.01f) << c.id;
    }
}

TEST(IdCard, NinthHighlightOnlyWithTheExtraHighlight)
{
    Overlay overlay;
    GameState game;
    drawCard(overlay, editorAvatar(), game);
    EXPECT_EQ(cardRegion(overlay, 58), nullptr);
    game.wallet.extraHighlight = true;
    drawCard(overlay, editorAvatar(), game);
    const HitRegion* ninth = cardRegion(overlay, 58);
    ASSERT_NE(ninth, nullptr);
    // The ninth swatch takes over the right end of the row, and the eighth moves in from 270 to
    // 270 * 7 / 8 = 236.25.
    EXPECT_NEAR(ninth->x, x0 + 147 + 270 - 18, 0.01f);
    EXPECT_NEAR(cardRegion(overlay, 57)->x, x0 + 147 + 270.0f * 7 / 8 - 18, 0.01f);
}

TEST(IdCard, SavedCardOffersOnlyEmblemQuitAndConfirm)
{
    Overlay overlay;
    GameState game;
    TravellerAvatar avatar = editorAvatar();
    avatar.profileSet = 1;
    avatar.traveller.alias = "Aeris";
    drawCard(overlay, avatar, game);
    // The whole list is compared, so any editor control left on a saved card fails here.
    EXPECT_EQ(cardIds(overlay), (std::vector<int>{9, 10, 3}));
    const HitRegion* confirm = cardRegion(overlay, 3);
    // Centre 720 plus 10; the editor's button would start at 222.
    EXPECT_NEAR(confirm->x, 730.0f, 0.01f);
    EXPECT_NEAR(confirm->width, 488.0f, 0.01f);
    const HitRegion* quit = cardRegion(overlay, 10);
    EXPECT_NEAR(quit->x, L + 12, 0.01f);
    EXPECT_NEAR(quit->y, T + 628, 0.01f);
}

TEST(IdCard, ScanLeavesNothingClickableAndDrawsItsSweep)
{
    Overlay overlay;
    GameState game;
    TravellerAvatar avatar = editorAvatar();
    avatar.profileSet = 1;
    drawCard(overlay, avatar, game);
    const std::vector<std::uint8_t> still = snapshot(overlay);
    // Half of the 1.28-second scan, where the fade is at full strength.
    avatar.arrivalTimer = 0.64f;
    drawCard(overlay, avatar, game);
    EXPECT_TRUE(overlay.idCardRegions.empty());
    EXPECT_NE(snapshot(overlay), still);
    // Halfway, the sweep line crosses y = T + 122 + 471 / 2 in the right half.
    EXPECT_NE(pixelAt(overlay, 900, static_cast<int>(T + 122 + 235.5f)).a, 0);
}

TEST(IdCard, CardIdLineDropsThePrefixAndDoubleBlanks)
{
    EXPECT_EQ(cardIdLine("TALQ 1234  5678  9012"), "ID 1234 5678 9012");
    EXPECT_EQ(cardIdLine("1234  5678"), "ID 1234 5678");
    EXPECT_EQ(cardIdLine(""), "ID ");
}

TEST(IdCard, RandomAliasNeverRepeatsTheCurrentOne)
{
    const std::set<std::string_view> prefixes(aliasPrefixes.begin(), aliasPrefixes.end());
    std::uint32_t state = 12345;
    std::string current;
    // Each name becomes the next current one, so the check runs against a changing name and a
    // moving state.
    for (int i = 0; i < 200; ++i) {
        std::uint32_t before = state;
        std::string name = randomAlias(state, current);
        EXPECT_NE(name, current);
        EXPECT_NE(state, before);
        EXPECT_TRUE(isValidAlias(name)) << name;
        current = name;
    }
    // The generator's first pair for a state, offered as the current alias, is drawn again.
    std::uint32_t probe = 777;
    // No generated name is empty, so this takes exactly one attempt and probe ends two steps on.
    const std::string first = randomAlias(probe, "");
    const std::uint32_t afterOne = probe;
    std::uint32_t again = 777;
    // The same seed first produces the rejected name, which forces another attempt and leaves the
    // state beyond afterOne.
    EXPECT_NE(randomAlias(again, first), first);
    EXPECT_NE(again, afterOne);
    // Two steps of the generator per pair: suffix from the first, prefix from the second.
    const std::uint32_t s1 = 777u * 1664525u + 1013904223u;
    const std::uint32_t s2 = s1 * 1664525u + 1013904223u;
    EXPECT_EQ(afterOne, s2);
    EXPECT_EQ(first, std::string(aliasPrefixes[s2 >> 28]) + std::string(aliasSuffixes[s1 >> 28]));
}

TEST(IdCard, ReactionDurations)
{
    CardReaction reaction;
    // A clock that is not zero beforehand, so the first round shows that it is really reset.
    reaction.clock = 3.0f;
    // Indexed by kind; kinds 1, 2 and 4 share the fallback duration.
    const float expected[5] = {0.82f, 0.34f, 0.34f, 0.24f, 0.34f};
    for (int kind = 0; kind < 5; ++kind) {
        setAvatarReaction(reaction, kind);
        EXPECT_EQ(reaction.kind, kind);
        EXPECT_EQ(reaction.clock, 0.0f);
        EXPECT_FLOAT_EQ(reaction.duration, expected[kind]);
    }
}
