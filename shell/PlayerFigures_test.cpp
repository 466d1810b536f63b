#include "shell/Player.h"
#include "shell/WorldView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

using namespace talq;

namespace {

struct PlayerFigures : ::testing::Test {
    Player player;
    void SetUp() override
    {
        player.create(true);
        player.active = 1;
        player.gameState.materialiseTimer = 0.0f;
    }
    void capture(const std::string& name)
    {
        if (const char* dir = std::getenv("TALQ_PANEL_CAPTURES"))
            player.graphics.captureFrame(std::string(dir) + "/player-" + name + ".png");
    }
    // Pixels of a client rectangle whose brightest channel is above `level`.
    static int brightPixels(const std::vector<std::uint8_t>& image, std::uint32_t width, int x0, int y0, int x1, int y1,
                            int level)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = &image[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4];
                n += std::max({p[0], p[1], p[2]}) > level ? 1 : 0;
            }
        return n;
    }
    // The figures of the Player's view of its World from `eye`, looking along +z.
    VertexList figuresFrom(Vec3 eye)
    {
        if (player.graphics.avatar == nullptr)
            player.render(); // hands the own figure's avatar to the renderer
        ViewCamera view;
        view.eye = eye;
        VertexList list;
        sceneFromGame(player.gameState)
            .buildFigures(player.graphics, list, static_cast<int>(player.gameState.world), view, false, false);
        return list;
    }
    // The own figure seen from 3 m behind it, whole and present.
    VertexList ownFigure()
    {
        player.gameState.materialiseTimer = 0.5f; // seen while it arrives, body complete
        return figuresFrom(player.gameState.position + Vec3{0.0f, 1.6f, -3.0f});
    }
    static bool samePositions(const VertexList& a, const VertexList& b, float tolerance = 0.0f)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (vectorLength(a[i].position - b[i].position) > tolerance)
                return false;
        return true;
    }
    static int differingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
    {
        int n = 0;
        for (std::size_t i = 0; i + 3 < a.size(); i += 4)
            n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(PlayerFigures, IdCardDrawsTheEditedTravellerLive)
{
    player.setUiMode(UiMode::IdCard);
    TravellerAvatar& card = player.editedAvatar;
    card.arrivalProgress = 1.0f;
    card.arrivalDuration = 1e9f; // keep the figure whole while frames run
    player.render();
    capture("id-card");
    const std::vector<std::uint8_t> first = player.graphics.readBackBuffer();
    // The card backdrop and the figure: nothing of the old black frame is left in the figure's place.
    const std::uint32_t w = player.graphics.clientWidth;
    const float toClient = static_cast<float>(w) / player.graphics.uiWidth;
    const int cx = static_cast<int>((player.graphics.uiWidth / 2 + 253) * toClient);
    const int cy = static_cast<int>((player.graphics.uiHeight / 2 + 11) * toClient);
    const int whole = brightPixels(first, w, cx - 60, cy - 200, cx + 60, cy + 200, 40);
    EXPECT_GT(whole, 2000);

    // Half revealed: the figure rises out of its sparkles.
    card.arrivalProgress = 0.5f;
    player.render();
    capture("id-card-reveal");
    const std::vector<std::uint8_t> rising = player.graphics.readBackBuffer();
    EXPECT_GT(differingPixels(first, rising), 8000);
    card.arrivalProgress = 1.0f;
    player.render();

    struct Edit {
        const char* what;
        void (*apply)(Traveller&);
    };
    const Edit edits[] = {
        {"hair colour", [](Traveller& t) { t.hairColour = (t.hairColour + 3) % 8; }},
        {"hair style", [](Traveller& t) { t.hairStyle = (t.hairStyle + 2) % 6; }},
        {"base colour", [](Traveller& t) { t.appearanceCode += 36; }},
        {"expression", [](Traveller& t) { t.appearanceCode += 72 * 5; }},
    };
    std::vector<std::uint8_t> before = first;
    for (const Edit& e : edits) {
        e.apply(card.traveller);
        player.render();
        const std::vector<std::uint8_t> after = player.graphics.readBackBuffer();
        EXPECT_GT(differingPixels(before, after), 40) << e.what;
        before = after;
    }
}

TEST_F(PlayerFigures, AHomePortalShowsTheCreatorScene)
{
    GameState& game = player.gameState;
    game.pitch = 0.0f;
    game.yaw = 0.0f;
    game.portal.open = true;
    game.portal.leadsHome = true;
    game.portal.age = 5.0f;
    game.portalOpenTime = 5.0f;
    game.portal.yaw = 0.0f;
    game.portal.position = game.position + Vec3{0.0f, 0.0f, 3.2f};
    player.render();
    capture("home-portal");
    const std::array<std::int32_t, 4> r = player.graphics.portalScissor;
    ASSERT_LT(r[0], r[2]);
    ASSERT_LT(r[1], r[3]);
    const std::vector<std::uint8_t> image = player.graphics.readBackBuffer();
    // The Traveller, its pedestal rings and the motes light the doorway.
    const int lit = brightPixels(image, player.graphics.clientWidth, r[0] + 8, r[1] + 8, r[2] - 8, r[3] - 8, 70);
    EXPECT_GT(lit, 1500) << lit;
    const int cx = (r[0] + r[2]) / 2;
    const int cy = (r[1] + r[3]) / 2;
    const int figure = brightPixels(image, player.graphics.clientWidth, cx - 60, cy - 80, cx + 60, cy + 140, 40);
    EXPECT_GT(figure, 4000) << figure; // the figure fills the middle of the doorway
}

TEST_F(PlayerFigures, AnotherTravellerStandsWhereItsRecordSays)
{
    GameState& game = player.gameState;
    game.pitch = 0.0f;
    game.yaw = 0.0f;
    player.render();
    const std::vector<std::uint8_t> alone = player.graphics.readBackBuffer();

    RemoteTraveller other;
    other.world = static_cast<std::int32_t>(game.world);
    other.position = game.position + Vec3{0.0f, 0.0f, 3.0f};
    other.yaw = 3.14159265f; // facing us
    other.appearanceCode = 4428;
    game.remoteTravellers.push_back(other);
    player.render();
    const std::vector<std::uint8_t> offline = player.graphics.readBackBuffer();
    EXPECT_LT(differingPixels(alone, offline), 2000); // only online records are drawn

    // Online the boards show too: compare with the online frame without the other Traveller.
    game.online = true;
    const std::vector<RemoteTraveller> present = game.remoteTravellers;
    game.remoteTravellers.clear();
    player.render();
    const std::vector<std::uint8_t> onlineAlone = player.graphics.readBackBuffer();
    game.remoteTravellers = present;
    player.render();
    capture("remote");
    const std::vector<std::uint8_t> online = player.graphics.readBackBuffer();
    EXPECT_GT(differingPixels(onlineAlone, online), 15000);

    // One standing in the eye is left out.
    game.remoteTravellers[0].position = game.position + Vec3{0.3f, 0.0f, 0.3f};
    player.render();
    EXPECT_LT(differingPixels(onlineAlone, player.graphics.readBackBuffer()), 2000);
}

TEST_F(PlayerFigures, TheArrivalShowsTheOwnFigureMaterialising)
{
    player.enterStartWorld(true);
    ASSERT_GT(player.gameState.materialiseTimer, 3.0f);
    player.render();
    const std::vector<std::uint8_t> start = player.graphics.readBackBuffer();
    player.gameState.materialiseTimer = 1.4f; // the cloud has gathered and the body forms
    player.render();
    capture("arrival");
    const std::vector<std::uint8_t> forming = player.graphics.readBackBuffer();
    player.gameState.materialiseTimer = 0.9f;
    player.render();
    EXPECT_GT(differingPixels(forming, player.graphics.readBackBuffer()), 3000);
    EXPECT_GT(differingPixels(start, forming), 3000);
}

TEST_F(PlayerFigures, AStillTravellerWithTheMovingFlagIsDrawnWalking)
{
    GameState& game = player.gameState;
    game.online = true;
    game.totalTime = 1000.0f; // far from any earlier record: the smoothing starts afresh
    const Vec3 eye = game.position + Vec3{0.0f, 1.6f, 0.0f};
    RemoteTraveller other;
    other.world = static_cast<std::int32_t>(game.world);
    other.position = game.position + Vec3{0.0f, 0.0f, 3.0f};
    other.yaw = 3.14159265f;
    other.appearanceCode = 5868;
    other.movement = 1;
    // It walks a few steps, reported every 50 ms.
    for (int i = 0; i < 10; ++i) {
        other.position.z += 0.06f;
        game.totalTime += 0.05f;
        game.remoteTravellers = {other};
        ASSERT_FALSE(figuresFrom(eye).empty());
    }
    // The same moment reported three ways: walking, still with the moving flag, plainly still.
    const VertexList walking = figuresFrom(eye);
    game.remoteTravellers[0].movement = 0;
    game.remoteTravellers[0].moving = 1;
    const VertexList stillMoving = figuresFrom(eye);
    game.remoteTravellers[0].moving = 0;
    const VertexList still = figuresFrom(eye);
    EXPECT_TRUE(samePositions(stillMoving, walking));
    EXPECT_FALSE(samePositions(still, walking));
}

TEST_F(PlayerFigures, TheOwnFigureRunsOnceTheSprintBlendPassesAHalf)
{
    GameState& game = player.gameState;
    game.wallet.appearanceCode = 2000; // a Classic figure, which poses by its pose kind
    game.grounded = true;
    game.walkBlend = 0.8f;
    game.stepPhase = 1.0f;
    const auto at = [&](float sprint) {
        game.sprintBlend = sprint;
        return ownFigure();
    };
    const VertexList walk = at(0.2f);
    ASSERT_GT(walk.size(), 1000u);
    EXPECT_TRUE(samePositions(at(0.5f), walk)); // still walking at a half
    const VertexList run = at(0.51f);
    EXPECT_FALSE(samePositions(run, walk));
    EXPECT_TRUE(samePositions(at(0.9f), run));
}

TEST_F(PlayerFigures, ThePortalRelayShortensTheRaisedHandsHold)
{
    GameState& game = player.gameState;
    game.wallet.appearanceCode = 5868; // a textured figure, whose arms follow the hold
    game.summoning = true;
    game.hands.summonBlend = 1.0f;
    const auto at = [&](float seconds, bool relay) {
        game.summonTime = seconds;
        game.wallet.ownedModules = game.wallet.fittedModules = relay ? 1u << 2 : 0u;
        return ownFigure();
    };
    // The summon takes 0.455 s with the relay and 0.65 s without; the hold follows the fraction.
    const VertexList plain = at(0.455f, false);
    ASSERT_GT(plain.size(), 1000u);
    EXPECT_TRUE(samePositions(at(0.3185f, true), plain, 1e-5f)); // 0.7 of the way in both
    EXPECT_FALSE(samePositions(at(0.455f, true), plain, 1e-3f));
    EXPECT_TRUE(samePositions(at(0.455f, true), at(0.65f, false), 1e-5f)); // both at their end
}
