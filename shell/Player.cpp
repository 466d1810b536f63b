/*
 * Brings the client up, runs its frame loop and takes it down again. create builds the window,
 * renderer and first World and, outside test mode, starts the session; run then repeats messages,
 * audio mix, update and, in the foreground, render. update passes through phases that can each end
 * the frame early, so the connection, title card and ID card hold back the game step until they
 * are done. These phases and render share loading, titleCard, the session state and
 * overlay.uiMode, so a change to one of them affects both what advances and what is drawn.
 */
#include "shell/Player.h"

#include "gameplay/Foundry.h"
#include "gameplay/Items.h"
#include "gameplay/Portals.h"
#include "gameplay/Step.h"
#include "gameplay/Vehicles.h"
#include "gameplay/WalletFile.h"
#include "online/Sync.h"
#include "constructs/Install.h"
#include "graphics/Images.h"
#include "online/IdentityChoice.h"
#include "overlay/LoadingScreen.h"
#include "platform/Dialogs.h"
#include "platform/System.h"
#include "platform/Window.h"
#include "resources/Resources.h"
#include "shell/WorldView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace talq {
namespace {

constexpr std::int32_t defaultAppearanceCode = 5868; // the appearance of a new profile

// Gathers the platform calls that chooseTraveller is given. Opening and saving go through the same
// file dialog function.
IdentityDialogs systemDialogs()
{
    IdentityDialogs dialogs;
    dialogs.messageBox = showMessageBox;
    dialogs.taskDialog = showTaskDialog;
    dialogs.openFile = showFileDialog;
    dialogs.saveFile = showFileDialog;
    dialogs.unprotect = unprotectUserData;
    return dialogs;
}

} // namespace

// After a two-second stall in the foreground the game advances by 0.1 s and the rest is dropped.
// The background limit is wider because run sleeps 45 ms per pass there.
float clampFrameStep(float seconds, bool background)
{
    return background ? std::clamp(seconds, 0.001f, 0.15f) : std::clamp(seconds, 0.0001f, 0.1f);
}

// A dt of 0.02 gives 2.4, rounded up to 3 substeps. The minimum of 1 keeps runSubsteps from
// dividing by zero.
int substepCount(float dt) { return std::max(1, static_cast<int>(std::ceil(120.0f * dt))); }

void clientSizeForWorkArea(int workWidth, int workHeight, int& width, int& height)
{
    // Multiplies before dividing to keep integer precision. A 1920 x 1040 work area gives
    // min(1608, 1830, 1600) = 1600, and so a height of 900.
    width = std::min({(workHeight - 135) * 16 / 9, workWidth - 90, 1600});
    height = width * 9 / 16;
}

const char* connectionStatusText(int status)
{
    switch (status) {
    case SessionStatus::keyInvalid: return "This key is no longer valid. Open your current key.";
    case SessionStatus::connectedElsewhere: return "This Traveller is connected elsewhere. Retrying...";
    case SessionStatus::placesTaken: return "Both places are taken. Waiting for a place...";
    case SessionStatus::connectionLost: return "Connection lost. Reconnecting...";
    default: return "";
    }
}

OverlayImage overlayImage(Overlay& overlay)
{
    cairo_surface_t* surface = overlay.target.surface.get();
    // Cairo requires a flush before the pixel memory is read directly. The returned pixels still
    // belong to the surface, so the image must be used before the overlay is resized or destroyed.
    cairo_surface_flush(surface);
    OverlayImage image;
    image.pixels = cairo_image_surface_get_data(surface);
    image.width = static_cast<std::uint32_t>(cairo_image_surface_get_width(surface));
    image.height = static_cast<std::uint32_t>(cairo_image_surface_get_height(surface));
    image.stride = static_cast<std::uint32_t>(cairo_image_surface_get_stride(surface));
    overlay.target.dirty = false;
    return image;
}

// The min and max stop the blend exactly at its target, so it cannot overshoot on a long frame. A
// full raise takes 0.125 s and a full fall about 0.19 s.
float approachRaiseBlend(float blend, float target, float dt)
{
    if (target > blend)
        return std::min(target, blend + 8.0f * dt);
    return std::max(target, blend - 5.3f * dt);
}

// run also shuts the session down when it ends, so shutdown must accept a second call. The context
// has to be current while graphics releases its objects, and the window has to outlive that
// release.
Player::~Player()
{
    if (!testMode && cursorClipped)
        setCursorCaptured(window, false);
    session.shutdown();
    // The GL objects belong to this window's context.
    if (window) {
        makeCurrent(window);
        graphics.release();
        destroyWindow(window);
        window = nullptr;
    }
}

void Player::restoreShownItem()
{
    // The temporary axe takes precedence over the equipped item, but just inside the Crown
    // Foundry. The current World must therefore be set before this is called.
    gameState.shownItem =
        gameState.world == World::CrownFoundry && gameState.foundry.temporaryAxe ? axeItem : gameState.wallet.equipped;
    gameState.itemRaise = 1.0f;
}

void Player::create(bool test)
{
    testMode = test ? 1 : 0;
    int width = 1280;
    int height = 720;
    if (testMode) {
        window = createHeadlessContext();
    } else {
        WorkArea area = displayWorkArea();
        clientSizeForWorkArea(area.width, area.height, width, height);
        window =
            createWindow("TALQ", area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height);
        setMinimumSize(window, 800, 520);
        std::span<const std::uint8_t> iconBytes = findResource(101);
        if (!iconBytes.empty()) {
            DecodedImage icon = decodeImage(iconBytes, false);
            setWindowIcon(window, static_cast<int>(icon.width), static_cast<int>(icon.height), icon.rgba.data());
        }
        if (!relativeMouseAvailable(window))
            throw std::runtime_error("Mouse input unavailable");
        // The window may not get the size that was asked for, so the real client size is used. A
        // zero size keeps the requested one.
        int w = 0;
        int h = 0;
        clientSize(window, w, h);
        if (w > 0 && h > 0) {
            width = w;
            height = h;
        }
    }

    loading = true;
    // Must be set before graphics.initialise, whose progress callback measures elapsed from it.
    // That keeps the loading animation on real time while the call blocks the frame loop.
    createStart = steadySeconds();
    overlay.resize(width, height);
    auto loadingProgress = [this](float value) {
        elapsed = static_cast<float>(steadySeconds() - createStart);
        showProgress(value);
    };
    graphics.worldSource = makeWorldSource(graphics.replacedWorld);
    graphics.inlineTasks = testMode != 0; // deterministic: a World is built when first asked for
    graphics.warmShaders = true;
    graphics.initialise(window, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), false, false,
                        loadingProgress);

    // The overlay and renderer have just been built at the measured size, so any size recorded
    // before this point is dropped.
    pendingWidth = 0;
    pendingHeight = 0;
    showProgress(0.94f);

    // This hook and playSound below capture this, so the Player must stay at one address while the
    // game state can call them.
    gameState.worldReady = [this](World world) { return graphics.prepare(static_cast<int>(world)); };
    gameState.goHomeRequested = false;
    enterWorld(gameState, World::Schematic);
    restoreShownItem();

    if (!testMode)
        startAudio();
    gameState.playSound = [this](Sound sound) { playSoundEffect(sound); };

    // Test mode ends here, with no Traveller chosen and no session started. Clearing loading lets
    // update go past the title card at once.
    if (testMode) {
        loading = false;
        overlay.artwork[0].reset(); // the title artwork is only shown while loading
        return;
    }
    showProgress(1.0f);
    storageFolder = localDataFolder() / "TALQ" / (secondClient ? "Second client" : "Client");
    // When no Traveller is chosen, create still returns normally: it posts a close request and
    // leaves the session unstarted.
    if (!chooseTraveller(session.identity, window, storageFolder, systemDialogs())) {
        postClose(window);
        return;
    }
    startSession(session, storageFolder);
    elapsed = 0.0f;
    active = hasFocus(window) ? 1 : 0;
    captureCursor(active != 0);
}

// Draws one complete frame outside the loop, because create blocks while it loads. Test mode stops
// before presenting. Otherwise the window is shown after the picture has been presented.
void Player::showProgress(float loadProgress)
{
    overlay.drawLoadingScreen(loadProgress, elapsed, 1.0f, 0.0f, "");
    overlay.endDraw();
    graphics.clearBackBuffer(0x000000);
    graphics.endUi(overlayImage(overlay));
    if (testMode)
        return;
    graphics.present(0, "D3D");
    showWindow(window);
}

void Player::startAudio() { audio.start(installedClips()); }

void Player::mixAudio() { audio.updateMix(mixFromGame(gameState), !(active && overlay.uiMode != UiMode::IdCard)); }

void Player::run()
{
    double previous = steadySeconds();
    while (running) {
        dispatchMessages(window, [this](const WindowMessage& m) { handleMessage(m.message, m.wParam, m.lParam); });
        if (!running)
            break;
        mixAudio();
        double now = 0.0;
        // A minimised or inactive client skips rendering but still updates, so the online session
        // keeps advancing. The clock is read after the sleep so that the slept time counts toward
        // dt.
        if (isMinimised(window) || !active) {
            sleepMilliseconds(45);
            now = steadySeconds();
            update(clampFrameStep(static_cast<float>(now - previous), true));
        } else {
            now = steadySeconds();
            update(clampFrameStep(static_cast<float>(now - previous), false));
            render();
            graphics.present(1, "Display");
            if (overlay.uiMode != UiMode::Play)
                sleepMilliseconds(10);
        }
        if (!running)
            break;
        // now was read before update, so the time spent updating, rendering and presenting becomes
        // part of the next step.
        previous = now;
    }
    // A last sync with a zero time step has to come before shutdown ends the session. It is
    // skipped if no profile was ever applied.
    if (sessionApplied())
        syncSession(session, profile, gameState, overlay.uiMode != UiMode::IdCard, 0.0f);
    session.shutdown();
}

// The phases run in a fixed order and a false result ends the frame. The emblem timer is counted
// down first, so it also runs on the loading and ID card screens.
void Player::update(float dt)
{
    overlay.emblemTimer = std::max(overlay.emblemTimer - dt, 0.0f);
    if (!updateOnlineStage(dt) || !updateTitleCard(dt) || !updateIdCardScreen(dt))
        return;

    /* Arrival materialise: play is paused */
    if (gameState.materialiseTimer > 0.0f) {
        gameState.totalTime += dt;
        gameState.materialiseTimer = std::max(gameState.materialiseTimer - dt, 0.0f);
        return;
    }

    updateHolds(dt);
    if (!runSubsteps(dt, takeStepInput()))
        return;

    if (gameState.openPanel != OpenPanel::None)
        overlay.hoverId = overlay.hitTest(gameState.cursorPosition[0], gameState.cursorPosition[1]);
}

/* Online stage: before the first welcome, and after a loss, only the connection advances */
bool Player::updateOnlineStage(float dt)
{
    if ((!testMode || networkThreadRunning()) && (loading || sessionApplied())) {
        if (sessionStatus() != SessionStatus::online) {
            // Runs once per loss, since cursorClipped is cleared at the end. Without it, keys or a
            // drag held when the connection dropped could still be set after reconnecting.
            if (cursorClipped) {
                clearInput();
                releaseDrag();
                if (!testMode)
                    setCursorCaptured(window, false);
                cursorClipped = 0;
            }
            gameState.remoteTravellers.clear();
            titleCard = false;
            elapsed += dt;
            // Statuses are read as hundredths: 30 would show as 0.30, and a negative status shows
            // as 0.
            progress = std::max(static_cast<float>(sessionStatus()) * 0.01f, 0.0f);
            return false;
        }
        if (!sessionApplied()) {
            // A refused welcome leaves the connection lost; the next welcome is applied instead.
            if (!applySession(session, profile, gameState))
                return false;
            // exchange reads and clears the flag in one step, so one key change shows the notice
            // once.
            if (session.keyRotated.exchange(false))
                showInformationBox(window,
                                   "Your replacement key is active. Keep a backup. Old copies are now disabled.",
                                   "TALQ  /  Traveller");
            setUiMode(UiMode::IdCard);
            // Starts the title-card clock partway: 0.59 s remain before updateTitleCard dismisses
            // it at 1.96.
            elapsed = 1.37f;
        }
        progress = std::min(progress + 3.8f * dt, 1.0f);
        // While loading, a full progress bar brings up the title card. Later, after a
        // reconnection, the other branch takes back the cursor that the loss released.
        if (loading)
            titleCard = progress >= 1.0f;
        else if (active && overlay.uiMode == UiMode::Play && !cursorClipped)
            captureCursor(true);
        if (sessionApplied())
            syncSession(session, profile, gameState, overlay.uiMode != UiMode::IdCard, dt);
    }
    return true;
}

/* Title card */
bool Player::updateTitleCard(float dt)
{
    if (loading) {
        if (titleCard) {
            elapsed += dt;
            if (elapsed >= 1.96f)
                dismissTitleCard();
        }
        return false;
    }
    if (dissolveTimer < 1.56f)
        dissolveTimer = std::min(dissolveTimer + dt, 1.56f);
    return true;
}

/* ID card screen: its clocks, and the arrival scan that ends it */
bool Player::updateIdCardScreen(float dt)
{
    if (overlay.uiMode == UiMode::IdCard) {
        TravellerAvatar& card = editedAvatar;
        card.time += dt;
        card.cardEmblemTimer = std::max(card.cardEmblemTimer - dt, 0.0f);
        // Zero means that no arrival scan is running. Once something sets the timer above zero, it
        // counts up to arrivalScanSeconds.
        if (card.arrivalTimer > 0.0f)
            card.arrivalTimer += dt;
        card.noticeTime -= dt;
        card.arrivalProgress = std::clamp(card.arrivalProgress + dt / card.arrivalDuration, 0.0f, 1.0f);
        // The clamp yields exactly 1.0, so the equality test is reliable. Walking begins when the
        // arrival is complete, and the phase wraps within 0 to 1: 0.99 plus 0.069 / 3.45 gives
        // 1.01, stored as 0.01.
        if (card.arrivalProgress == 1.0f) {
            const float turn = card.walkPhase + dt / 3.45f;
            card.walkPhase = turn - std::floor(turn);
        }
        cardReaction.clock += dt;
        // Entering the World switches to Play mode, but this frame still ends here, so the first
        // game step waits for a later update.
        if (card.arrivalTimer >= arrivalScanSeconds)
            enterStartWorld(card.enterOnArrival != 0);
        return false;
    }
    return true;
}

/* Panel holds and the hands-raise blend */
void Player::updateHolds(float dt)
{
    if (holdKind != HoldKind::None) {
        holdTime += dt;
        if (holdTime >= 0.36f)
            togglePanel(holdKind, true);
    }

    // Hands go up fully for an open panel, a raised palm, summoning or the first 1.12 s of an open
    // portal. During a hold they follow its progress: nothing before 0.14 s, half at 0.25 s and
    // full at 0.36 s, just as the panel opens.
    float raiseTarget = 0.0f;
    if (gameState.openPanel != OpenPanel::None || gameState.palmRaise > 0.0f || gameState.summoning ||
        (gameState.portal.open && gameState.portalOpenTime < 1.12f))
        raiseTarget = 1.0f;
    else if (holdKind != HoldKind::None)
        raiseTarget = std::clamp((holdTime - 0.14f) / 0.22f, 0.0f, 1.0f);
    gameState.handsRaise = approachRaiseBlend(gameState.handsRaise, raiseTarget, dt);
}

/* Input for the step */
StepInput Player::takeStepInput()
{
    StepInput input;
    if (overlay.uiMode == UiMode::Play) {
        input.forward = static_cast<float>(keyDown['W']) - static_cast<float>(keyDown['S']);
        input.strafe = static_cast<float>(keyDown['D']) - static_cast<float>(keyDown['A']);
        input.sprint = keyDown[VK_SHIFT];
        input.jump = jump;
        // A click that was pressed and released between two updates still counts, because click
        // remembers it.
        input.primary = click || primaryHeld;
    }
    // Cleared in all modes, so a jump or click made while a panel is open does not fire once play
    // resumes.
    jump = 0;
    click = 0;
    return input;
}

/* Substeps of at most 1/120 s */
bool Player::runSubsteps(float dt, StepInput input)
{
    const bool play = overlay.uiMode == UiMode::Play;
    const int substeps = substepCount(dt);
    const float step = dt / static_cast<float>(substeps);
    for (int i = 0; i < substeps; ++i) {
        stepTraveller(gameState, step, input);
        // Jump reaches the first substep alone, or one key press could act several times in a
        // frame. From the second substep on, primary follows the held button, using the UI mode
        // from the start of the frame.
        input.jump = 0;
        input.primary = play ? primaryHeld : 0;
        if (gameState.goHomeRequested) {
            gameState.goHomeRequested = false;
            enterWorld(gameState, World::Schematic);
            restoreShownItem();
            setUiMode(UiMode::IdCard);
            return false;
        }
        if (gameState.shatterTimer > 0.0f && overlay.uiMode != UiMode::Play)
            setUiMode(UiMode::Play);
        // An arrival begun by this substep stops the rest. Held input is cleared so that it does
        // not carry over, and the next updates count the pause down.
        if (gameState.materialiseTimer > 0.0f) {
            clearInput();
            break;
        }
    }
    return true;
}

void Player::render()
{
    // Resizes the overlay and renderer together, so that their sizes agree. A size with a zero
    // side is not applied, and a size equal to the current one is simply forgotten below.
    if (pendingWidth != 0 && pendingHeight != 0 &&
        (pendingWidth != graphics.clientWidth || pendingHeight != graphics.clientHeight)) {
        overlay.resize(static_cast<int>(pendingWidth), static_cast<int>(pendingHeight));
        graphics.resize(pendingWidth, pendingHeight);
    }
    if (pendingWidth != 0 && pendingHeight != 0) {
        pendingWidth = 0;
        pendingHeight = 0;
    }

    const bool connectionScreen = sessionApplied() && sessionStatus() != SessionStatus::online;
    if (loading || connectionScreen) {
        float fade = 1.0f;
        if (titleCard) {
            // Fades over the last 0.24 s of the title card with a smooth curve. At 1.84 s d is 0.5
            // and the fade 0.5; at 1.90 s d is 0.25 and the fade about 0.16.
            float d = std::clamp((1.96f - elapsed) / 0.24f, 0.0f, 1.0f);
            fade = (3.0f - 2.0f * d) * d * d;
        }
        overlay.drawLoadingScreen(1.0f, elapsed, fade, progress, connectionStatusText(sessionStatus()));
    } else if (overlay.uiMode == UiMode::IdCard) {
        /* The ID card screen over the Traveller preview */
        graphics.drawTravellerPreview(editedAvatar, false, nullptr, false);
        overlay.beginDraw();
        overlay.drawIdCard(editedAvatar,
                           profile.cardText.empty() ? cardDisplayText(profile.travellerNumber) : profile.cardText,
                           gameState);
        drawScreenDissolve(overlay, dissolveTimer);
    } else {
        /* The World view */
        if (overlay.uiMode == UiMode::Play) {
            // Picks a second World whose batches must survive besides the current one: the
            // destination of a portal, or the World the Traveller returns to after treatment.
            // Without it, that World's batches could be released just before they are needed.
            World keep = gameState.world;
            if (gameState.portal.open || gameState.summoning)
                keep = gameState.portal.destination;
            else if (gameState.world == World::Bounceback && gameState.care.careStage == CareStage::Treated)
                keep = gameState.care.careReturnWorld;
            graphics.releaseIdleWorldBatches(static_cast<int>(gameState.world), static_cast<int>(keep));
        }
        gameState.viewWidth = graphics.uiWidth;
        gameState.viewHeight = graphics.uiHeight;
        graphics.avatar = &ownAvatar;
        graphics.drawWorld(sceneFromGame(gameState, &ownAvatar.traveller), false);
        // The panels anchor to the hands: the palm points of this frame (or the last drawn).
        overlay.target.palmPoints = graphics.palmPoints;
        overlay.beginDraw();
        // Cleared even when the HUD is hidden, so regions from an earlier frame cannot be hit.
        overlay.hitRegions.clear();
        const bool hidden = overlay.hudHidden || gameState.materialiseTimer > 0.0f || gameState.shatterTimer > 0.0f ||
                            (seatedOnRide(gameState) && overlay.uiMode == UiMode::Play);
        if (!hidden) {
            overlay.drawHudPanel(gameState);
            overlay.drawNotice(gameState);
            switch (overlay.uiMode) {
            case UiMode::Destinations:
                // graphics.worlds must hold at least as many entries as cardPreviews, since one
                // index serves both.
                for (std::size_t w = 0; w < overlay.cardPreviews.size(); ++w)
                    overlay.cardPreviews[w] = graphics.worlds[w].preview;
                overlay.drawDestinationCards(gameState);
                break;
            case UiMode::Palm: overlay.drawPalmInventory(gameState); break;
            case UiMode::Hands: overlay.drawQuickSelect(gameState); break;
            default: overlay.drawPortalLabel(gameState); break;
            }
        }
    }
    overlay.endDraw();
    graphics.endUi(overlayImage(overlay));
}

// Clearing loading lets update move on to the ID card. The zeroed dissolve timer starts the screen
// dissolve, and the preview figure gets a 1.24 s arrival before it walks.
void Player::dismissTitleCard()
{
    titleCard = false;
    loading = false;
    overlay.artwork[0].reset();
    dissolveTimer = 0.0f;
    editedAvatar.animKind = 0;
    editedAvatar.walkPhase = 0.0f;
    editedAvatar.arrivalProgress = 0.0f;
    editedAvatar.arrivalDuration = 1.24f;
    playSoundEffect(Sound::Materialise);
}

void Player::captureCursor(bool allowed)
{
    if (testMode)
        return;
    // Before a profile is applied there is no session that could be lost, so the status counts
    // after that point.
    bool sessionUsable = !sessionApplied() || sessionStatus() == SessionStatus::online;
    if (allowed && active && !loading && sessionUsable && overlay.uiMode == UiMode::Play) {
        setCursorCaptured(window, true);
        // cursorClipped mirrors the captured state and must change along with it. If any condition
        // fails, a held cursor is released, even when the caller passed true.
        cursorClipped = 1;
    } else if (cursorClipped) {
        setCursorCaptured(window, false);
        cursorClipped = 0;
    }
}

void Player::useProfileDirectory(const std::filesystem::path& folder)
{
    loadProfileWallet(gameState.wallet, folder);
    profile.traveller.appearanceCode = defaultAppearanceCode;
    profile.travellerNumber = "000000000001";
}

void Player::enterStartWorld(bool enterOnArrival)
{
    resetAvatar(ownAvatar, profile, 0); // the World's figure is the profile's Traveller
    setUiMode(UiMode::Play);
    StartArrival arrival;
    arrival.appearanceCode = profile.traveller.appearanceCode;
    arrival.enterOnArrival = enterOnArrival;
    arrival.pendingWorld = static_cast<World>(graphics.replacedWorld);
    arrival.secondClient = secondClient;
    // The member function hides the free function of the same name, so the namespace must be
    // written out.
    talq::enterStartWorld(gameState, arrival);
    // The replaced World is used for one entry. It is cleared after arrival has taken its value,
    // so a later start does not go there again.
    graphics.replacedWorld = noReplacedWorld;
}

void Player::playSoundEffect(Sound sound)
{
    if (!testMode)
        audio.play(static_cast<int>(sound), static_cast<int>(gameState.world));
}

} // namespace talq
