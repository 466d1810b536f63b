#pragma once
// The one object that owns the running client: window, renderer, overlay, game state, audio,
// online session and all input state, and the frame loop. Members are built in declaration
// order and torn down in reverse.

#include "audio/Audio.h"
#include "gameplay/GameState.h"
#include "gameplay/StepInput.h"
#include "graphics/Graphics.h"
#include "online/Session.h"
#include "overlay/IdCard.h"
#include "overlay/Overlay.h"
#include "platform/WinTypes.h"
#include "traveller/TravellerRecords.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace talq {

struct NativeWindow;

// Time-step rules of the frame loop.
float clampFrameStep(float seconds, bool background); // 0.0001..0.1, or 0.001..0.15 in the background
int substepCount(float dt);                           // max(1, ceil(120 dt)), in float

// Client size of the interactive window for a work area: min((h - 135) 16 / 9, w - 90, 1600)
// wide, 16:9.
void clientSizeForWorkArea(int workWidth, int workHeight, int& width, int& height);

// The loading screen's status line for a session status ("" for the connection stages).
const char* connectionStatusText(int status);

// The overlay's pixels as the renderer lays them over the back buffer.
OverlayImage overlayImage(Overlay& overlay);

// The hands-raise blend moves toward its target by at most 8 per second up and 5.3 down.
float approachRaiseBlend(float blend, float target, float dt);

// The hold that opens a panel when it ends: Tab (the destinations, or the palm inventory when
// held long) or the right mouse button (the hands quick-select).
enum class HoldKind : std::int32_t {
    None = 0,
    Tab = 1,
    RightButton = 2,
};

struct Player {
    NativeWindow* window = nullptr;
    Graphics graphics;
    Overlay overlay;
    GameState gameState;
    Audio audio;
    std::uint8_t keyDown[256] = {}; // by virtual-key code; 1 while down
    std::uint8_t jump = 0;          // one-shot requests consumed by the next update
    std::uint8_t click = 0;
    std::uint8_t primaryHeld = 0;
    std::uint8_t running = 1;
    std::uint8_t active = 0; // the window is in the foreground
    std::uint8_t testMode = 0;
    std::uint8_t cursorClipped = 0;
    std::uint32_t pendingWidth = 0; // client size of the last WM_SIZE, applied by the next render
    std::uint32_t pendingHeight = 0;
    Session session;
    bool secondClient = false;
    bool loading = false;
    float progress = 0.0f; // connection progress on the title screen, 0..1
    float elapsed = 0.0f;  // seconds since create began, then the title-card clock
    HoldKind holdKind = HoldKind::None;
    float holdTime = 0.0f;
    std::int32_t dragRow = -1;
    float dragStartX = 0.0f; // overlay units
    float dragStartY = 0.0f;
    TravellerProfile profile;
    TravellerAvatar editedAvatar; // edited on the ID card screen; its alias is the typed text
    TravellerAvatar ownAvatar;    // handed to the renderer for the world view
    CardReaction cardReaction;    // the ID card preview's reaction to the last edit
    float dissolveTimer = 1.56f;  // seconds; the screen dissolve runs while below 1.56
    bool titleCard = false;
    std::filesystem::path storageFolder; // empty in test mode
    bool mouseCaptured = false;          // the left button is captured by the window (a drag or hold)
    double createStart = 0.0;            // steady seconds when create began

    Player() = default;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    ~Player();

    // Opens the window (or, in test mode, a windowless 1280 x 720 context) and brings the client up.
    void create(bool testMode);
    void run();
    void update(float dt);
    void render();
    void dismissTitleCard();
    void showProgress(float loadProgress);
    void captureCursor(bool allowed);

    // Window messages and input.
    LRESULT handleMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam);
    void onKeyDown(std::uint32_t key);
    void mouseLook(int dx, int dy);
    void beginHold(HoldKind kind);
    void primaryAction();
    void togglePanel(HoldKind kind, bool longHold);
    void setUiMode(UiMode mode);
    void clearInput();
    void releaseDrag();
    void clickPanelControl(int controlId);
    // A click on an ID card control (or Enter and Tab there).
    void handleIdCardInput(int controlId);

    // Test profiles: the wallet file "Profile.sav" of a folder becomes the game's wallet file.
    void useProfileDirectory(const std::filesystem::path& folder);
    // Enters the first World after the ID card: the World a Construct file replaced, else
    // The Schematic, with the arrival materialise.
    void enterStartWorld(bool enterOnArrival);

    // Starts the sound with the installed Worlds' clips (create does this outside test mode).
    void startAudio();
    // This frame's mix from the game state; muted in the background and on the ID card screen.
    void mixAudio();
    // The sound hook: plays a Sound of the current World (nothing in test mode).
    void playSoundEffect(Sound sound);
    // The key and the session: what the network thread keeps current.
    bool sessionApplied() const { return session.profileApplied; }
    int sessionStatus() const { return session.status.load(); }
    bool networkThreadRunning() const { return session.networkThread.joinable(); }

private:
    void handlePointer(std::uint32_t message, LPARAM lParam);
    void handleDrop(LPARAM lParam);
    void handleCharacter(std::uint32_t character);
    void captureMouse();
    void releaseMouse();
    void restoreShownItem();
    // The phases of update, in order; false: the frame ends there.
    bool updateOnlineStage(float dt);
    bool updateTitleCard(float dt);
    bool updateIdCardScreen(float dt);
    void updateHolds(float dt);
    StepInput takeStepInput(); // and consumes the one-shot jump and click
    bool runSubsteps(float dt, StepInput input);
};

} // namespace talq
