// "--proof": reference pictures instead of a check list: a preview of each World, portraits of
// both textured models in every hair style with their coat and hair masks, hair-only pictures
// from behind, and for each model a sheet of 80 poses with three image points per pose in
// captures/sockets.json.

#include "verification/Verification.h"

#include "constructs/Tables.h"
#include "gameplay/Portals.h"
#include "graphics/Images.h"
#include "shell/Player.h"
#include "shell/WorldView.h"
#include "verification/RunFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace talq {
namespace {

namespace fs = std::filesystem;

// Renders fixed, repeatable scenes to the back buffer and saves the pixels as pictures. runProof
// creates the folder and the player, then runs three stages, each of which first resizes the
// graphics to its own picture size. renderPreview is the common path for figures: draw, finish the
// UI, read the pixels back. The pose stage also reads the skeleton and hand points that the draw
// leaves in the avatar, so its image points must be computed after the render.
constexpr std::int32_t femaleCode = 5868;
constexpr std::int32_t maleCode = 4428;
// Half a turn plus 0.14 radians, about 188 degrees, so the figure is seen from behind and slightly
// to one side.
constexpr float backYaw = 3.2815928f;
constexpr std::uint32_t cellWidth = 384;
constexpr std::uint32_t cellHeight = 486;
// Eight columns by ten rows hold the 80 poses, making a sheet of 3072 by 4860 pixels.
constexpr std::uint32_t sheetWidth = cellWidth * 8;
constexpr std::uint32_t sheetHeight = cellHeight * 10;

std::int32_t modelCode(int m) { return m == 0 ? femaleCode : maleCode; }

std::string numbered(const char* stem, int m, int k)
{
    // Room for the short stems used here; model 1 with style 3 gives "avatar-1-3.png".
    char name[64];
    std::snprintf(name, sizeof name, "%s-%d-%d.png", stem, m, k);
    return name;
}

// A fresh avatar of model m, standing whole, everything else at rest.
TravellerAvatar portraitAvatar(int m, int hairStyle, float yaw, float walkPhase, float time)
{
    TravellerAvatar avatar;
    avatar.traveller.appearanceCode = modelCode(m);
    avatar.traveller.hairStyle = hairStyle;
    avatar.traveller.hairColour = 0;
    avatar.yaw = yaw;
    avatar.time = time;
    avatar.walkPhase = walkPhase;
    // Arrival finished, so the figure is drawn whole.
    avatar.arrivalProgress = 1.0f;
    avatar.arrivalDuration = 1.18f;
    // Nothing in hand; poseSheets overrides this for the poses that hold an item.
    avatar.heldItem = -1;
    return avatar;
}

// The avatar is taken by non-const reference because the caller may need the pose that drawing
// works out. A null state draws the figure without any game state.
std::vector<std::uint8_t> renderPreview(Player& player, TravellerAvatar& avatar, const GameState* state, bool hairOnly)
{
    player.graphics.drawTravellerPreview(avatar, true, state, hairOnly);
    player.graphics.endUi();
    return player.graphics.readBackBuffer();
}

void write(Player& player, const std::string& name, const std::vector<std::uint8_t>& pixels)
{
    // Takes the size from the graphics, so the pixels must have been read back since the last
    // resize. The pose sheet is larger than the client area and is therefore written separately.
    writeCapture(fs::path("captures") / name, pixels, player.graphics.clientWidth, player.graphics.clientHeight);
}

// White where the two renders differ: alpha min(A's alpha, 0 below a difference of 2, else 55 D - 55).
std::vector<std::uint8_t> differenceMask(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    // Both renders must have the same size, since b is read at the indices of a.
    std::vector<std::uint8_t> mask(a.size());
    for (std::size_t i = 0; i + 3 < a.size(); i += 4) {
        // The largest difference over the three colour channels, so a change in one channel alone
        // is enough to mark the pixel.
        int d = 0;
        for (std::size_t c = 0; c < 3; ++c)
            d = std::max(d, std::abs(static_cast<int>(a[i + c]) - static_cast<int>(b[i + c])));
        // A difference of 2 gives 55, 3 gives 110 and 5 gives 220; 6 gives 275, which the
        // picture's own alpha caps. Without the branch, equal pixels would give -55, which wraps
        // to 201 in a byte.
        const int alpha = std::min(static_cast<int>(a[i + 3]), d < 2 ? 0 : 55 * d - 55);
        mask[i] = mask[i + 1] = mask[i + 2] = 255;
        mask[i + 3] = static_cast<std::uint8_t>(alpha);
    }
    return mask;
}

/* World previews */
void worldPreviews(Player& player)
{
    player.graphics.resize(1440, 810);
    for (std::size_t w = 0; w < worldCount; ++w) {
        const World world = static_cast<World>(w);
        // Must come before entering and drawing: the picture needs the world ready at once.
        if (prepareWorld(player, world) != 1)
            throw std::runtime_error("Preview world unavailable");
        GameState& game = player.gameState;
        enterWorld(game, world);
        // Set after entering, so that the scene is drawn at the same moment on every run.
        game.totalTime = 3.7f;
        game.itemRaise = 0.0f;
        player.graphics.drawWorld(sceneFromGame(game, &player.ownAvatar.traveller), true);
        player.graphics.endUi();
        write(player, "preview-" + definitionOf(world).title + ".png", player.graphics.readBackBuffer());
    }
}

/* Portraits, masks and hair from behind */
void portraits(Player& player)
{
    player.graphics.resize(450, 980);
    // Passes 0 and 1 show the two models from the front, passes 2 and 3 the same models from
    // behind.
    for (int pass = 0; pass < 4; ++pass) {
        const int m = pass % 2;
        const bool back = pass >= 2;
        for (int k = 0; k < 6; ++k) {
            TravellerAvatar avatar = portraitAvatar(m, k, back ? backYaw : 0.0f, 0.52f, 0.0f);
            // From behind, the hair alone is drawn; the same flag chooses both the yaw and the
            // hair-only render.
            const std::vector<std::uint8_t> a = renderPreview(player, avatar, nullptr, back);
            if (back) {
                write(player, numbered("locks", m, k), a);
                continue;
            }
            write(player, numbered("avatar", m, k), a);
            for (int mask = 0; mask < 2; ++mask) {
                const bool coat = mask == 0;
                // Built with the same arguments as the portrait and then altered in one trait, so
                // the difference from a shows that trait alone.
                TravellerAvatar changed = portraitAvatar(m, k, 0.0f, 0.52f, 0.0f);
                changed.traveller.appearanceCode = modelCode(m) + (coat ? 36 : 0); // base colour 4
                changed.traveller.hairColour = coat ? 0 : 4;
                const std::vector<std::uint8_t> b = renderPreview(player, changed, nullptr, false);
                write(player, numbered(coat ? "coatmask" : "hairmask", m, k), differenceMask(a, b));
            }
        }
    }
}

/* The pose sheets and their image points */
void setPose(GameState& game, int i)
{
    // Seven even steps up to 0.65: step 1 is about 0.093 and step 7 is 0.65.
    const auto J7 = [](int j) { return 0.65f * static_cast<float>(j) / 7.0f; };
    auto summon = [&](int j) {
        game.summonTime = J7(j);
        game.summoning = true;
        // Rises faster than the time: steps 1 and 2 give about 0.36 and 0.72, and from step 3 on
        // it is held at 1.
        game.hands.summonBlend = std::clamp(3.9f * J7(j), 0.0f, 1.0f);
    };
    // Poses 0 to 7 match no branch, since only their walk phase varies. Here the item rises from
    // 0.125 at pose 8 to 1 at pose 15 and stays up.
    if (i >= 8 && i <= 31) {
        game.itemRaise = std::clamp(static_cast<float>(i - 7) * 0.125f, 0.0f, 1.0f);
        // Runs backwards from 0.52 at pose 16 to 0 at pose 31.
        if (i >= 16)
            game.useRecover = static_cast<float>(31 - i) * 0.52f / 15.0f;
    } else if (i >= 32 && i <= 38) {
        game.hands.offerBlend = static_cast<float>(i - 31) / 7.0f;
    } else if (i >= 39 && i <= 45) {
        // Held at the final value of the previous group, so the summoning poses carry on from
        // there.
        game.hands.offerBlend = 1.0f;
        summon(i - 38);
    } else if (i >= 46 && i <= 51) {
        game.hands.gloveReadyBlend = static_cast<float>(i - 45) / 6.0f;
    } else if (i >= 52 && i <= 57) {
        game.hands.gloveReadyBlend = 1.0f;
        game.hands.gloveActiveBlend = static_cast<float>(i - 51) / 6.0f;
    } else if (i >= 58 && i <= 63) {
        game.hands.offerBlend = game.hands.gloveReadyBlend = static_cast<float>(i - 57) / 6.0f;
    } else if (i >= 64) {
        game.itemRaise = 1.0f;
        // Reaches 1 at pose 70 and is clamped there while poses 71 to 79 add the summoning steps 1
        // to 9.
        game.hands.offerBlend = std::clamp(static_cast<float>(i - 63) / 7.0f, 0.0f, 1.0f);
        if (i >= 71)
            summon(i - 70);
    }
}

// An image point of a figure-space point of the pose cell, the figure turned by yaw.
void writePoint(std::ostream& json, Vec3 p, float yaw, bool& first)
{
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    // Turning about the vertical axis leaves y alone, and depth is not needed because the
    // projection has no perspective.
    const float x = p.x * c + p.z * s;
    // One unit is 0.465 of the cell height, about 226 pixels; a point on the axis lands at 192,
    // the middle of the 384 pixel cell.
    const float px = 0.465f * 486.0f * x + 192.0f;
    // Image rows grow downwards, so y is subtracted: a height of 0.973 lands at about row 244.5
    // and greater heights land above it. The constants must match the framing of the preview, or
    // the points miss the figure.
    const float py = ((0.973f - p.y) * 0.465f + 0.503f) * 486.0f;
    json << (first ? "" : ",") << px << "," << py;
    first = false;
}

void poseSheets(Player& player)
{
    // Makes the back buffer exactly one cell, which the row copy below depends on.
    player.graphics.resize(cellWidth, cellHeight);
    std::ofstream json("captures/sockets.json", std::ios::out | std::ios::trunc | std::ios::binary);
    if (!json)
        throw std::runtime_error("Cannot write captures/sockets.json");
    json << "[";
    for (int m = 0; m < 2; ++m) {
        std::vector<std::uint8_t> sheet(static_cast<std::size_t>(sheetWidth) * sheetHeight * 4, 0);
        json << (m == 0 ? "[" : ",[");
        for (int i = 0; i < 80; ++i) {
            // The first eight poses step the walk phase from 0 to 0.875; the others keep the 0.52
            // of the portraits.
            const float W = i <= 7 ? 0.125f * static_cast<float>(i) : 0.52f;
            TravellerAvatar avatar = portraitAvatar(m, 0, backYaw, W, 3.45f * W);
            const bool holding = (i >= 8 && i <= 31) || i >= 64;
            avatar.heldItem = holding ? 0 : -1;
            GameState& game = player.gameState;
            game.totalTime = 3.45f * W;
            game.wallet.appearanceCode = modelCode(m);
            // The one game state serves all cells and setPose writes only the fields of its own
            // group, so everything is cleared first; otherwise one pose would leak into the next.
            game.summonTime = 0.0f;
            game.summoning = false;
            game.hands.offerBlend = game.hands.gloveReadyBlend = game.hands.summonBlend = game.hands.gloveActiveBlend =
                0.0f;
            game.itemRaise = 0.0f;
            game.useRecover = 0.0f;
            game.portal = Portal{};
            game.openPanel = OpenPanel::None;
            setPose(game, i);

            const std::vector<std::uint8_t> cell = renderPreview(player, avatar, &game, false);
            // Pose 13 goes to column 5 of row 1, with its top left corner at x 1920, y 486.
            const std::size_t x0 = cellWidth * static_cast<std::size_t>(i % 8);
            const std::size_t y0 = cellHeight * static_cast<std::size_t>(i / 8);
            for (std::size_t y = 0; y < cellHeight; ++y)
                std::copy_n(cell.begin() + static_cast<std::ptrdiff_t>(y * cellWidth * 4), cellWidth * 4,
                            sheet.begin() + static_cast<std::ptrdiff_t>(((y0 + y) * sheetWidth + x0) * 4));

            // The two socket points, then the eye carried by the posed head.
            const Skeleton& skeleton = avatar.traveller.skeleton;
            const Vec3 eye = m == 0 ? Vec3{0.0f, 1.665f, 0.033f} : Vec3{0.0f, 1.684f, -0.005f};
            // The eye's offset from joint 2 in the bind pose. Turned by the joint's rotation and
            // added to the posed joint, it follows the head; with no rotation it is simply added.
            const Vec3 d = eye - skeleton.bindJoints[2];
            const Basis& r = skeleton.jointRotations[2];
            const Vec3 eyePoint = skeleton.joints[2] + d.x * r.rows[0] + d.y * r.rows[1] + d.z * r.rows[2];
            // One array of six numbers per pose: x and y for the two hand points, then for the
            // eye, grouped by model.
            json << (i == 0 ? "[" : ",[");
            bool first = true;
            writePoint(json, avatar.handPoints[0], avatar.yaw, first);
            writePoint(json, avatar.handPoints[1], avatar.yaw, first);
            writePoint(json, eyePoint, avatar.yaw, first);
            json << "]";
        }
        json << "]";
        char name[32];
        std::snprintf(name, sizeof name, "poses-%d.png", m);
        writeCapture(fs::path("captures") / name, sheet, sheetWidth, sheetHeight);
    }
    json << "]";
    // Closing flushes the buffered text, so a failed write shows in the test that follows.
    json.close();
    if (!json)
        throw std::runtime_error("Cannot write captures/sockets.json");
}

} // namespace

void runProof(Player& player)
{
    // Made first, because the three stages below write into it.
    createFolder("captures");
    player.create(true);
    worldPreviews(player);
    portraits(player);
    poseSheets(player);
}

} // namespace talq
