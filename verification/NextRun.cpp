// "--verify-next": the portable key signs a challenge, the server's ballot lines reach the
// boards and the featured gate, a vote is sent once, and a death in a dangerous World drops the
// Traveller's possessions and brings it back to the hub.

#include "verification/Verification.h"

#include "constructs/SpatialQueries.h"
#include "constructs/Tables.h"
#include "gameplay/Damage.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Market.h"
#include "gameplay/Portals.h"
#include "gameplay/Step.h"
#include "online/Replies.h"
#include "online/TravellerKey.h"
#include "shell/Player.h"
#include "verification/RunFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <utility>
#include <vector>

namespace talq {
namespace {

// Step counts in this run read as time at 120 steps a second: 72 steps are 0.6 s, 135 are 1.125 s
// and 240 are 2 s.
constexpr float gameplayStep = 1.0f / 120.0f;

// As if the server had sent the line.
void feedBallotLine(GameState& game, std::string_view tag, const std::string& text)
{
    // The tag travels apart from the text, so the stream starts at the line's first field.
    std::istringstream rest(text);
    readBallotLine(game, tag, rest);
}

// The same input goes into each step, so a pressed button counts as held for the whole stretch,
// not as repeated presses.
void steps(GameState& game, int count, StepInput input)
{
    for (int i = 0; i < count; ++i)
        stepTraveller(game, gameplayStep, input);
}

// A World's batch, built inline: a World that cannot be prepared fails the run.
void prepareWithin(std::ostream& report, Player& player, World world)
{
    // Only a result of 1 counts as prepared. Success writes nothing, and after a failure the
    // caller carries on with its next step.
    if (prepareWorld(player, world) != 1)
        writeCheckLine(report, false, "Prepared " + definitionOf(world).title + ".");
}

// Clears the motion left from earlier steps, so the next step starts from rest at the point. Yaw
// and pitch keep their values; a caller that aims must set them itself.
void standAt(GameState& game, Vec3 point)
{
    game.position = point;
    game.velocity = {};
    game.push = {};
    game.grounded = true;
}

// The weapon whose owned bit is the given one.
std::int32_t weaponOfBit(std::uint32_t bit)
{
    // Searches the codes upwards, because weaponBit only leads from code to bit. The result is -1
    // when no weapon has the bit.
    for (std::int32_t code = 0; code < 32; ++code)
        if (isWeapon(code) && weaponBit(code) == bit)
            return code;
    return -1;
}

// The Foundry's temporary axe goes before the equipped item, but only while the game is in that
// World.
void showEquippedItem(GameState& game)
{
    const bool temporary = game.world == World::CrownFoundry && game.foundry.temporaryAxe;
    game.shownItem = temporary ? axeItem : game.wallet.equipped;
    game.itemRaise = 1.0f;
}

} // namespace

// The stages share one Player and its GameState, so their order matters: the ballot fed early on
// decides the featured gate and the vote text, and the death comes last because it empties the
// wallet. No stage looks at the outcome of an earlier check.
void verifyNext(Player& player)
{
    createFolder("captures");
    std::ofstream report = openReport("build/next.md", "# Portal, keys and ballot checks\n\n");
    const std::filesystem::path profile = profileFolder("next-%lu-%llu", "build");
    createFolder(profile);

    /* The portable key */
    const std::filesystem::path keyPath = profile / "Test.talqkey";
    // A second object opens the written file, so the comparison covers what reached the disk and
    // not just the key in memory.
    TravellerKey created;
    created.generateKey();
    created.writeKeyFile(keyPath);
    TravellerKey reopened;
    reopened.openKey(keyPath);
    const std::string challenge = "TALQ2 " + std::string(64, '1');
    const std::string answer = reopened.signChallenge(challenge);
    // The length is tested before compare, which throws when its start lies past the end of the
    // string. The public key fills characters 6 to 133 of the 263.
    writeCheckLine(report,
                   created.publicKeyHex() == reopened.publicKeyHex() && answer.size() == 263 &&
                       answer.compare(6, 128, created.publicKeyHex()) == 0 && answerVerifies(answer, challenge),
                   "Portable signing key reopens and signs a session challenge.");
    {
        // Closing before the test brings a failed final flush into the stream state; tested
        // earlier, it could pass unnoticed.
        std::ofstream proof("build/proof.txt", std::ios::out | std::ios::trunc | std::ios::binary);
        proof << answer;
        proof.close();
        if (!proof)
            throw std::runtime_error("Cannot write build/proof.txt");
    }

    /* The client, online in name only */
    player.create(true);
    player.active = 1;
    player.useProfileDirectory(profile);
    player.setUiMode(UiMode::Play);
    // A reference, not a copy: the changes below act on the state that belongs to the player
    // handed to captureNamed.
    GameState& game = player.gameState;
    game.wallet.appearanceCode = 5868;
    game.online = true;
    game.wallet.vox = 2;

    // The first number returns in the expected vote text further down, so the two must change
    // together. The four K lines account for the leaderboard size of 4.
    feedBallotLine(game, "C", "1797206400 1797811200 -1 3 4 5 2 2 3 6 7 12 4");
    feedBallotLine(game, "K", "506 Aster");
    feedBallotLine(game, "K", "213 Coast");
    feedBallotLine(game, "K", "129 Nova");
    feedBallotLine(game, "K", "24 Lumen");

    prepareWithin(report, player, World::Schematic);
    arriveInWorld(game, World::Schematic);
    game.pitch = 0.05f;
    captureNamed(player, "next-schematic");
    writeCheckLine(report, game.ballot.leaderboard.size() == 4 && game.ballot.ownVote == -1,
                   "Personal selection and public leaderboard are separate.");

    /* The featured gate */
    standAt(game, {0.0f, 0.0f, -24.0f});
    // This check has to come before the one at the side door, since a portal opened there would
    // still be open here.
    openGatePortal(game);
    writeCheckLine(report, !game.portal.open, "The centre path stays open past the featured world.");

    const World featured = static_cast<World>(game.ballot.featuredWorld);
    standAt(game, {-2.35f, 0.0f, -23.35f});
    if (isBuiltInWorld(featured))
        prepareWithin(report, player, featured);
    openGatePortal(game);
    writeCheckLine(report, isBuiltInWorld(featured) && game.portal.open && game.portal.destination == featured,
                   "The featured door uses the ordinary portal.");

    StepInput forward;
    forward.forward = 1.0f;
    // Walks for at most 240 steps, 2 s, and stops as soon as the World changes, so the Traveller
    // does not walk on through the new one.
    for (int i = 0; i < 240 && game.world == World::Schematic; ++i)
        stepTraveller(game, gameplayStep, forward);
    writeCheckLine(report, game.world == featured, "Walk into the winning world without new controls.");

    /* The ballot readers */
    prepareWithin(report, player, World::BigMarket);
    game.goHomeRequested = false;
    enterWorld(game, World::BigMarket);
    showEquippedItem(game);
    standAt(game, {0.0f, 7.0f, 11.2f});
    game.pitch = 0.195f;
    captureNamed(player, "next-market");

    for (int n = 1; n <= 3; ++n) {
        // Readers 1, 2 and 3 stand at x = -2.55, 0 and 2.55, while their target indices run from 0
        // to 2.
        const float x = static_cast<float>(n - 2) * 2.55f;
        standAt(game, {x, 7.0f, 14.48f});
        game.yaw = 0.0f;
        // The board point lies 1.52 ahead (16.0 - 14.48) and 0.45 below the eye, so the line of
        // sight is sqrt(1.52² + 0.45²) = 1.585213 long and the pitch about -0.288 rad. Moving the
        // standing point means working this out again.
        game.pitch = std::asin(-0.45f / 1.585213f);
        const InteractionTarget target = findTarget(game);
        const bool reached = isSpotFree(World::BigMarket, game.position, 0.32f) &&
                             target.kind == TargetKind::BallotBoard && target.index == n - 1 &&
                             vectorLength(target.position - Vec3{x, 8.12f, 16.0f}) <= 0.01f;
        writeCheckLine(report, reached, "Reach ballot reader " + std::to_string(n));
    }
    // The loop has left the Traveller at reader 3, still aimed at it, so this interaction is for
    // board 2.
    writeCheckLine(report, beginInteraction(game), "Start vote with the ordinary glove.");
    StepInput pressed;
    pressed.primary = 1;
    // The button stays down for 1.125 s; the outbox must still hold a single request afterwards.
    steps(game, 135, pressed);
    // The vote of reader 3 (board 2) on the fed ballot.
    const std::string vote = "VOTE " + std::to_string(1797206400LL * 10 + 2);
    // The expected text is "VOTE 17972064002", a number too large for 32 bits. The size test
    // stands before front(), which must not be called on an empty outbox. The 2 VOX stay untouched
    // until the result arrives.
    writeCheckLine(report,
                   game.ballot.votePending && game.outbox.size() == 1 && game.outbox.front() == vote &&
                       game.wallet.vox == 2,
                   "One request sent, waiting for settlement.");
    // The result and the own vote are both supplied by hand in place of the server's answer. The
    // doors without the vote must lock as well.
    voteResult(game, true);
    game.ballot.ownVote = 2;
    bool anyOpen = false;
    for (int door = 0; door < 3; ++door)
        anyOpen = anyOpen || canVote(game, door);
    writeCheckLine(report, game.world == World::BigMarket && !anyOpen, "All three pads lock after voting.");

    /* Death in a dangerous World */
    prepareWithin(report, player, World::CrownFoundry);
    game.goHomeRequested = false;
    enterWorld(game, World::CrownFoundry);
    showEquippedItem(game);
    game.online = false;
    // These values decide the expected drops: 17 is 16 + 1, two module bits and so two drops. The
    // starter tools are not set here, so the wallet must already hold them for the sixth drop.
    game.wallet.vox = 11;
    game.wallet.weapons = 1;
    game.wallet.ownedModules = 17;
    game.wallet.cells[0] = 8;
    shatter(game, false);
    steps(game, 72, StepInput{});
    captureNamed(player, "voxel-melt");
    // Each possession lies in a drop of its own kind and amount, and the wallet keeps none of them.
    std::vector<std::pair<std::int32_t, std::int64_t>> dropped;
    for (const Drop& drop : game.wallet.drops)
        dropped.emplace_back(drop.kind, drop.amount);
    // Only the found drops are sorted, by kind and then amount, so the expected list must be
    // written in ascending order of kind. A -1 from weaponOfBit in fourth place would break that
    // order and fail the check.
    std::sort(dropped.begin(), dropped.end());
    const std::vector<std::pair<std::int32_t, std::int64_t>> possessions = {
        {-1, 11}, {surveyVisor, 1}, {4, 1}, {weaponOfBit(1), 1}, {18, 8}, {starterToolsKit, 1}};
    const Wallet& emptied = game.wallet;
    writeCheckLine(report,
                   game.shatterTimer > 0.0f && emptied.vox == 0 && emptied.starterTools == 0 && emptied.weapons == 0 &&
                       emptied.ownedModules == 0 && emptied.cells == std::array<std::int32_t, 4>{} &&
                       dropped.size() == 6 && dropped == possessions,
                   "Death drops VOX, weapons, modules, cells and starter tools.");
    // With the 72 steps before the capture this makes 305, about 2.54 s after the shatter. By then
    // the Traveller must be home with its materialise timer still running.
    steps(game, 233, StepInput{});
    writeCheckLine(report, game.world == World::Schematic && game.materialiseTimer > 0.0f,
                   "Traveller reassembles in the hub.");
    // Sets the timer by hand so that the picture shows a fixed moment of the return.
    game.materialiseTimer = 1.82f;
    captureNamed(player, "voxel-return");
    player.clearInput();
}

} // namespace talq
