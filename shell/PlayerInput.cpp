// The Player's window procedure: keys, raw mouse motion, buttons, holds that open panels,
// drags in the palm inventory and alias typing.

#include "shell/Player.h"

#include "constructs/Tables.h"
#include "gameplay/Bounceback.h"
#include "gameplay/Foundry.h"
#include "gameplay/Glove.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Market.h"
#include "gameplay/Portals.h"
#include "gameplay/OrbitPier.h"
#include "gameplay/Vehicles.h"
#include "gameplay/WalletFile.h"
#include "overlay/Controls.h"
#include "platform/Window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace talq {
// Sets a flag only. The matching releaseMouse does the clean-up, so a press that starts a drag or
// an action calls this to get its state cleared later.
void Player::captureMouse() { mouseCaptured = true; }

// Ends a capture by sending the Player its own WM_CAPTURECHANGED, so a normal release and a lost
// capture clear drags and holds in one place. Calling it without a capture does nothing.
void Player::releaseMouse()
{
    if (!mouseCaptured)
        return;
    // Has to come before the message, because that handler returns early while the flag is set.
    mouseCaptured = false;
    handleMessage(WM_CAPTURECHANGED, 0, 0);
}

// Entry point for all window input, called directly by tests as well. Every path returns 0, also
// for messages it does not handle.
LRESULT Player::handleMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam)
{
    /* Blocking while loading or while the connection is down */
    if (loading || (sessionApplied() && sessionStatus() != SessionStatus::online)) {
        // The title card can be dismissed during loading, but not while a session that is in use
        // is offline.
        if (titleCard && (!sessionApplied() || sessionStatus() == SessionStatus::online)) {
            if (message == WM_LBUTTONDOWN) {
                dismissTitleCard();
                return 0;
            }
            if (message == WM_KEYDOWN) {
                // Other keys are swallowed without effect, so nothing typed over the title card
                // reaches the game.
                if (wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == VK_SPACE)
                    dismissTitleCard();
                return 0;
            }
        }
        // Only mouse, key and character messages are blocked. Size, close and activation must
        // still work while loading, and raw mouse motion gets through to mouseLook, which makes
        // the same checks itself.
        if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_KEYDOWN || message == WM_KEYUP ||
            message == WM_CHAR)
            return 0;
    }

    switch (message) {
    case WM_DESTROY:
        if (!testMode)
            setCursorCaptured(window, false);
        running = 0;
        return 0;
    case WM_MOVE:
        if (cursorClipped)
            captureCursor(true);
        return 0;
    case WM_SIZE:
        // Minimising reports no useful size, so the last pending size is kept.
        if (wParam == SIZE_MINIMIZED)
            return 0;
        // The size is only noted here, not applied to the graphics.
        pendingWidth = static_cast<std::uint32_t>(lowWord(lParam));
        pendingHeight = static_cast<std::uint32_t>(highWord(lParam));
        if (cursorClipped)
            captureCursor(true);
        return 0;
    case WM_CLOSE:
        // Once a save has failed, closing does not try to write the wallet again.
        if (!gameState.wallet.saveFailed)
            saveWallet(gameState);
        running = 0;
        return 0;
    case WM_ACTIVATEAPP:
        active = wParam != 0 ? 1 : 0;
        if (active) {
            if (graphics.ready())
                captureCursor(true);
        } else {
            // Only an open panel is closed. The ID card has openPanel None, so switching to
            // another program does not throw away an unfinished edit.
            if (gameState.openPanel != OpenPanel::None)
                setUiMode(UiMode::Play);
            // A key released while another program has the focus is never reported here, so
            // without this it would stay down after the return.
            clearInput();
            releaseDrag();
            captureCursor(false);
        }
        return 0;
    case WM_INPUT: {
        // lParam holds a pointer to the packet. A null pointer or a packet from another device is
        // ignored.
        const auto* packet = reinterpret_cast<const RawMousePacket*>(lParam);
        if (packet && packet->size == 48 && packet->type == RIM_TYPEMOUSE)
            mouseLook(packet->lastX, packet->lastY);
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam < 256) {
            // Marked before onKeyDown runs, which reads this table for Ctrl. Auto-repeat marks the
            // key again but does not reach onKeyDown, so holding Tab starts a single hold.
            keyDown[wParam] = 1;
            if ((lParam & keyRepeatFlag) == 0)
                onKeyDown(static_cast<std::uint32_t>(wParam));
        }
        return 0;
    case WM_KEYUP:
        if (wParam < 256)
            keyDown[wParam] = 0;
        // The hold is still Tab only if it was let go early, which makes this a tap: it opens
        // Destinations or closes it. After a long hold togglePanel has already reset holdKind, so
        // the release does nothing.
        if (wParam == VK_TAB && holdKind == HoldKind::Tab) {
            holdKind = HoldKind::None;
            if (overlay.uiMode == UiMode::Destinations) {
                setUiMode(UiMode::Play);
            } else {
                setUiMode(UiMode::Destinations);
                // Parks the cursor far outside the layout so no control is hovered until the mouse
                // really moves.
                gameState.cursorPosition = {-1000.0f, -1000.0f};
                if (!testMode)
                    warpCursor(window, static_cast<int>(graphics.clientWidth / 2),
                               static_cast<int>(static_cast<float>(graphics.clientHeight) * 0.51f));
                playSoundEffect(Sound::Tap);
            }
        }
        return 0;
    case WM_CHAR: handleCharacter(static_cast<std::uint32_t>(wParam)); return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN: handlePointer(message, lParam); return 0;
    case WM_LBUTTONUP: handleDrop(lParam); return 0;
    case WM_RBUTTONDOWN: beginHold(HoldKind::RightButton); return 0;
    case WM_RBUTTONUP:
        // As with Tab, a release counts only while the hold is pending. Once togglePanel has run,
        // letting go of the button must not toggle the panel back.
        if (holdKind == HoldKind::RightButton) {
            holdKind = HoldKind::None;
            togglePanel(HoldKind::RightButton, false);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // While the flag is set the capture is still wanted, so the message is ignored.
        // releaseMouse clears the flag first and so gets past this line.
        if (mouseCaptured)
            return 0;
        primaryHeld = 0;
        dragRow = -1;
        gameState.draggedItem = -1;
        clearHoldState(gameState);
        return 0;
    default: return 0;
    }
}

// Takes text only for the open alias field on the ID card. It filters what can be typed, while the
// full alias rule is applied at confirm: "Ae " can be typed but is refused there.
void Player::handleCharacter(std::uint32_t character)
{
    if (overlay.uiMode != UiMode::IdCard || !editedAvatar.aliasEditing)
        return;
    std::string& alias = editedAvatar.traveller.alias;
    if (character == VK_BACK) {
        if (editedAvatar.aliasSelectAll)
            alias.clear();
        else if (!alias.empty())
            alias.pop_back();
        editedAvatar.aliasSelectAll = 0;
        return;
    }
    const bool letter = (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
    const bool digit = character >= '0' && character <= '9';
    if (character > 127 || !(letter || digit || character == ' ' || character == '-' || character == '_'))
        return;
    // Runs after the filter, so a refused character leaves both selection and text alone. An
    // accepted one replaces everything: with "Veris" selected, K gives "K".
    if (editedAvatar.aliasSelectAll) {
        alias.clear();
        editedAvatar.aliasSelectAll = 0;
    }
    // A blank is taken only after another character. Characters past the length limit are dropped
    // without notice.
    if (alias.size() < maxAliasLength && (character != ' ' || !alias.empty()))
        alias.push_back(static_cast<char>(character));
}

void Player::handlePointer(std::uint32_t message, LPARAM lParam)
{
    // No client area yet means no scale, and the division below would be by zero.
    if (graphics.clientWidth == 0)
        return;
    const float scale = graphics.uiWidth / static_cast<float>(graphics.clientWidth);
    const float x = static_cast<float>(lparamX(lParam)) * scale;
    const float y = static_cast<float>(lparamY(lParam)) * scale;
    const bool press = message == WM_LBUTTONDOWN;

    // The card has its own regions and handles both messages completely, so nothing below runs for
    // it. A move updates the hover, and a press also acts on the control hit.
    if (overlay.uiMode == UiMode::IdCard) {
        const int id = hitTestRegions(overlay.idCardRegions, x, y, 0);
        editedAvatar.cardHoverId = id;
        if (press && id > 0)
            handleIdCardInput(id);
        return;
    }

    /* The VOX emblem reacts to a click */
    const float cx = graphics.uiWidth / 2 + 40.0f;
    // The emblem's box reaches 20 units each way from its centre. With a UI width of 1600 the
    // centre is x 840, so presses from 820 to 860 and y 50 to 90 count. It is tested before the
    // mode, so it works over an open panel too, and the press goes no further.
    if (press && !overlay.hudHidden && gameState.shatterTimer <= 0.0f && gameState.materialiseTimer <= 0.0f &&
        std::fabs(x - cx) <= 20.0f && std::fabs(y - 70.0f) <= 20.0f) {
        overlay.emblemTimer = 0.76f;
        return;
    }

    if (overlay.uiMode != UiMode::Play) {
        gameState.cursorPosition = {x, y};
        const int hover = overlay.hitTest(x, y);
        // The hover clock restarts only when the control changes, not on each small move within
        // it.
        if (hover != overlay.hoverId) {
            overlay.hoverId = hover;
            gameState.hoverRow = hover;
            gameState.hoverTime = 0.0f;
        }
        if (!press) {
            // A press becomes a drag only after more than 5 units of travel. A move of 3 across
            // and 4 down is exactly 5 and still counts as a click.
            if (dragRow >= 0 && std::hypot(x - dragStartX, y - dragStartY) > 5.0f)
                gameState.draggedItem = controlModule(dragRow);
            return;
        }
        const bool palmCell = isPalmCell(hover);
        const bool fittedSlot = isModuleSlot(hover) && isUpgradeInstalled(gameState.wallet, moduleOfSlot(hover));
        // The press only remembers where it began, and handleDrop decides between click and drag
        // at the release. A fitted slot pressed while a module is carried is left to
        // clickPanelControl, which tries to fit the carried one.
        if (overlay.uiMode == UiMode::Palm && (palmCell || (fittedSlot && gameState.carriedModule < 0))) {
            dragStartX = x;
            dragStartY = y;
            dragRow = hover;
            captureMouse();
        } else if (hover >= 0 || gameState.openPanel == OpenPanel::None) {
            // Without an open panel this call returns at once, so such a press has no effect.
            clickPanelControl(hover);
        } else if (gameState.carriedModule < 0) {
            // A press beside all controls closes the panel. If a module is being carried, the
            // first such press only puts it down.
            setUiMode(UiMode::Play);
        } else {
            gameState.carriedModule = -1;
        }
        return;
    }

    if (press && gameState.shatterTimer <= 0.0f) {
        // This press skips the rest of the materialise effect and is used up by it, so the player
        // does not also act by accident.
        if (gameState.materialiseTimer > 0.0f)
            gameState.materialiseTimer = 0.0f;
        else
            primaryAction();
    }
}

// Finishes a palm drag if there is one, and then clears held state for every release of the left
// button, also in play.
void Player::handleDrop(LPARAM lParam)
{
    if (dragRow >= 0 && overlay.uiMode == UiMode::Palm && graphics.clientWidth != 0) {
        const float scale = graphics.uiWidth / static_cast<float>(graphics.clientWidth);
        const float x = static_cast<float>(lparamX(lParam)) * scale;
        const float y = static_cast<float>(lparamY(lParam)) * scale;
        const int h = overlay.hitTest(x, y);
        // The distance is tested again because the button may come up far away without a move
        // message in between.
        const bool moved = gameState.draggedItem >= 0 || std::hypot(x - dragStartX, y - dragStartY) > 5.0f;
        // The start is copied and the drag fields are reset before anything acts on it, so no call
        // below sees a drag still running.
        const int from = dragRow;
        gameState.draggedItem = -1;
        dragRow = -1;
        if (isPalmCell(from)) {
            const int cell = moduleOfCell(from);
            if (!moved) {
                // A click picks the module up, and a second click on the same cell puts it down
                // again.
                gameState.carriedModule = gameState.carriedModule == cell ? -1 : cell;
            } else if (isModuleSlot(h)) {
                // The carried module is dropped whether or not the slot accepts it. Releasing a
                // drag over something other than a slot changes nothing.
                if (!toggleModule(gameState, cell, moduleOfSlot(h), false))
                    deny(gameState);
                gameState.carriedModule = -1;
            }
        } else {
            const int slot = moduleOfSlot(from);
            // A fitted module reacts to a plain click, or to being dropped on the palm cells or
            // one of the two tools. Let go anywhere else, it stays fitted.
            if (!moved || h >= palmCellBase || h == axeControl || h == pickaxeControl)
                toggleModule(gameState, slot, slot, true);
        }
    }
    primaryHeld = 0;
    clearHoldState(gameState);
    releaseMouse();
}

// Tests run from the most exclusive state to the least, and most of them use up the key. Keep that
// order: Escape, for example, must close a panel before it can touch a portal.
void Player::onKeyDown(std::uint32_t key)
{
    GameState& game = gameState;
    if (overlay.uiMode == UiMode::IdCard) {
        // During the scan no key may change the card or confirm it again.
        if (editedAvatar.arrivalTimer > 0.0f)
            return;
        if (key == VK_RETURN)
            handleIdCardInput(cardConfirm);
        else if (key == VK_TAB && !editedAvatar.profileSet)
            handleIdCardInput(cardAliasField);
        else if (key == 'A' && keyDown[VK_CONTROL] && editedAvatar.aliasEditing)
            editedAvatar.aliasSelectAll = 1;
        return;
    }
    if (game.shatterTimer > 0.0f)
        return;
    // Space and Escape skip the effect, and other keys are swallowed until it ends.
    if (game.materialiseTimer > 0.0f) {
        if (key == VK_SPACE || key == VK_ESCAPE)
            game.materialiseTimer = 0.0f;
        return;
    }
    if (overlay.uiMode != UiMode::Play && key == VK_ESCAPE) {
        setUiMode(UiMode::Play);
        playSoundEffect(Sound::Tap);
        return;
    }
    if (overlay.uiMode == UiMode::Play) {
        /* World-specific states first */
        if (careSceneRunning(game)) {
            const bool leaves = key == 'W' || key == 'A' || key == 'S' || key == 'D' || key == VK_SPACE ||
                                key == VK_ESCAPE || key == VK_TAB;
            if (leaves)
                leaveCareScene(game);
            // handleMessage has already marked this key as down. Clearing it keeps the key that
            // leaves the scene from also moving the player.
            clearInput();
            return;
        }
        if (seatedOnRide(game)) {
            if (key == VK_ESCAPE) {
                leaveRide(game, false);
                clearInput();
            }
            return;
        }
        if (heldByVehicle(game))
            return;
        if (key == VK_ESCAPE) {
            // Escape undoes one thing per press: first a held action or lever, then a summoning,
            // then an open portal.
            if (game.holding || leverBeingPulled(game)) {
                clearHoldState(game);
                return;
            }
            if (game.summoning)
                cancelPortalSummon(game);
            else if (game.portal.open)
                game.portal = Portal{};
            playSoundEffect(Sound::Tap);
            return;
        }
    }
    if (key == VK_TAB)
        beginHold(HoldKind::Tab);
    else if (key == VK_SPACE && overlay.uiMode == UiMode::Play)
        jump = 1;
}

// Turns raw motion into view angles, in play only. The loading and session checks are repeated
// here because WM_INPUT is not stopped by the block in handleMessage.
void Player::mouseLook(int dx, int dy)
{
    GameState& game = gameState;
    if (careSceneRunning(game) && !game.cameraOverride)
        return;
    const bool sessionUsable = !sessionApplied() || sessionStatus() == SessionStatus::online;
    if (overlay.uiMode != UiMode::Play || !active || loading || !sessionUsable || game.shatterTimer > 0.0f ||
        game.materialiseTimer > 0.0f)
        return;
    // Zooming slows the view by up to 34 percent. 100 counts turn it by 0.21 without zoom and by
    // 0.1386 at full zoom.
    const float scale = (1.0f - 0.34f * game.zoomBlend) * 0.0021f;
    if (seatedOnRide(game)) {
        // On a ride only the seat's own look angles change, within limits, and the player's yaw
        // and pitch keep their values for afterwards.
        game.rides.seatLookYaw = std::clamp(game.rides.seatLookYaw + static_cast<float>(dx) * scale, -1.94f, 1.94f);
        game.rides.seatLookPitch = std::clamp(game.rides.seatLookPitch - static_cast<float>(dy) * scale, -1.09f, 1.26f);
        return;
    }
    game.yaw += static_cast<float>(dx) * scale;
    // Moving the mouse down gives a positive dy, so it is subtracted. The limit of 1.48 stays just
    // short of a quarter turn, 1.571, so the view never points straight up or down.
    game.pitch = std::clamp(game.pitch - static_cast<float>(dy) * scale, -1.48f, 1.48f);
}

// Starts at most one hold, and none while another activity or a drag has the player. A refused
// press leaves holdKind as it is, so its release does not open a panel either.
void Player::beginHold(HoldKind kind)
{
    const GameState& game = gameState;
    if (careSceneRunning(game) || game.materialiseTimer > 0.0f || seatedOnRide(game) || heldByVehicle(game) ||
        game.holding || overlay.uiMode == UiMode::IdCard || game.shatterTimer > 0.0f || holdKind != HoldKind::None ||
        game.summoning || dragRow >= 0)
        return;
    holdKind = kind;
    holdTime = 0.0f;
}

void Player::togglePanel(HoldKind kind, bool longHold)
{
    // Tab has two panels, Palm for a long hold and Destinations for a short one. The right button
    // means Hands for both.
    const UiMode mode = kind == HoldKind::Tab ? (longHold ? UiMode::Palm : UiMode::Destinations) : UiMode::Hands;
    holdKind = HoldKind::None;
    holdTime = 0.0f;
    // The same gesture closes the panel it opened. From a different panel it switches straight
    // over.
    if (overlay.uiMode == mode) {
        setUiMode(UiMode::Play);
        return;
    }
    setUiMode(mode);
    gameState.cursorPosition = {-1000.0f, -1000.0f};
    if (!testMode)
        warpCursor(window, static_cast<int>(graphics.clientWidth / 2),
                   static_cast<int>(static_cast<float>(graphics.clientHeight) * 0.51f));
    playSoundEffect(Sound::Tap);
}

// The left button in play. Interaction comes first, then the relay lever, and the held item or
// glove only if neither took the press.
void Player::primaryAction()
{
    GameState& game = gameState;
    if (game.world == World::Bounceback) {
        if (benchPress(game))
            return;
    } else if (seatedOnRide(game) || heldByVehicle(game)) {
        return;
    }
    if (marketLiftMoving(game) || game.summoning || game.shatterTimer > 0.0f)
        return;

    if (!beginInteraction(game) && !grabRelayLever(game)) {
        // In these worlds a press that finds nothing to interact with uses no tool.
        const bool noTools = game.world == World::OrbitPier || game.world == World::Bounceback ||
                             (game.world == World::BigMarket && definitionOf(World::BigMarket).hall.present);
        if (!noTools) {
            if (isHoldable(currentItem(game)))
                click = primaryHeld = 1;
            else
                gloveGrab(game);
        }
    }
    // Done for each press that gets this far, tool or not, so that the release passes through
    // releaseMouse.
    captureMouse();
}

// The one way to change screens. It ends drags, holds and pressed keys of the old screen first, so
// none of them carries over.
void Player::setUiMode(UiMode mode)
{
    releaseMouse();
    gameState.hoverRow = -1;
    gameState.hoverTime = 0.0f;
    gameState.pressedRow = -1;
    gameState.viewWidth = graphics.uiWidth;
    gameState.viewHeight = graphics.uiHeight;

    clearInput();

    overlay.uiMode = mode;
    overlay.hoverId = -1;
    // Regions belong to the screen that drew them. Until the next render a click finds nothing
    // instead of hitting an old control.
    overlay.hitRegions.clear();

    if (mode == UiMode::IdCard) {
        // Opening the card always starts again from the profile, so edits that were not saved are
        // lost.
        resetAvatar(editedAvatar, profile, 1);
        overlay.idCardRegions.clear();
        gameState.openPanel = OpenPanel::None;
        captureCursor(false);
        return;
    }
    gameState.handsPanel = mode == UiMode::Hands;
    gameState.openPanel = mode == UiMode::Destinations ? OpenPanel::Destinations
                          : mode == UiMode::Hands      ? OpenPanel::Hands
                          : mode == UiMode::Palm       ? OpenPanel::Palm
                                                       : OpenPanel::None;
    if (gameState.openPanel != OpenPanel::None) {
        gameState.panelClock = 0.0f;
        gameState.pressBlend = 0.0f;
        gameState.zoom = false;
        // The palm is raised from the start only for a different panel, so reopening the one last
        // shown does not restart that movement.
        if (gameState.panelShown != gameState.openPanel)
            gameState.palmRaise = 0.0f;
        gameState.cursorPosition = {-1000.0f, -1000.0f};
    }
    // Play needs the cursor captured for looking around, while panels need it free to point.
    captureCursor(mode == UiMode::Play);
}

// Forgets every key and button still down, along with any hold, drag or carried module. Keys count
// as up until their next key-down message arrives.
void Player::clearInput()
{
    // sizeof covers the whole table only because keyDown is an array. With a pointer it would
    // clear just a few bytes.
    std::memset(keyDown, 0, sizeof keyDown);
    click = 0;
    primaryHeld = 0;
    jump = 0;
    holdKind = HoldKind::None;
    holdTime = 0.0f;
    dragRow = -1;
    clearHoldState(gameState);
    gameState.carriedModule = -1;
}

void Player::releaseDrag()
{
    gameState.pressedRow = -1;
    gameState.pressBlend = 0.0f;
    gameState.hands.panelBlend = 0.0f;
    releaseMouse();
}

// Acts on a press that did not start a drag. An id below 0 means no control and is ignored.
void Player::clickPanelControl(int id)
{
    GameState& game = gameState;
    if (game.shatterTimer > 0.0f || id < 0 || game.openPanel == OpenPanel::None)
        return;
    if (overlay.uiMode == UiMode::Destinations) {
        if (!isWorldCard(id) && id != idCardButton)
            return;
        // The ID card button shares the path of the world cards: it goes to Schematic with the
        // home flag set. The panel closes only if the choice is accepted.
        const bool home = id == idCardButton;
        if (chooseDestination(game, home ? World::Schematic : worldOfCard(id), home))
            setUiMode(UiMode::Play);
        return;
    }
    const std::int32_t item = controlItem(id);
    if (item != noControlItem) {
        // A successful choice closes the panel, and a refused one leaves it open for another.
        if (!equip(game, item))
            deny(game);
        else
            setUiMode(UiMode::Play);
        return;
    }
    if (id == sortToggleControl && togglePalmSort(game))
        return;
    if (isModuleSlot(id)) {
        const int slot = moduleOfSlot(id);
        if (game.carriedModule >= 0) {
            // On refusal the module stays carried so that another slot can be tried, unlike a
            // failed drop in handleDrop, which lets go of it.
            if (toggleModule(game, game.carriedModule, slot, false))
                game.carriedModule = -1;
            else
                deny(game);
        } else if (game.wallet.fittedModules & (1u << slot)) {
            // With nothing carried, a press acts only on a slot whose bit is set in fittedModules:
            // slot 5 is tested with 1 << 5, or 32. An empty slot does nothing.
            toggleModule(game, slot, slot, true);
        }
    }
}

} // namespace talq
