/*
 * Drives the ID card screen of a headless Player through the window messages a real user would
 * cause, then checks the edited avatar, the saved profile and the wallet. Each test starts with a
 * new Player already on the card. Helpers turn control ids into client pixels and text into
 * WM_CHAR messages, so most tests pass through handleMessage, hit testing and handleIdCardInput.
 * Others call handleIdCardInput directly, where a control may have no region or the handler's own
 * refusal is tested. Regions exist only after a render, and the later tests also read pixels or
 * text from the frame drawn.
 */
#include "shell/Player.h"

#include "overlay/OverlayTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <vector>
#include <string>

using namespace talq;

namespace {

namespace fs = std::filesystem;

// The order in SetUp matters: setUiMode resets the edited avatar from the profile and clears the
// card's regions, and the render after it fills them again for click() to search.
struct PlayerIdCard : ::testing::Test {
    Player player;
    void SetUp() override
    {
        player.create(true);
        player.active = 1;
        player.setUiMode(UiMode::IdCard);
        player.render();
    }
    TravellerAvatar& card() { return player.editedAvatar; }
    std::string& alias() { return player.editedAvatar.traveller.alias; }

    // A left click on the middle of an ID card control, in client pixels.
    void click(int id)
    {
        // Draws again before each lookup, since an earlier action may have changed which controls
        // exist or where they are.
        player.render();
        const HitRegion* hit = nullptr;
        for (const HitRegion& r : player.overlay.idCardRegions)
            if (r.id == id)
                hit = &r;
        // A fatal assertion in a helper returns from the helper only. The calling test goes on, so
        // its later checks may fail as well when a control is missing.
        ASSERT_NE(hit, nullptr) << id;
        // UI units per client pixel, the same ratio handlePointer uses, so dividing here undoes
        // its multiplication. With a UI width of 1920 on a 1280 pixel client the ratio is 1.5: a
        // centre at 300 becomes pixel 200, and the handler turns that back into 300.
        const float scale = player.graphics.uiWidth / static_cast<float>(player.graphics.clientWidth);
        const int x = static_cast<int>((hit->x + hit->width / 2) / scale);
        const int y = static_cast<int>((hit->y + hit->height / 2) / scale);
        player.handleMessage(WM_MOUSEMOVE, 0, makeLParam(x, y));
        EXPECT_EQ(card().cardHoverId, id);
        player.handleMessage(WM_LBUTTONDOWN, MK_LBUTTON, makeLParam(x, y));
        player.handleMessage(WM_LBUTTONUP, 0, makeLParam(x, y));
    }
    void type(const std::string& text)
    {
        // Going through unsigned char keeps bytes above 127 positive. A signed char would be
        // sign-extended into a huge character code.
        for (unsigned char c : text)
            player.handleMessage(WM_CHAR, c, 1);
    }
    // An lParam of 0 leaves the repeat flag clear, so every key-down sent here counts as a fresh
    // press, even when the key was not released before.
    void key(std::uint32_t vk, bool down = true) { player.handleMessage(down ? WM_KEYDOWN : WM_KEYUP, vk, 0); }
};

} // namespace

TEST_F(PlayerIdCard, ScreenOpensOnTheProfileWithTheAliasBeingEdited)
{
    EXPECT_EQ(card().traveller.appearanceCode, player.profile.traveller.appearanceCode);
    EXPECT_EQ(card().profileSet, 0);
    EXPECT_EQ(card().aliasEditing, 1);
    EXPECT_EQ(card().enterOnArrival, 1);
}

// Each case starts from an empty, open field with nothing selected and sends its characters one at
// a time, so the rules are tested as they apply during typing, not to a finished string.
TEST_F(PlayerIdCard, AliasTypingRules)
{
    struct Case {
        std::string typed;
        std::string alias;
    } cases[] = {
        {" Ae", "Ae"}, // a leading blank is refused
        {"Lu na", "Lu na"},
        {"a-b_c9 Z", "a-b_c9 Z"},
        {"ab!@#.,\x7f", "ab"},                         // other characters are ignored
        {"ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOPQR"}, // 18 characters at most
        {"abc\b\bd", "ad"},                            // Backspace removes the last one
        {"\b\b", ""},
    };
    for (const Case& c : cases) {
        alias().clear();
        card().aliasEditing = 1;
        // A selection left over from an earlier step would make the first accepted character
        // replace the text instead of adding to it.
        card().aliasSelectAll = 0;
        type(c.typed);
        EXPECT_EQ(alias(), c.alias) << c.typed;
    }
    // The last case left the alias empty, so an empty string here means this character was
    // refused.
    player.handleMessage(WM_CHAR, 0xE9, 1); // beyond 7 bits
    EXPECT_EQ(alias(), "");
}

TEST_F(PlayerIdCard, TypingNeedsTheAliasFieldAndCtrlASelectsAll)
{
    card().aliasEditing = 0;
    type("Ver");
    EXPECT_EQ(alias(), "");

    // Tab reaches the same handler as a click on the alias field, because onKeyDown maps it to
    // cardAliasField while the card is unsaved.
    key(VK_TAB); // Tab starts editing with everything selected
    EXPECT_EQ(card().aliasEditing, 1);
    EXPECT_EQ(card().aliasSelectAll, 1);
    type("Veris");
    EXPECT_EQ(alias(), "Veris");
    EXPECT_EQ(card().aliasSelectAll, 0);

    // Only the key message is sent, without the WM_CHAR that would normally follow, so the text
    // stays "Veris" and just the selection is checked.
    key('A'); // without Ctrl: nothing is selected
    EXPECT_EQ(card().aliasSelectAll, 0);
    // Ctrl has to go down first: onKeyDown looks it up in the key table at the moment A arrives.
    key(VK_CONTROL);
    key('A');
    key('A', false);
    key(VK_CONTROL, false);
    EXPECT_EQ(card().aliasSelectAll, 1);
    type("Ky");
    EXPECT_EQ(alias(), "Ky");

    key(VK_CONTROL);
    key('A');
    key(VK_CONTROL, false);
    // With everything selected, Backspace empties the field. Without the selection it would leave
    // "K".
    type("\b");
    EXPECT_EQ(alias(), "");
    EXPECT_EQ(card().aliasSelectAll, 0);
}

TEST_F(PlayerIdCard, RandomAliasIsNewAndSelected)
{
    alias() = "Aeris";
    click(cardRandomAlias);
    EXPECT_NE(alias(), "Aeris");
    EXPECT_TRUE(isValidAlias(alias()));
    EXPECT_EQ(card().aliasEditing, 1);
    EXPECT_EQ(card().aliasSelectAll, 1);
    // The selection makes the first typed character replace the random alias, so a user who
    // dislikes it can simply type over it.
    type("Q");
    EXPECT_EQ(alias(), "Q");
}

// Control ids are a group's base plus the value: 43 is base 3, 55 highlight 5, 67 face 7, 84 hair
// style 4 and 96 hair colour 6. Model, base, highlight and face are packed in appearanceCode, so
// changing one must leave the others as they were.
TEST_F(PlayerIdCard, EditorButtonsChangeOneFieldEach)
{
    const Appearance start = decodeAppearance(card().traveller.appearanceCode);
    // Start from model 2, so that the click on 21 is a real change to model 1.
    ASSERT_EQ(start.model, 2);

    click(21); // Male
    Appearance look = decodeAppearance(card().traveller.appearanceCode);
    EXPECT_EQ(look.model, 1);
    EXPECT_EQ(look.face, start.face);
    EXPECT_EQ(player.cardReaction.kind, 0);
    EXPECT_FLOAT_EQ(player.cardReaction.duration, 0.82f);

    click(43);
    look = decodeAppearance(card().traveller.appearanceCode);
    EXPECT_EQ(look.base, 3);
    EXPECT_EQ(look.model, 1);
    EXPECT_EQ(player.cardReaction.kind, 1);

    click(55);
    EXPECT_EQ(decodeAppearance(card().traveller.appearanceCode).highlight, 5);
    click(67);
    EXPECT_EQ(decodeAppearance(card().traveller.appearanceCode).face, 7);
    EXPECT_EQ(player.cardReaction.kind, 4);

    click(84);
    EXPECT_EQ(card().traveller.hairStyle, 4);
    EXPECT_EQ(player.cardReaction.kind, 3);
    click(96);
    EXPECT_EQ(card().traveller.hairColour, 6);
    EXPECT_EQ(player.cardReaction.flash, 1.0f);

    // The ninth highlight is refused without the wallet's extra highlight.
    const std::int32_t code = card().traveller.appearanceCode;
    // Sent straight to the handler, so the refusal is shown to come from there and not from a
    // button that could not be hit.
    player.handleIdCardInput(58);
    EXPECT_EQ(card().traveller.appearanceCode, code);
    player.gameState.wallet.extraHighlight = true;
    click(58);
    EXPECT_EQ(decodeAppearance(card().traveller.appearanceCode).highlight, 8);
    // Classic is accepted though no button shows it.
    player.handleIdCardInput(20);
    EXPECT_EQ(decodeAppearance(card().traveller.appearanceCode).model, 0);
}

TEST_F(PlayerIdCard, ConfirmWithAnEmptyAliasSavesTheNumberedTraveller)
{
    // Moves away from the starting model 2, so the model 1 found in the profile below can only
    // come from this edit.
    click(21);
    click(cardConfirm);
    EXPECT_EQ(player.profile.adopted, 1);
    EXPECT_EQ(player.profile.traveller.alias, "Traveller 0001");
    EXPECT_EQ(player.gameState.wallet.appearanceCode, player.profile.traveller.appearanceCode);
    EXPECT_EQ(decodeAppearance(player.profile.traveller.appearanceCode).model, 1);
    EXPECT_EQ(card().profileSet, 1);
    EXPECT_EQ(card().aliasEditing, 0);
    EXPECT_EQ(alias(), "Traveller 0001");

    // The saved card ignores editor controls.
    const std::int32_t code = card().traveller.appearanceCode;
    // Control 22 would set model 2 while the card holds model 1, so an accepted press would show
    // up as a changed code.
    player.handleIdCardInput(22);
    player.handleIdCardInput(cardRandomAlias);
    EXPECT_EQ(card().traveller.appearanceCode, code);
    EXPECT_EQ(alias(), "Traveller 0001");
}

// The bad aliases are one without a letter or digit, one ending in a blank, one of 19 characters
// and one starting with a blank. The last two cannot be typed, so the alias is written directly.
TEST_F(PlayerIdCard, AliasRuleRefusalsShowTheNotice)
{
    for (const char* bad : {"___", "Ae ", "ABCDEFGHIJKLMNOPQRS", " Ae"}) {
        alias() = bad;
        // Closing the field first makes the later check meaningful: the refusal itself has to open
        // it again.
        card().aliasEditing = 0;
        player.handleIdCardInput(cardConfirm);
        // The three bytes are the UTF-8 form of an en dash. The literal is split after them
        // because a hex escape takes in every hex digit that follows, and would swallow the 18.
        EXPECT_EQ(card().notice,
                  "Use 1\xE2\x80\x93"
                  "18 letters, numbers, spaces, _ or -.")
            << bad;
        EXPECT_FLOAT_EQ(card().noticeTime, 4.0f);
        EXPECT_EQ(card().aliasEditing, 1);
        EXPECT_EQ(player.profile.adopted, 0);
    }
    // Any click clears the notice.
    click(cardAliasField);
    EXPECT_EQ(card().noticeTime, 0.0f);
}

TEST_F(PlayerIdCard, FailedWalletSaveLeavesTheEditorToTryAgain)
{
    // The process id in the name keeps test runs at the same time out of each other's folder, and
    // the remove_all below clears what an earlier run with the same id left.
    const fs::path folder = fs::temp_directory_path() / ("talq-idcard-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "blocker") << "a file where a folder should be";
    // A regular file stands where the path needs a directory, so opening the wallet must fail
    // whatever rights the user has.
    player.gameState.wallet.path = folder / "blocker" / "Profile.sav";
    const std::int32_t walletCode = player.gameState.wallet.appearanceCode;
    alias() = "Solris";
    click(cardConfirm);
    EXPECT_EQ(card().notice, "Wallet write failed. Check storage and close other clients.");
    // A failed write must leave no half-made adoption: profile, wallet appearance and editor all
    // keep their state from before the confirm.
    EXPECT_EQ(player.profile.adopted, 0);
    EXPECT_EQ(player.gameState.wallet.appearanceCode, walletCode);
    EXPECT_EQ(card().profileSet, 0);

    // Only the path changes. The alias is not entered again, so the second confirm also proves
    // that the failure kept the edit.
    player.gameState.wallet.path = folder / "Profile.sav";
    click(cardConfirm);
    EXPECT_EQ(player.profile.adopted, 1);
    EXPECT_EQ(player.profile.traveller.alias, "Solris");
    EXPECT_TRUE(fs::exists(folder / "Profile.sav"));
    fs::remove_all(folder);
}

TEST_F(PlayerIdCard, SecondAdoptionIsRefusedWithTheSaveNotice)
{
    player.profile.adopted = 1; // adopted elsewhere while the editor was up
    // The alias is a valid one, so the refusal can come only from the adopted flag.
    alias() = "Aeris";
    player.handleIdCardInput(cardConfirm);
    EXPECT_EQ(card().notice, "Could not save. Check disk space or restart.");
}

// Enter always means cardConfirm, and the card's state decides the effect: the first press saves,
// the second starts the scan. The scan then has to run for 1.28 seconds before the world opens.
TEST_F(PlayerIdCard, EnterStartsTheScanAndTheWorldFollowsAfter128Seconds)
{
    alias() = "Orven";
    key(VK_RETURN); // save
    key(VK_RETURN, false);
    ASSERT_EQ(card().profileSet, 1);
    key(VK_RETURN); // enter
    // The timer starts just above zero because a positive value is what marks the scan as running.
    // onKeyDown ignores keys from that moment.
    EXPECT_FLOAT_EQ(card().arrivalTimer, 0.001f);
    EXPECT_TRUE(player.overlay.idCardRegions.empty());

    // Nothing reacts during the scan.
    player.handleIdCardInput(cardQuit);
    EXPECT_EQ(player.running, 1);
    key(VK_TAB);
    EXPECT_EQ(card().aliasEditing, 0);

    // Mirrors the scan's own timer. Twelve steps of 0.1 take it from 0.001 to 1.201, still on the
    // card, and the thirteenth update after the loop reaches 1.301 and passes the limit.
    float t = 0.001f;
    while (t + 0.1f < 1.28f) {
        player.update(0.1f);
        t += 0.1f;
        ASSERT_EQ(player.overlay.uiMode, UiMode::IdCard) << t;
    }
    player.update(0.1f);
    EXPECT_EQ(player.overlay.uiMode, UiMode::Play);
    EXPECT_EQ(player.gameState.world, World::Schematic);
}

TEST_F(PlayerIdCard, ClocksAdvanceOnTheCard)
{
    card().cardEmblemTimer = 0.1f;
    card().noticeTime = 0.05f;
    card().arrivalDuration = 0.5f;
    // One step of 0.25 s overshoots both short timers. The emblem timer stops at 0, the notice
    // runs on to 0.05 - 0.25 = -0.2, and the arrival covers 0.25 of its 0.5 s.
    player.update(0.25f);
    EXPECT_FLOAT_EQ(card().time, 0.25f);
    EXPECT_EQ(card().cardEmblemTimer, 0.0f);
    EXPECT_FLOAT_EQ(card().noticeTime, -0.2f); // no floor
    EXPECT_FLOAT_EQ(card().arrivalProgress, 0.5f);
    EXPECT_EQ(card().walkPhase, 0.0f); // the turntable waits for the model change
    player.update(0.25f);
    EXPECT_FLOAT_EQ(card().arrivalProgress, 1.0f);
    EXPECT_FLOAT_EQ(card().walkPhase, 0.25f / 3.45f);
    // Fourteen more steps bring the turntable to 15 * 0.25 = 3.75 s. Over a 3.45 s turn that is
    // about 1.087, so the phase has to wrap to stay below 1.
    for (int i = 0; i < 14; ++i)
        player.update(0.25f);
    EXPECT_GE(card().walkPhase, 0.0f);
    EXPECT_LT(card().walkPhase, 1.0f);
    EXPECT_EQ(card().arrivalTimer, 0.0f); // the scan waits for a confirm
    EXPECT_EQ(player.overlay.uiMode, UiMode::IdCard);
}

TEST_F(PlayerIdCard, SavedCardStatsFollowTheFittedModules)
{
    alias() = "Mira";
    player.handleIdCardInput(cardConfirm);
    ASSERT_EQ(card().profileSet, 1);
    struct Case {
        const char* what;
        std::uint32_t modules;
        const char* health;
        const char* shield;
        const char* energy;
    };
    // Bits 1, 5 and 6 each raise one stat. The mask 0x1d holds bits 0, 2, 3 and 4, so it shows
    // that those leave all three stats alone.
    const Case cases[] = {
        {"none", 0, "100", "100", "100"},
        {"Shell armour", 1u << 1, "125", "100", "100"},
        {"Shield coil", 1u << 6, "100", "125", "100"},
        {"Energy pack", 1u << 5, "100", "100", "140"},
        {"all three", 1u << 1 | 1u << 5 | 1u << 6, "125", "125", "140"},
        {"the others", 0x1du, "100", "100", "100"},
    };
    const std::vector<std::string> values{"100", "125", "140"};
    for (const Case& c : cases) {
        player.gameState.wallet.ownedModules = player.gameState.wallet.fittedModules = c.modules;
        player.render();
        // The card's corner from its Quit button; the value of the stat row at height `row`.
        const HitRegion* quit = nullptr;
        for (const HitRegion& r : player.overlay.idCardRegions)
            if (r.id == cardQuit)
                quit = &r;
        ASSERT_NE(quit, nullptr);
        // The card's origin is worked back from the Quit button's offset in the layout. If that
        // button is moved in the drawing code, these offsets have to move with it.
        const float x0 = quit->x - 12 + 39;
        const float T = quit->y - 628;
        // The search box is 36 high and centred on the row: row 453 gives T + 435 to T + 471.
        const auto value = [&](float row) {
            return shownText(player.overlay, {x0 + 153, T + row - 18, 279, 36}, values, 13.0f, 0xFFEFD0, 0, 0.21f);
        };
        EXPECT_EQ(value(453), c.health) << c.what;
        EXPECT_EQ(value(515), c.shield) << c.what;
        EXPECT_EQ(value(577), c.energy) << c.what;
    }
}

TEST_F(PlayerIdCard, EmblemClickAndQuit)
{
    click(cardVoxEmblem);
    EXPECT_FLOAT_EQ(card().cardEmblemTimer, 0.76f);
    // Quit works only on a saved card. The same control ends the run below, once the confirm has
    // gone through.
    player.handleIdCardInput(cardQuit); // not on the editor
    EXPECT_EQ(player.running, 1);
    alias() = "Mira";
    player.handleIdCardInput(cardConfirm);
    click(cardQuit);
    EXPECT_EQ(player.running, 0);
}

namespace {

// Pixels of one face button (a disc inside its ring) close to a colour, in the last frame drawn.
struct FaceButtonPixels {
    // Pixels whose red, green and blue each lie within 20 of the wanted colour, which leaves room
    // for blending at the edges of strokes.
    std::size_t matching = 0;
    std::vector<bool> lit; // any drawn stroke, for telling the faces apart
};

// Reads the frame already drawn, so the caller has to render after any change it wants to see. A
// face without a region gives an empty result with 0 matches, which fails the callers' minimum
// counts.
FaceButtonPixels faceButtonPixels(Player& player, int face, std::uint32_t colour)
{
    const std::vector<std::uint8_t> pixels = player.graphics.readBackBuffer();
    const HitRegion* region = nullptr;
    for (const HitRegion& r : player.overlay.idCardRegions)
        if (r.id == cardFaceBase + face)
            region = &r;
    FaceButtonPixels out;
    if (region == nullptr)
        return out;
    const float scale = player.graphics.uiScale();
    const float cx = (region->x + region->width / 2) * scale;
    const float cy = (region->y + region->height / 2) * scale;
    const float radius = 16.0f * scale;
    const int w = static_cast<int>(player.graphics.clientWidth);
    for (int y = static_cast<int>(cy - radius); y <= static_cast<int>(cy + radius); ++y)
        for (int x = static_cast<int>(cx - radius); x <= static_cast<int>(cx + radius); ++x) {
            // Measures from the middle of the pixel, so the disc is sampled evenly around its
            // centre.
            const float dx = static_cast<float>(x) + 0.5f - cx;
            const float dy = static_cast<float>(y) + 0.5f - cy;
            if (dx * dx + dy * dy > radius * radius)
                continue;
            // Rows follow each other without padding, four bytes to a pixel, in the order blue,
            // green, red.
            const std::uint8_t* p =
                &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4];
            const int b = p[0], g = p[1], r = p[2];
            auto near = [](int a, std::uint32_t c) { return std::abs(a - static_cast<int>(c & 0xFF)) <= 20; };
            out.matching += near(r, colour >> 16) && near(g, colour >> 8) && near(b, colour);
            // Adds one entry for each pixel in the disc, in scan order, so two buttons can be
            // compared as patterns whatever their colour.
            out.lit.push_back(r + g + b > 200);
        }
    return out;
}

} // namespace

TEST_F(PlayerIdCard, FaceButtonsShowTheirExpressions)
{
    const Appearance look = decodeAppearance(card().traveller.appearanceCode);
    // The loop below expects this face in the highlight colour and the other nineteen in the plain
    // one.
    ASSERT_EQ(look.face, 1);
    player.render();
    std::set<std::vector<bool>> shapes;
    for (int face = 0; face < 20; ++face) {
        const std::uint32_t colour = face == look.face ? highlightColours[look.highlight] : 0xC5D3EC;
        const FaceButtonPixels button = faceButtonPixels(player, face, colour);
        EXPECT_GT(button.matching, 3u) << face;
        shapes.insert(button.lit);
    }
    // The set drops equal patterns, so two faces drawn alike would leave fewer than 20.
    EXPECT_EQ(shapes.size(), 20u); // twenty different faces

    // The face under the mouse turns white; a click selects it in the highlight colour.
    const float scale = player.graphics.clientWidth / player.graphics.uiWidth;
    // The scale here is client pixels per UI unit, the inverse of the one in click(). Only a move
    // is sent, which updates the hover without touching the region list being walked.
    for (const HitRegion& r : player.overlay.idCardRegions)
        if (r.id == cardFaceBase + 0) {
            player.handleMessage(WM_MOUSEMOVE, 0,
                                 makeLParam(static_cast<int>((r.x + r.width / 2) * scale),
                                            static_cast<int>((r.y + r.height / 2) * scale)));
        }
    ASSERT_EQ(card().cardHoverId, cardFaceBase + 0);
    // The hover is only state until the next frame, so the white face needs a new render.
    player.render();
    const std::size_t white = faceButtonPixels(player, 0, 0xF1F6F5).matching;
    EXPECT_GT(white, 3u);
    EXPECT_LT(faceButtonPixels(player, 0, 0xC5D3EC).matching, white / 2); // only blended edges
    click(cardFaceBase + 0);
    player.render();
    // The mouse is still over face 0, so this also shows that the selected colour wins over the
    // hover white. Face 1, selected before, goes back to the plain colour.
    EXPECT_GT(faceButtonPixels(player, 0, highlightColours[look.highlight]).matching, 3u);
    EXPECT_GT(faceButtonPixels(player, 1, 0xC5D3EC).matching, 3u);
    if (const char* dir = std::getenv("TALQ_PANEL_CAPTURES"))
        player.graphics.captureFrame(std::string(dir) + "/player-id-card.png");
}

TEST_F(PlayerIdCard, FirstAndLastOfEveryEditorRange)
{
    // Without it control 58, the end of the highlight range, would be refused.
    player.gameState.wallet.extraHighlight = true;
    enum Field { model, base, highlight, face, hairStyle, hairColour };
    auto valueOf = [&](Field field) {
        const Appearance look = decodeAppearance(card().traveller.appearanceCode);
        switch (field) {
        case model: return look.model;
        case base: return look.base;
        case highlight: return look.highlight;
        case face: return look.face;
        case hairStyle: return card().traveller.hairStyle;
        case hairColour: return card().traveller.hairColour;
        }
        // Reached by none of the fields, and -1 equals none of the expected values, so a field
        // added without a case would fail the test.
        return -1;
    };
    struct Case {
        Field field;
        int first, last; // control ids
        int firstValue, lastValue;
    } cases[] = {
        {model, 21, 22, 1, 2}, {base, 40, 47, 0, 7},      {highlight, 50, 58, 0, 8},
        {face, 60, 79, 0, 19}, {hairStyle, 80, 85, 0, 5}, {hairColour, 90, 97, 0, 7},
    };
    for (const Case& c : cases) {
        // first, last, first again: each click after the first changes the value
        for (const auto& [control, value] :
             {std::pair{c.first, c.firstValue}, std::pair{c.last, c.lastValue}, std::pair{c.first, c.firstValue}}) {
            click(control);
            EXPECT_EQ(valueOf(c.field), value) << control;
        }
    }
}
