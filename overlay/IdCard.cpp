// The ID card screen: the Traveller editor while creating, the saved card afterwards, the confirm
// button and the arrival scan.

#include "overlay/IdCard.h"

#include "gameplay/GameState.h"
#include "gameplay/Items.h"
#include "geometry/Maths.h"
#include "geometry/Random.h"
#include "overlay/Icons.h"
#include "overlay/Overlay.h"
#include "overlay/Palette.h"
#include "traveller/VisorExpressions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <span>

namespace talq {
namespace {

constexpr std::uint32_t cream = 0xFFEFD0;
constexpr std::uint32_t selectedFill = 0x264574;
constexpr float cardWidth = 1020.0f;
constexpr float cardHeight = 692.0f;

// Upgrade indices passed to isUpgradeInstalled. On the saved card they lift Health to 125, Energy
// to 140 and Shield to 125, each from 100.
constexpr int moduleShellArmour = 1;
constexpr int moduleEnergyPack = 5;
constexpr int moduleShieldCoil = 6;

// Outlines a polygon through the x and y of its points. The first point is read unconditionally,
// so the span must not be empty.
void strokeClosed(Overlay& overlay, std::span<const Vec3> points, std::uint32_t colour, float width, float opacity)
{
    cairo_t* cr = overlay.target.cairo.get();
    // Drops any path left on the shared cairo context, which would otherwise be stroked along with
    // this one.
    cairo_new_path(cr);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i)
        cairo_line_to(cr, points[i].x, points[i].y);
    // Closing the path, rather than drawing a line back to the start, gives the first corner a
    // proper join instead of two loose ends.
    cairo_close_path(cr);
    applyBrush(cr, overlay.solidBrush(colour, opacity));
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

// Placement shared by the drawing helpers: UI size, centre x, the card's top and left, and the
// left edge of the text column. On a 1440 x 810 UI these are cx = 720, T = 59, L = 210 and x0 =
// 249.
struct CardLayout {
    float W, H, cx, T, L, x0;
};

// The row is the middle of the label's 28-unit box, measured down from the card's top, so controls
// given the same row line up with it.
void sectionLabel(Overlay& overlay, const CardLayout& c, const char* label, float row)
{
    overlay.drawSpacedText(label, {c.x0, c.T + row - 14.0f, 118.0f, 28.0f}, 11.1f, palette::brass, 0, 0.27f, 1.0f);
}

// A row of colour swatches with ids first.. and the current index ringed.
void swatchRow(Overlay& overlay, const CardLayout& c, const TravellerAvatar& avatar, float row, int first,
               std::span<const std::uint32_t> colours, int current)
{
    // The row must hold at least two colours, because the spacing divides by n - 1. The ends stay
    // fixed at x0 + 147 and x0 + 417: eight swatches are about 38.6 apart, nine are 33.75 apart.
    const std::size_t n = colours.size();
    const float y = c.T + row;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = c.x0 + 147.0f + 270.0f * static_cast<float>(i) / static_cast<float>(n - 1);
        // Ids follow the colour order, so a row must not grow past the ids reserved for it.
        const int id = first + static_cast<int>(i);
        // The clickable box is recorded in the same pass that draws the swatch, so what is clicked
        // matches what is seen.
        overlay.idCardRegions.push_back({x - 18.0f, y - 19.0f, 36.0f, 38.0f, id});
        fillCircle(overlay, x, y, 10.7f, colours[i], 1.0f);
        // The ring of the current colour wins over the hover ring, so a swatch never gets both.
        if (static_cast<int>(i) == current)
            strokeCircle(overlay, x, y, 14.8f, palette::brass, 1.0f, 1.75f);
        else if (avatar.cardHoverId == id)
            strokeCircle(overlay, x, y, 14.8f, cream, 0.64f, 1.0f);
    }
}

// Draws the editing controls in the left column and appends their hit regions as it goes. It
// changes nothing in the avatar or the game; edits happen elsewhere, from the region ids.
void drawEditor(Overlay& overlay, const CardLayout& c, const TravellerAvatar& avatar, const GameState& game)
{
    const Traveller& t = avatar.traveller;
    // Model, base, highlight and face are unpacked from the appearance code, while hair style and
    // hair colour are separate fields of the Traveller.
    const Appearance look = decodeAppearance(t.appearanceCode);
    const float x0 = c.x0;
    const float T = c.T;
    const int hover = avatar.cardHoverId;

    /* Alias field and the random alias button */
    sectionLabel(overlay, c, "Alias", 125.0f);
    overlay.idCardRegions.push_back({x0 + 125.0f, T + 101.0f, 216.0f, 45.0f, cardAliasField});
    const bool editing = avatar.aliasEditing != 0;
    overlay.drawLine(x0 + 125.0f, T + 145.0f, x0 + 341.0f, T + 145.0f, editing ? cream : palette::brass, 1.0f,
                     hover == cardAliasField || editing ? 0.88f : 0.43f);
    overlay.idCardRegions.push_back({x0 + 352.0f, T + 104.0f, 80.0f, 38.0f, cardRandomAlias});
    overlay.drawSpacedText("Random", {x0 + 352.0f, T + 104.0f, 80.0f, 38.0f}, 9.8f,
                           hover == cardRandomAlias ? palette::text : palette::brass, 1, 0.24f, 1.0f);
    const float length = static_cast<float>(t.alias.size());
    // Width allowed per character: 16.2 until the text would pass 211 units, then shrinking. Up to
    // 13 characters keep 16.2; 20 characters get 10.55. The max keeps an empty alias from dividing
    // by zero. The font size, selection box and caret all derive from g, so they must change
    // together.
    const float g = std::min(211.0f / std::max(length, 1.0f), 16.2f);
    if (editing && avatar.aliasSelectAll && !t.alias.empty())
        fillRect(overlay, {x0 + 125.0f, T + 106.0f, length * g + 3.0f, 31.0f}, selectedFill, 1.0f);
    overlay.drawSpacedText(t.alias, {x0 + 127.0f, T + 102.0f, 212.0f, 41.0f}, 0.94f * g, palette::text, 0, 0.24f, 1.0f);
    // The caret shows for the first 0.55 of each second, for example at time 3.4 but not at 3.7,
    // and gives way to the selection box while the whole alias is selected.
    if (editing && !avatar.aliasSelectAll && avatar.time - std::floor(avatar.time) < 0.55f) {
        // Five characters put the caret at 5 * 16.2 + 3 = 84 units into the field; an empty alias
        // puts it at the field's left edge.
        const float caret = x0 + 125.0f + (t.alias.empty() ? 0.0f : length * g + 3.0f);
        overlay.drawLine(caret, T + 112.0f, caret, T + 132.0f, cream, 1.25f, 1.0f);
    }

    /* Model buttons */
    sectionLabel(overlay, c, "Model", 183.0f);
    // Listed left to right, so model 2 comes before model 1. Model 0 has no button, and an
    // appearance that uses it leaves both unmarked.
    const struct {
        int model;
        float x;
    } models[2] = {{2, x0 + 125.0f}, {1, x0 + 283.0f}};
    for (const auto& m : models) {
        const int id = cardModelBase + m.model;
        const OverlayRect box{m.x, T + 164.0f, 149.0f, 38.0f};
        overlay.idCardRegions.push_back({box.x, box.y, box.width, box.height, id});
        const bool current = look.model == m.model;
        const bool hovered = hover == id;
        fillRoundedRect(overlay, box, 3.0f, 3.0f, current ? 0x203B5C : hovered ? 0x1B3351 : 0x0B182E, 0.94f);
        if (current)
            strokeRoundedRect(overlay, box, 3.0f, 3.0f, palette::brass, 0.92f, 1.25f);
        else if (hovered)
            strokeRoundedRect(overlay, box, 3.0f, 3.0f, cream, 0.47f, 1.25f);
        // A copy is needed because the name is changed in place; only a to z are raised and other
        // bytes stay as they are.
        std::string name(modelNames[static_cast<std::size_t>(m.model)]);
        for (char& ch : name)
            if (ch >= 'a' && ch <= 'z')
                ch = static_cast<char>(ch - 'a' + 'A');
        overlay.drawSpacedText(name, box, 10.7f,
                               current   ? palette::brass
                               : hovered ? palette::text
                                         : cream,
                               1, 0.3f, 1.0f);
    }

    /* Colour rows */
    sectionLabel(overlay, c, "Base", 239.0f);
    swatchRow(overlay, c, avatar, 239.0f, cardBaseColourBase, baseColours, look.base);
    sectionLabel(overlay, c, "Highlight", 290.0f);
    // The span allows a shorter row from the same table: the ninth colour, and with it id 58,
    // appears only when the wallet has the extra highlight.
    std::span<const std::uint32_t> highlights(highlightColours);
    swatchRow(overlay, c, avatar, 290.0f, cardHighlightBase, highlights.first(game.wallet.extraHighlight ? 9 : 8),
              look.highlight);
    // This row sits below the hair styles but is drawn before them, so its ids 90..97 precede
    // 80..85 in idCardRegions. The region test checks that order.
    sectionLabel(overlay, c, "Hair colour", 413.0f);
    swatchRow(overlay, c, avatar, 413.0f, cardHairColourBase, hairColours, t.hairColour);
    // One line on either side of the hair section: between rows 290 and 356, and between 413 and
    // 480.
    for (float row : {327.0f, 449.0f})
        overlay.drawLine(x0, T + row, x0 + 432.0f, T + row, palette::brass, 1.0f, 0.25f);

    /* Hair styles */
    sectionLabel(overlay, c, "Hair", 356.0f);
    overlay.drawSpacedText(std::string(hairStyleName(look.model, t.hairStyle)), {x0, T + 363.0f, 121.0f, 20.0f}, 9.2f,
                           cream, 0, 0.21f, 1.0f);
    // The bitmap belongs to the Overlay's artwork slot and is borrowed here, so it must not be
    // destroyed after drawing.
    cairo_surface_t* sprites = loadArtwork(overlay, artworkHair, 105);
    for (int i = 0; i < 6; ++i) {
        const float x = x0 + 147.0f + 54.0f * static_cast<float>(i);
        const float y = T + 362.0f;
        const int id = cardHairStyleBase + i;
        overlay.idCardRegions.push_back({x - 23.0f, y - 22.0f, 46.0f, 44.0f, id});
        const bool current = t.hairStyle == i;
        const bool lit = current || hover == id;
        if (lit) {
            fillCircle(overlay, x, y, 21.0f, current ? selectedFill : 0x101F39, 1.0f);
            strokeCircle(overlay, x, y, 21.0f, current ? palette::brass : cream, 1.0f, current ? 1.5f : 1.0f);
        }
        // The sheet has one column per style and one row per body: model 1 uses the lower row, any
        // other model the upper. Style 3 of model 1 is the cell at (288, 96).
        const OverlayRect cell{96.0f * static_cast<float>(i), look.model == 1 ? 96.0f : 0.0f, 96.0f, 96.0f};
        drawBitmap(overlay, sprites, {x - 19.0f, y - 19.0f, 38.0f, 38.0f}, lit ? 1.0f : 0.86f, &cell);
    }

    /* Faces */
    sectionLabel(overlay, c, "Face", 480.0f);
    // Two rows of ten, each column 432 / 10 = 43.2 wide with the face in its middle. Face 19 lands
    // at x0 + 410.4, T + 567.
    for (int k = 0; k < 20; ++k) {
        const float x = x0 + (static_cast<float>(k % 10) + 0.5f) * 43.2f;
        const float y = T + 519.0f + 48.0f * static_cast<float>(k / 10);
        const int id = cardFaceBase + k;
        overlay.idCardRegions.push_back({x - 21.6f, y - 21.0f, 43.2f, 42.0f, id});
        const bool current = look.face == k;
        if (current || hover == id) {
            fillCircle(overlay, x, y, 18.3f, current ? selectedFill : 0x101F39, 1.0f);
            strokeCircle(overlay, x, y, 18.3f, current ? palette::brass : cream, 1.0f, current ? 1.5f : 1.0f);
        }
        drawExpressionPreview(k, {&overlay, x, y, look, current, hover == id});
    }
}

// Draws the read-only left column once the profile is set. Its one control is Quit, so none of the
// editor's ids exist in this state.
void drawSavedCard(Overlay& overlay, const CardLayout& c, const TravellerAvatar& avatar, const GameState& game)
{
    const float x0 = c.x0;
    const float T = c.T;
    sectionLabel(overlay, c, "Traveller", 125.0f);
    overlay.drawSpacedText(avatar.traveller.alias, {x0, T + 143.0f, 432.0f, 43.0f}, 21.0f, cream, 0, 0.25f, 1.0f);
    overlay.drawLine(x0, T + 214.0f, x0 + 432.0f, T + 214.0f, palette::brass, 1.0f, 0.33f);

    const Wallet& wallet = game.wallet;
    // Two ints of at most 11 characters, the separator and the terminator need 26 bytes, so 32 is
    // enough.
    char palm[32];
    std::snprintf(palm, sizeof palm, "%d / %d", usedSlots(wallet), wallet.palmCapacity);
    char fitted[32];
    // The mask keeps the seven module bits, so stray higher bits cannot push the count above 7.
    // Modules 0, 2 and 5 give 0x25 and the text "3 / 7".
    std::snprintf(fitted, sizeof fitted, "%d / 7", std::popcount(wallet.fittedModules & 0x7Fu));
    const std::string rows[6][2] = {
        {"Home", "The Schematic"},
        {"Palm", palm},
        {"Equipped", fitted},
        {"Health", isUpgradeInstalled(wallet, moduleShellArmour) ? "125" : "100"},
        {"Shield", isUpgradeInstalled(wallet, moduleShieldCoil) ? "125" : "100"},
        {"Energy", isUpgradeInstalled(wallet, moduleEnergyPack) ? "140" : "100"},
    };
    for (int i = 0; i < 6; ++i) {
        // Rows run from 267 to 577, and the last value box ends at 595, above the rule at 620.
        const float row = 267.0f + 62.0f * static_cast<float>(i);
        sectionLabel(overlay, c, rows[i][0].c_str(), row);
        overlay.drawSpacedText(rows[i][1], {x0 + 153.0f, T + row - 18.0f, 279.0f, 36.0f}, 13.0f, cream, 0, 0.21f, 1.0f);
    }

    const OverlayRect quit{c.L + 12.0f, T + 628.0f, 122.0f, 56.0f};
    overlay.idCardRegions.push_back({quit.x, quit.y, quit.width, quit.height, cardQuit});
    overlay.drawSpacedText("Quit", quit, 11.8f, avatar.cardHoverId == cardQuit ? palette::text : cream, 1, 0.32f, 1.0f);
}

} // namespace

// Zeroing the clock makes a repeated kind play from its start. The flash is left untouched, so a
// caller that wants one sets it separately.
void setAvatarReaction(CardReaction& reaction, std::int32_t kind)
{
    reaction.kind = kind;
    reaction.clock = 0.0f;
    reaction.duration = kind == 0 ? 0.82f : kind == 3 ? 0.24f : 0.34f;
}

// Replaces any notice still showing. drawIdCard draws the text while noticeTime is above zero, so
// zero seconds hides it at once.
void setNotice(TravellerAvatar& avatar, std::string text, float seconds)
{
    avatar.notice = std::move(text);
    avatar.noticeTime = seconds;
}

// Advances the caller's state by two steps per attempt and repeats until the name differs from the
// current one. An empty current name accepts the first attempt.
std::string randomAlias(std::uint32_t& state, std::string_view current)
{
    std::string name;
    do {
        const std::uint32_t s1 = lcgNext(state);
        // The top four bits give 0..15, matching the 16 entries of each table, so a table of
        // another size needs another shift. Steps whose top digit is 7 give "El" and "lin", so
        // "Ellin".
        const std::string_view suffix = aliasSuffixes[s1 >> 28];
        const std::uint32_t s2 = lcgNext(s1);
        state = s2;
        const std::string_view prefix = aliasPrefixes[s2 >> 28];
        name.assign(prefix).append(suffix);
    } while (name == current);
    return name;
}

std::string cardIdLine(std::string_view cardText)
{
    if (cardText.substr(0, 5) == "TALQ ")
        cardText.remove_prefix(5);
    std::string line = "ID ";
    for (char ch : cardText) {
        // Skips a blank that follows a blank. The size test exempts the position right after "ID
        // ", whose own blank would otherwise swallow a blank at the start of the text.
        if (ch == ' ' && !line.empty() && line.back() == ' ' && line.size() > 3)
            continue;
        line.push_back(ch);
    }
    return line;
}

// Draws the whole card from the avatar's current state and rebuilds its hit regions on the way.
// The frame and header come first, then the editor or the saved card depending on profileSet, then
// the notice and the confirm button. The arrival scan is last because it paints over the card and
// withdraws the regions.
void Overlay::drawIdCard(const TravellerAvatar& avatar, const std::string& cardText, const GameState& game)
{
    Overlay& overlay = *this;
    // Starting empty keeps controls of the previous state, such as the editor's swatches after
    // saving, from staying clickable.
    idCardRegions.clear();
    CardLayout c;
    c.W = target.uiWidth;
    c.H = target.uiHeight;
    c.cx = c.W / 2.0f;
    c.T = (c.H - cardHeight) / 2.0f;
    // Half of cardWidth; the two must change together to keep the card centred.
    c.L = c.cx - 510.0f;
    c.x0 = c.L + 39.0f;
    const float cx = c.cx;
    const float T = c.T;
    const float L = c.L;

    /* Frame and rules */
    const float R = L + cardWidth;
    const float B = T + cardHeight;
    // Eight corners in clockwise order, each corner of the card cut by 18 units.
    const Vec3 frame[8] = {{L + 18.0f, T, 0.0f}, {R - 18.0f, T, 0.0f}, {R, T + 18.0f, 0.0f}, {R, B - 18.0f, 0.0f},
                           {R - 18.0f, B, 0.0f}, {L + 18.0f, B, 0.0f}, {L, B - 18.0f, 0.0f}, {L, T + 18.0f, 0.0f}};
    strokeClosed(overlay, frame, palette::brass, 1.16f, 0.83f);
    drawLine(L, T + 82.0f, R, T + 82.0f, palette::brass, 1.0f, 0.51f);
    drawLine(cx, T + 82.0f, cx, T + 620.0f, palette::brass, 1.0f, 0.34f);
    drawLine(L, T + 620.0f, R, T + 620.0f, palette::brass, 1.0f, 0.5f);

    /* Header */
    drawBitmap(overlay, loadArtwork(overlay, artworkEmblem, 104), {L + 38.0f, T + 23.0f, 36.0f, 36.0f}, 1.0f);
    drawSpacedText("TALQ", {L + 92.0f, T + 21.0f, 145.0f, 40.0f}, 19.0f, palette::brass, 0, 0.74f, 1.0f);
    drawSpacedText(cardIdLine(cardText), {cx - 121.0f, T + 17.0f, 242.0f, 26.0f}, 12.9f, cream, 1, 0.24f, 1.0f);

    /* Barcode from the card ID */
    std::uint32_t h = 5381;
    for (unsigned char byte : cardText)
        h = h * 33u + byte;
    for (float x = cx - 102.0f; x < cx + 102.0f;) {
        // Bars are 1 to 3 units wide for a unit value below 1: 0.5 gives floor(1.5) + 1 = 2. The
        // min below clips the last bar at the right edge.
        const float w = std::floor(lcgUnit(lcgNext(h)) * 3.0f) + 1.0f;
        fillRect(overlay, {x, T + 48.0f, std::min(w, cx + 102.0f - x), 12.0f}, palette::brass, 0.74f);
        // Two generator steps folded into one, as 1664525 squared is 389569705 modulo 2^32. The
        // bar width uses the first step and the gap the second, so the loop moves on two steps per
        // bar.
        h = h * 389569705u + 1196435762u;
        x += std::floor(lcgUnit(h) * 3.0f) + w + 1.0f;
    }

    /* VOX */
    const float e = cx + 306.184f;
    // A 40-unit square centred on the emblem at (e - 26, T + 41); moving one means moving the
    // other.
    idCardRegions.push_back({e - 46.0f, T + 21.0f, 40.0f, 40.0f, cardVoxEmblem});
    drawVoxEmblem(e - 26.0f, T + 41.0f, 14.8f, avatar.cardEmblemTimer);
    drawVoxCounter(game.wallet.vox, e, T + 41.0f, 14.1f, 0.0f);

    /* Left column */
    if (avatar.profileSet)
        drawSavedCard(overlay, c, avatar, game);
    else
        drawEditor(overlay, c, avatar, game);

    if (avatar.noticeTime > 0.0f)
        drawText(avatar.notice, {avatar.profileSet ? cx - 214.0f : c.x0, T + 588.0f, 432.0f, 28.0f}, 14, 0xFFB084, 600,
                 1, 1.0f, false);

    /* Confirm */
    const bool scanning = avatar.arrivalTimer > 0.0f;
    // Both shapes end at L + 1008, 12 units inside the card. The saved card's button begins right
    // of the centre to leave room for Quit.
    const OverlayRect button = avatar.profileSet ? OverlayRect{cx + 10.0f, T + 630.0f, 488.0f, 52.0f}
                                                 : OverlayRect{L + 12.0f, T + 630.0f, 996.0f, 52.0f};
    idCardRegions.push_back({button.x, button.y, button.width, button.height, cardConfirm});
    fillRoundedRect(overlay, button, 3.0f, 3.0f,
                    scanning                            ? selectedFill
                    : avatar.cardHoverId == cardConfirm ? 0xFFDB91
                                                        : 0xECC17A,
                    1.0f);
    const char* label = scanning ? "Scanning" : avatar.profileSet ? "Enter The Schematic" : "Save appearance";
    drawSpacedText(label, button, 14.4f, scanning ? palette::text : 0x080F1E, 1, 0.33f, 1.0f);

    /* Arrival scan: nothing reacts while it runs */
    if (scanning) {
        // Must follow every push above, the confirm button's included, or that control would still
        // react during the scan.
        idCardRegions.clear();
        // With 0.64 of 1.28 seconds on the timer, k is 0.5: the line stands at T + 357.5 and the
        // bar along the button is half its width.
        const float k = saturate(avatar.arrivalTimer / arrivalScanSeconds);
        // Zero at both ends of the scan, so the sweep fades in and out over the outer eighths
        // instead of popping.
        const float f = smoothstep01((1.0f - k) * 8.0f) * smoothstep01(8.0f * k);
        const float y = T + 122.0f + 471.0f * smoothstep01(k);
        // The glow fills the 79 units above the line, clear at its top and strongest where it
        // meets the line.
        fillGradientRect(overlay, {cx + 61.0f, y - 79.0f, 384.0f, 79.0f}, palette::cyan, 0.0f, 0.22f * f, false);
        drawLine(cx + 60.0f, y, cx + 446.0f, y, palette::cyan, 1.6f, f);
        fillRect(overlay, {button.x, button.y + button.height - 2.0f, k * button.width, 2.0f}, palette::cyan, 1.0f);
    }
}

} // namespace talq
