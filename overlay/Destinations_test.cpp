/*
 * Renders the destinations panel and the portal label into test frames of 1440 x 810 and checks
 * the outcome two ways: by the hit regions left behind and by the pixels drawn. GameState values
 * such as panelClock and the portal's age stand in for running time, so each frame is
 * reproducible. Whole frames are compared as byte snapshots when the question is whether something
 * changed, and single pixels when it is which colour. Some tests also save a capture.
 */
#include "overlay/OverlayTestSupport.h"

#include "gameplay/GameState.h"
#include "overlay/Controls.h"

#include <gtest/gtest.h>

#include <string>

using namespace talq;

namespace {

// Draws the cards at panel time t with the palm point given, one pixel per overlay unit.
void drawCards(Overlay& overlay, const GameState& game, Vec3 palm = {900, 760, 0})
{
    startTestFrame(overlay);
    // drawDestinationCards appends its regions, so a second draw with the same overlay would
    // otherwise find the first draw's regions too.
    overlay.hitRegions.clear();
    overlay.target.palmPoints[0] = palm;
    overlay.drawDestinationCards(game);
}

// The portal label's frame for a camera at (0, 1.6, 0) looking along +z.
GameState portalGame(Vec3 portalPosition, float age, float openTime)
{
    GameState game;
    // Fixes the view, so the label's place depends on the portal position alone.
    game.cameraOverride = true;
    game.overrideCamera = Camera{{0.0f, 1.6f, 0.0f}, 0.0f, 0.0f, 1.2f, {}, {}};
    game.portal.open = true;
    game.portal.leadsHome = true;
    game.portal.position = portalPosition;
    game.portal.age = age;
    game.portalOpenTime = openTime;
    return game;
}

// Uses a fresh overlay for each frame, so two snapshots differ only through the game state passed
// in.
std::vector<std::uint8_t> labelFrame(const GameState& game)
{
    Overlay overlay;
    startTestFrame(overlay);
    overlay.drawPortalLabel(game);
    return snapshot(overlay);
}

} // namespace

TEST(Destinations, ControlsBecomeClickableAsTheyFadeIn)
{
    const auto card = [](int i) { return worldCardBase + i; };
    struct Case {
        float t;
        std::vector<int> ids;
    } cases[] = {
        {0.0f, {}},
        {0.27f, {}},
        {0.28f, {card(0)}},
        {0.34f, {card(0), card(1), card(2), idCardButton}},
        {0.5f, {card(0), card(1), card(2), card(3), card(4), card(5), card(6), idCardButton}},
    };
    for (const Case& c : cases) {
        GameState game;
        game.panelClock = c.t;
        Overlay overlay;
        drawCards(overlay, game);
        // Compares order as well as content: cards are appended from left to right and the button
        // last.
        EXPECT_EQ(regionIds(overlay), c.ids) << c.t;
    }
}

TEST(Destinations, NothingIsVisibleBeforeTheFirstCardStarts)
{
    GameState game;
    // Just before 0.115, when card 0 begins to move; the button starts later still.
    game.panelClock = 0.11f;
    Overlay overlay;
    drawCards(overlay, game);
    EXPECT_EQ(coveredPixels(overlay), 0);
}

TEST(Destinations, CardsAndButtonRestInARow)
{
    GameState game;
    game.panelClock = 1.0f;
    Overlay overlay;
    drawCards(overlay, game);
    // 1440 x 810: card width 0.9 W / 7, height 0.706 of it, centred on 0.444 H.
    const HitRegion* middle = findRegion(overlay, worldCardControl(World::OrbitPier));
    ASSERT_NE(middle, nullptr);
    // The card is centred, so x is 720 - 185.14 / 2.
    EXPECT_NEAR(middle->x, 627.43f, 0.01f);
    EXPECT_NEAR(middle->y, 294.28f, 0.01f);
    EXPECT_NEAR(middle->width, 185.14f, 0.01f);
    EXPECT_NEAR(middle->height, 130.71f, 0.01f);
    const HitRegion* first = findRegion(overlay, worldCardControl(World::Schematic));
    ASSERT_NE(first, nullptr);
    // Three steps left of the middle: 720 - 3 x 1.055 x 185.14 - 92.57.
    EXPECT_NEAR(first->x, 41.45f, 0.01f);
    const HitRegion* button = findRegion(overlay, idCardButton);
    ASSERT_NE(button, nullptr);
    EXPECT_FLOAT_EQ(button->x, 633.0f);
    // The centre is 359.64 + 65.36 + 72 = 497, and the top lies 25 above it.
    EXPECT_NEAR(button->y, 472.0f, 0.01f);
    EXPECT_FLOAT_EQ(button->width, 174.0f);
    EXPECT_FLOAT_EQ(button->height, 50.0f);
    savePanelCapture(overlay, "destinations-rest");

    overlay.hoverId = worldCardControl(World::OrbitPier);
    drawCards(overlay, game);
    // Hovering scales the card by 1.038, to about 192.18, and its hit region grows with it.
    EXPECT_NEAR(findRegion(overlay, worldCardControl(World::OrbitPier))->width, 185.14f * 1.038f, 0.01f);
}

TEST(Destinations, CardsFlyInWithoutBeamsWhenThePalmIsOffScreen)
{
    GameState game;
    game.panelClock = 1.0f;
    auto frame = [&](Vec3 palm) {
        Overlay overlay;
        drawCards(overlay, game, palm);
        // Seven cards and the button; an off-screen palm must not cost any of them their region.
        EXPECT_EQ(overlay.hitRegions.size(), 8u);
        return snapshot(overlay);
    };
    // At rest the cards no longer depend on the palm point; only the beams do.
    EXPECT_EQ(frame({720, 900, 0}), frame({300, 1000, 0}));
    // Both palm points lie above the bottom edge at 810, so beams are drawn and start from
    // different places.
    EXPECT_NE(frame({720, 700, 0}), frame({300, 750, 0}));

    game.panelClock = 0.3f;
    Overlay overlay;
    drawCards(overlay, game, {1100, 760, 0});
    savePanelCapture(overlay, "destinations-flying");
}

TEST(Destinations, PreviewPictureFillsTheCardAndTheCurrentWorldIsCyan)
{
    GameState game;
    game.panelClock = 1.0f;
    game.world = World::OrbitPier; // card 3
    // Exactly the accepted preview size, 313600 bytes. Alpha stays 0 to show that the fourth byte
    // is ignored.
    std::vector<std::uint8_t> red(400 * 196 * 4, 0);
    for (std::size_t i = 0; i < red.size(); i += 4)
        red[i + 2] = 255; // B G R A
    Overlay overlay;
    overlay.cardPreviews[3] = red;
    overlay.cardPreviews[4] = std::span<const std::uint8_t>(red).first(1000); // a wrong size is no picture
    drawCards(overlay, game);
    const HitRegion* card = findRegion(overlay, worldCardControl(World::OrbitPier));
    ASSERT_NE(card, nullptr);
    // Samples 30% down the card, above the shade that begins at 40.5%, so the picture's red must
    // arrive unchanged.
    const int py = static_cast<int>(card->y + 0.3f * card->height);
    const Pixel picture = pixelAt(overlay, static_cast<int>(card->x + card->width / 2), py);
    EXPECT_EQ(picture, (Pixel{0, 0, 255, 255}));
    const HitRegion* other = findRegion(overlay, worldCardControl(World::CrownFoundry));
    const Pixel plain = pixelAt(overlay, static_cast<int>(other->x + other->width / 2), py);
    EXPECT_LT(plain.r, 10); // only the dark shadow
    // Frames: cyan on the current World, gold elsewhere.
    const Pixel currentEdge = pixelAt(overlay, static_cast<int>(card->x), py);
    const Pixel otherEdge = pixelAt(overlay, static_cast<int>(other->x), py);
    EXPECT_GT(currentEdge.b, currentEdge.r + 60);
    EXPECT_GT(otherEdge.r, otherEdge.b + 60);
}

// Draws the label alone as a reference and expects the panel to be lit in the same places, in the
// colour for its hover state.
TEST(Destinations, IdCardButtonCarriesItsLabel)
{
    struct Case {
        bool hovered;
        std::uint32_t colour;
    } cases[] = {{false, 0xFFE6AD}, {true, 0x65E5F4}};
    for (const Case& c : cases) {
        GameState game;
        game.panelClock = 1.0f;
        Overlay overlay;
        overlay.hoverId = c.hovered ? idCardButton : -1;
        drawCards(overlay, game);
        const HitRegion* button = findRegion(overlay, idCardButton);
        ASSERT_NE(button, nullptr);
        // Must match the text box in drawDestinationCards: button->y + 25 is the button's centre
        // line, and the text starts 39 left of 720.
        const OverlayRect box{720.0f - 39.0f, button->y + 25.0f - 13.0f, 103.0f, 26.0f};
        Overlay reference;
        startTestFrame(reference);
        reference.drawSpacedText("ID card", box, 12, c.colour, 1, 0.23f, 1.0f);
        int text = 0;
        int mismatched = 0;
        for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y) {
            for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width); ++x) {
                // The reference frame holds nothing but text, so its alpha marks the glyph pixels.
                const bool drawn = pixelAt(reference, x, y).a > 128;
                const Pixel p = pixelAt(overlay, x, y);
                // Cyan text is strong in blue and weak in red; gold text is strong in red with
                // less blue. Either can thus be told from the dark button.
                const bool lit = c.hovered ? p.b > 128 && p.r < 160 : p.r > 128 && p.b < p.r;
                text += drawn;
                mismatched += drawn != lit;
            }
        }
        // Guards against a pass with no text at all. The next check allows a tenth of the text
        // pixels to differ, since blended glyph edges can fall on either side of the thresholds.
        EXPECT_GT(text, 100) << c.hovered;
        EXPECT_LT(mismatched, text / 10) << c.hovered;
    }
}

TEST(PortalLabel, AimingDotFollowsTheGlove)
{
    GameState game;
    Overlay overlay;
    startTestFrame(overlay);
    overlay.drawPortalLabel(game);
    // The screen centre of a 1440 x 810 frame.
    const Pixel plain = pixelAt(overlay, 720, 405);
    game.glove.gloveHolding = true;
    startTestFrame(overlay);
    overlay.drawPortalLabel(game);
    const Pixel gripping = pixelAt(overlay, 720, 405);
    // 0xF1F6F5 and 0x65E5F4 at 0.96 over the dark ring.
    EXPECT_GT(plain.r, 220);
    // Red falls from about 0.96 x 241 = 231 to 0.96 x 101 = 97, while blue stays near 234.
    EXPECT_LT(gripping.r, 110);
    EXPECT_GT(gripping.b, 220);
}

TEST(PortalLabel, ShownOnlyForAnOpenPortalInFrontAndBelowTheHud)
{
    GameState none;
    none.cameraOverride = true;
    none.overrideCamera = Camera{{0.0f, 1.6f, 0.0f}, 0.0f, 0.0f, 1.2f, {}, {}};
    // The same camera without a portal gives the dot alone, so any difference from this frame is
    // the label.
    const std::vector<std::uint8_t> dotOnly = labelFrame(none);
    // At depth 10 the frame's top projects to about y = 266. Raising the portal by 3 moves it to
    // about 89, above the limit of 138. The two opening times lie just either side of the point
    // where the fade is complete.
    struct Case {
        const char* what;
        GameState game;
        bool shown;
    } cases[] = {
        {"open in front", portalGame({0, 0, 10}, 5, 1.0f), true},
        {"still opening", portalGame({0, 0, 10}, 5, 0.5f), false},
        {"nearly open", portalGame({0, 0, 10}, 5, 0.81f), false},
        {"just open", portalGame({0, 0, 10}, 5, 0.82f), true},
        {"behind", portalGame({0, 0, -10}, 5, 1.0f), false},
        {"within 1.2 m", portalGame({0, 0, 1}, 5, 1.0f), false},
        {"under the HUD", portalGame({0, 3, 10}, 5, 1.0f), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(labelFrame(c.game) != dotOnly, c.shown) << c.what;

    // While the hand reaches for a target nothing is drawn, not even the dot.
    GameState reaching = portalGame({0, 0, 10}, 5, 1.0f);
    // A target and a full reach together give the reach weight that suppresses all drawing.
    reaching.target.index = 0;
    reaching.reach = 1.0f;
    Overlay overlay;
    startTestFrame(overlay);
    overlay.drawPortalLabel(reaching);
    EXPECT_EQ(coveredPixels(overlay), 0);
}

TEST(PortalLabel, CountdownShowsWholeSeconds)
{
    // 0.4 s and 0.9 s left both read "1S"; 1.1 s reads "2S".
    EXPECT_EQ(labelFrame(portalGame({0, 0, 10}, 29.6f, 1.0f)), labelFrame(portalGame({0, 0, 10}, 29.1f, 1.0f)));
    EXPECT_NE(labelFrame(portalGame({0, 0, 10}, 29.6f, 1.0f)), labelFrame(portalGame({0, 0, 10}, 28.9f, 1.0f)));

    Overlay overlay;
    startTestFrame(overlay);
    // 17.8 seconds remain, so the capture reads "18S".
    overlay.drawPortalLabel(portalGame({0, 0, 10}, 12.2f, 1.0f));
    savePanelCapture(overlay, "portal-label");
}
