// The first stage of the general client checks after the hands: every World package arrived
// whole, the loading and connection screens, the real path from the loading screen into the ID
// card, the textured Female model, the card's controls, and the creation of "Lumen" up to its
// arrival in The Schematic.

#include "verification/ClientChecks.h"

#include "constructs/Tables.h"
#include "gameplay/CameraPose.h"
#include "gameplay/Portals.h"
#include "gameplay/Step.h"
#include "gameplay/WalletFile.h"
#include "overlay/Hud.h"
#include "overlay/IdCard.h"
#include "shell/Player.h"
#include "traveller/TravellerModel.h"
#include "traveller/TravellerRecords.h"
#include "verification/RunFrame.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace talq {
namespace {

// Takes the client from its asset checks to a first Traveller standing in The Schematic.
// runStartChecks fixes the order: packages, wallet file, loading screens, the look and controls of
// the ID card, then the identity and arrival. The stages share the ClientRun and its Player, and
// the card stages work on the same editedAvatar, so the look left by one is what the next
// confirms. clickIdControl, confirmIdentity and checkTexturedModel sit outside the unnamed
// namespace because the second Traveller's checks call them too.
constexpr std::size_t previewBytes = 313600;

// The client point of an overlay point.
LPARAM overlayPoint(const Player& player, float x, float y)
{
    const Graphics& g = player.graphics;
    // Scales overlay units to window pixels and drops the fraction: in a window 1024 wide with an
    // overlay 2048 wide, x = 401 gives pixel 200.
    return makeLParam(static_cast<int>(x * static_cast<float>(g.clientWidth) / g.uiWidth),
                      static_cast<int>(y * static_cast<float>(g.clientHeight) / g.uiHeight));
}

void packageChecks(ClientRun& run)
{
    const AssetTable& assets = assetTable();
    for (std::size_t w = 0; w < worldCount; ++w) {
        const World world = static_cast<World>(w);
        const WorldAssets& a = assets[w];
        const bool sounds = std::none_of(a.clips.begin(), a.clips.end(), [](const auto& c) { return c.empty(); });
        // The title must agree between the package and the definition table, which catches a
        // package stored under the wrong World. The card image must have exactly the expected
        // size.
        const bool whole = a.definition.title == definitionOf(world).title && !a.landscape.shapes.empty() && sounds &&
                           run.player.graphics.worlds[w].preview.size() == previewBytes;
        writeCheck(run.report, whole, definitionOf(world).title + " includes geometry, audio and card");
    }
}

// The profile's wallet file is the one the game saves to, and a save and a fresh load through
// that path keep the wallet.
void walletLocationCheck(ClientRun& run)
{
    GameState& game = run.player.gameState;
    const std::filesystem::path expected = run.profile / profileWalletName;
    saveWallet(game);
    Wallet reloaded;
    // After a failed save nothing is loaded, and saveFailed alone already makes the check below
    // fail.
    if (!game.wallet.saveFailed)
        loadWallet(reloaded, expected);
    writeCheck(run.report,
               game.wallet.path == expected && !game.wallet.saveFailed && std::filesystem::exists(expected) &&
                   reloaded.vox == game.wallet.vox && reloaded.starterTools == game.wallet.starterTools,
               "Stable wallet locations");
}

// One loading screen laid over a cleared frame, as the client shows its start-up progress.
void captureLoadingScreen(Player& player, float loadProgress, float clock, float connectionProgress,
                          const std::filesystem::path& file)
{
    // The overlay must be finished before endUi lays it over the back buffer, and the buffer is
    // cleared first so that no earlier frame shows behind the screen.
    player.overlay.drawLoadingScreen(loadProgress, clock, 1.0f, connectionProgress, "");
    player.overlay.endDraw();
    player.graphics.clearBackBuffer(0x000000);
    player.graphics.endUi(overlayImage(player.overlay));
    captureBackBuffer(player, file);
}

void loadingScreens(ClientRun& run)
{
    Player& player = run.player;
    captureLoadingScreen(player, 0.54f, 1.0f, 0.0f, "captures/load.png");
    captureLoadingScreen(player, 1.0f, 1.5f, 0.64f, "captures/network.png");
    // The two captures above were drawn with chosen values. This part runs the client's own update
    // from the loading state set by runStartChecks, and must end on the ID card.
    simulate(player, 2.5f);
    writeCheck(run.report, !player.loading && player.dissolveTimer >= 1.56f && player.overlay.uiMode == UiMode::IdCard,
               "Loading into creation");
}

void idCardChecks(ClientRun& run)
{
    Player& player = run.player;
    TravellerAvatar& avatar = player.editedAvatar;
    clickIdControl(run, cardVoxEmblem);
    simulate(player, 0.1f);
    const bool surprised = avatar.cardEmblemTimer > 0.0f; // the click left the smile
    captureNamed(player, "blink");
    simulate(player, 0.16f);
    captureNamed(player, "surprised");
    // Brings the simulated time since the click to 0.1 + 0.16 + 0.59 = 0.85 s, by which the
    // emblem's timer must be back at zero.
    simulate(player, 0.59f);
    writeCheck(run.report, surprised && avatar.cardEmblemTimer == 0.0f, "Cube returns to a smile");

    clickIdControl(run, cardRandomAlias);
    const std::string first = avatar.traveller.alias;
    // A second click has to give a different alias, so the control may not offer the same one
    // twice running.
    clickIdControl(run, cardRandomAlias);
    writeCheck(run.report, isValidAlias(avatar.traveller.alias) && avatar.traveller.alias != first, "Random aliases");
    // Leaves the alias empty, so that the letters typed in confirmIdentity are not added to a
    // random name.
    avatar.traveller.alias.clear();

    // Styles run 1, 2, 3, 4, 5, 0 through i % 6 while colours run 1 to 6, so each style is seen
    // once, with a different colour each time.
    for (std::int32_t i = 1; i <= 6; ++i) {
        clickIdControl(run, cardHairStyleBase + i % 6);
        clickIdControl(run, cardHairColourBase + i);
        simulate(player, 0.4f);
        const std::int32_t style = avatar.traveller.hairStyle;
        // The message is built whether or not the check passes, so a style out of range must not
        // be used as an index into the names.
        const bool known = style >= 0 && style < 6;
        writeCheck(run.report, style == i % 6 && avatar.traveller.hairColour == i,
                   "Hair " + std::string(known ? hairStyleNames[static_cast<std::size_t>(style)] : "?"));
        captureNamed(player, "hair-" + std::to_string(i));
    }
    // Sets the final look, style 5 with colour 2, which confirmIdentity later expects to find in
    // the saved profile.
    clickIdControl(run, cardHairStyleBase + 5);
    clickIdControl(run, cardHairColourBase + 2);
    simulate(player, 0.4f);
    holdKey(player, VK_TAB, 0.04f);

    writeCheck(run.report, decodeAppearance(avatar.traveller.appearanceCode).model == 2, "Female Traveller");
    writeCheck(run.report, voxText(24) == "0000000000024" && voxText(0) == "0000000000000",
               "Full thirteen-digit VOX balance");
    const auto& hands = player.graphics.hands;
    // Three indices make a triangle, so 96000 indices are 32000 triangles for each hand.
    writeCheck(run.report, hands[0].indexCount == 96000 && hands[1].indexCount == 96000,
               "Two embedded 32000-triangle hand meshes");
}

} // namespace

// Finds the control among the card's current hit regions and clicks it through window messages. No
// time is simulated here, so a caller that waits for a timed effect must step the client itself.
void clickIdControl(ClientRun& run, int controlId)
{
    const auto& regions = run.player.overlay.idCardRegions;
    const auto found =
        std::find_if(regions.begin(), regions.end(), [&](const HitRegion& r) { return r.id == controlId; });
    // Stops the run with the control's number, since the end iterator must not be dereferenced
    // below.
    if (found == regions.end())
        throw std::runtime_error("Missing ID control " + std::to_string(controlId));
    const LPARAM point = controlPoint(run.player, *found);
    sendWindowMessage(run.player, WM_LBUTTONDOWN, MK_LBUTTON, point);
    sendWindowMessage(run.player, WM_LBUTTONUP, 0, point);
}

// Types the alias and presses Enter twice: the first press adopts the identity and shows the
// finished card, the second starts the arrival. The alias field has to be empty beforehand, or the
// saved name will not match.
void confirmIdentity(ClientRun& run, const std::string& alias)
{
    Player& player = run.player;
    GameState& game = player.gameState;
    const Traveller chosen = player.editedAvatar.traveller; // the look picked before confirming
    // Going through unsigned char keeps a character above 127 from being sign-extended into a huge
    // WPARAM.
    for (const char c : alias)
        sendWindowMessage(player, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
    auto enter = [&] {
        sendWindowMessage(player, WM_KEYDOWN, VK_RETURN, 0);
        // Lets the client run briefly with the key down, so the two presses are seen as separate
        // ones.
        simulate(player, 0.04f);
        sendWindowMessage(player, WM_KEYUP, VK_RETURN, 0);
    };
    enter();
    writeCheck(run.report,
               player.profile.adopted && player.profile.traveller.alias == alias && player.editedAvatar.profileSet,
               "Traveller ID " + alias);
    captureNamed(player, "identity");
    captureNamed(player, "id-" + alias, Repeat::Expected); // the same card, under the Traveller's name
    writeCheck(run.report, player.overlay.idCardRegions.size() == 3, "Traveller card has no delete action");
    const Traveller& saved = player.profile.traveller;
    // Compares in two steps, card with profile and profile with the earlier copy, so a look that
    // changed in both places at once is still noticed.
    writeCheck(run.report,
               player.editedAvatar.traveller.hairStyle == saved.hairStyle &&
                   player.editedAvatar.traveller.hairColour == saved.hairColour &&
                   saved.hairStyle == chosen.hairStyle && saved.hairColour == chosen.hairColour,
               "Saved hairstyle and colour");
    enter();
    simulate(player, 2.38f);
    captureNamed(player, "arrive-" + alias);
    // Progress of the arrival as its timer counts down: at 2.0 it is (3.1 - 2.0) / 2.12, about
    // 0.52. Passing 0.15 needs a timer below about 2.78.
    const float shown = std::clamp((3.1f - game.materialiseTimer) / 2.12f, 0.0f, 1.0f);
    // Third person: the frame's camera stands back far enough to show the Traveller's own figure.
    writeCheck(run.report,
               game.materialiseTimer > 0.0f && materialiseFade(game) > 0.0f && shown > 0.15f &&
                   ownFigureFade(game, eyePose(game)) > 0.0f,
               "Materialise in third person");
    simulate(player, 2.38f);
    writeCheck(run.report,
               player.overlay.uiMode == UiMode::Play && game.world == World::Schematic &&
                   game.materialiseTimer == 0.0f && materialiseFade(game) == 0.0f &&
                   ownFigureFade(game, eyePose(game)) == 0.0f,
               "Arrival finishes at the eyes");
}

// Checks the model's data first and then its behaviour on the open ID card. The avatar being
// edited must already show the given model, because the face and triangle count are read from it.
void checkTexturedModel(ClientRun& run, std::int32_t model)
{
    Player& player = run.player;
    const std::string prefix(modelNames.at(static_cast<std::size_t>(model)));
    const std::size_t slot = model == 2 ? 0 : 1;
    const TravellerModel& body = travellerModels[slot];
    const Appearance look = decodeAppearance(player.editedAvatar.traveller.appearanceCode);
    const std::size_t face = static_cast<std::size_t>(std::clamp(look.face, 0, 19));
    // An expression lists three entries for each triangle, so a third of its size is the number of
    // triangles the visor adds to the body.
    const std::size_t visor = body.expressions[face].size() / 3;
    // A negative triangle count is raised to 0 before the cast; otherwise it would become a huge
    // size_t and pass.
    writeCheck(run.report,
               body.triangles.size() > 30000 && player.graphics.travellerTextures[slot] != 0 &&
                   static_cast<std::size_t>(std::max(player.editedAvatar.triangleCount, 0)) >=
                       body.triangles.size() + visor,
               prefix + " textured body and visor");
    writeCheck(run.report,
               std::none_of(body.expressions.begin(), body.expressions.end(), [](const auto& e) { return e.empty(); }),
               prefix + " has all twenty visor expressions");
    // Only vertices in the central box are tested, and they must be bound to joint 1. A vertex at
    // x = 0.1, y = 0.8 is tested, while one at x = 0.3 passes as outside.
    const bool coat = std::all_of(body.vertices.begin(), body.vertices.end(), [](const TravellerModelVertex& v) {
        const Vec3 p = v.position;
        return !(p.y > 0.76f && p.y < 0.96f && std::fabs(p.x) < 0.24f) || v.skin.jointB == 1;
    });
    writeCheck(run.report, coat, prefix + " coat stays clear of both hands");
    for (const float side : {-1.0f, 1.0f}) {
        const std::int32_t wrist = side < 0.0f ? 11 : 5;
        std::size_t count = 0;
        bool bound = true;
        for (const TravellerModelVertex& v : body.vertices) {
            // Multiplying by side mirrors the test: x = -0.3 with side -1 gives 0.3, so one
            // condition serves both hands.
            if (side * v.position.x > 0.25f && v.position.y > 0.76f && v.position.y < 0.955f) {
                ++count;
                bound = bound && v.skin.jointB == wrist && v.skin.weight > 0.999f;
            }
        }
        // The count is needed because bound stays true when no vertex lies in the region.
        writeCheck(run.report, bound && count > 300,
                   prefix + (side < 0.0f ? " gravity" : " portal") + " fingers follow wrist");
    }

    const float x = player.graphics.uiWidth * 0.5f + 253.0f;
    const float y = player.graphics.uiHeight * 0.5f + 11.0f;
    sendWindowMessage(player, WM_LBUTTONDOWN, MK_LBUTTON, overlayPoint(player, x, y));
    sendWindowMessage(player, WM_MOUSEMOVE, MK_LBUTTON, overlayPoint(player, x + 51.0f, y));
    sendWindowMessage(player, WM_LBUTTONUP, 0, overlayPoint(player, x + 51.0f, y));
    // Read after the drag, so the change in phase can only come from the 0.27 s simulated next,
    // while yaw must still be exactly 0.
    const float phase = player.editedAvatar.walkPhase;
    simulate(player, 0.27f);
    writeCheck(run.report, player.editedAvatar.yaw == 0.0f && player.editedAvatar.walkPhase != phase,
               prefix + " idle without drag rotation");
    captureNamed(player, prefix + "-turned");
    // Faces the model forward again, so a drag that did turn it cannot affect later captures.
    player.editedAvatar.yaw = 0.0f;
}

void runStartChecks(ClientRun& run)
{
    Player& player = run.player;
    packageChecks(run);
    // Has to come before walletLocationCheck, which expects the game's wallet path to lie in this
    // profile.
    player.useProfileDirectory(run.profile);
    walletLocationCheck(run);
    arriveInWorld(player.gameState, World::Schematic);
    player.setUiMode(UiMode::IdCard);
    // Puts the client back into its loading state by hand, partway through, so that loadingScreens
    // can run the normal change to the ID card.
    player.titleCard = true;
    player.loading = true;
    player.elapsed = 1.37f;
    loadingScreens(run);
    captureNamed(player, "create");
    checkTexturedModel(run, 2);
    idCardChecks(run);
    confirmIdentity(run, "Lumen");
}

} // namespace talq
