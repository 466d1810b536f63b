#include "shell/Player.h"

#include "platform/Image.h"
#include "platform/System.h"
#include "platform/Window.h"
#include "resources/Resources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace talq {
namespace {

constexpr std::uint32_t loadingBackground = 0x050A14;

} // namespace

float clampFrameStep(float seconds, bool background)
{
    return background ? std::clamp(seconds, 0.001f, 0.15f) : std::clamp(seconds, 0.0001f, 0.1f);
}

int substepCount(float dt) { return std::max(1, static_cast<int>(std::ceil(120.0f * dt))); }

void clientSizeForWorkArea(int workWidth, int workHeight, int& width, int& height)
{
    width = std::min({(workHeight - 135) * 16 / 9, workWidth - 90, 1600});
    height = width * 9 / 16;
}

Player::~Player()
{
    if (!testMode && cursorClipped)
        setCursorCaptured(window, false);
    // The graphics objects belong to this window's context.
    if (window) {
        makeCurrent(window);
        graphics.release();
        destroyWindow(window);
        window = nullptr;
    }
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
        window = createWindow("TALQ", area.x + (area.width - width) / 2, area.y + (area.height - height) / 2,
                              width, height);
        setMinimumSize(window, 800, 520);
        std::span<const std::uint8_t> iconBytes = findResource(101);
        if (!iconBytes.empty()) {
            Image icon = decodePng(iconBytes);
            setWindowIcon(window, static_cast<int>(icon.width), static_cast<int>(icon.height), icon.rgba.data());
        }
        if (!relativeMouseAvailable(window))
            throw std::runtime_error("Mouse input unavailable");
        int w = 0;
        int h = 0;
        clientSize(window, w, h);
        if (w > 0 && h > 0) {
            width = w;
            height = h;
        }
    }

    loading = true;
    createStart = steadySeconds();
    auto loadingProgress = [this](float value) {
        elapsed = static_cast<float>(steadySeconds() - createStart);
        showProgress(value);
    };
    graphics.initialise(window, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), false, false,
                        loadingProgress);

    pendingWidth = 0;
    pendingHeight = 0;
    showProgress(0.94f);

    if (!testMode)
        audio.start(ClipSource{});

    if (testMode) {
        loading = false;
        return;
    }
    showProgress(1.0f);
    storageFolder = localDataFolder() / "TALQ" / (secondClient ? "Second client" : "Client");
    elapsed = 0.0f;
    active = hasFocus(window) ? 1 : 0;
    captureCursor(active != 0);
}

void Player::showProgress(float loadProgress)
{
    (void)loadProgress;
    graphics.clearBackBuffer(loadingBackground);
    graphics.endUi();
    if (testMode)
        return;
    graphics.present(0);
    showWindow(window);
}

void Player::run()
{
    double previous = steadySeconds();
    while (running) {
        dispatchMessages(window, [this](const WindowMessage& m) { handleMessage(m.message, m.wParam, m.lParam); });
        if (!running)
            break;
        audio.updateMix(MixInput{}, !active);
        double now = 0.0;
        if (isMinimised(window) || !active) {
            sleepMilliseconds(45);
            now = steadySeconds();
            update(clampFrameStep(static_cast<float>(now - previous), true));
        } else {
            now = steadySeconds();
            update(clampFrameStep(static_cast<float>(now - previous), false));
            render();
            graphics.present(1);
        }
        if (!running)
            break;
        previous = now;
    }
}

void Player::update(float dt)
{
    // Online stage: before the first welcome (and after a loss) only the connection advances.
    if ((!testMode || networkThreadRunning()) && (loading || sessionApplied())) {
        if (sessionStatus() != 100) {
            if (cursorClipped) {
                clearInput();
                releaseDrag();
                if (!testMode)
                    setCursorCaptured(window, false);
                cursorClipped = 0;
            }
            titleCard = false;
            elapsed += dt;
            progress = std::max(static_cast<float>(sessionStatus()) * 0.01f, 0.0f);
            return;
        }
    }
    if (loading) {
        if (titleCard) {
            elapsed += dt;
            if (elapsed >= 1.96f)
                dismissTitleCard();
        }
        return;
    }
    if (dissolveTimer < 1.56f)
        dissolveTimer = std::min(dissolveTimer + dt, 1.56f);
}

void Player::render()
{
    if (pendingWidth != 0 && pendingHeight != 0 &&
        (pendingWidth != graphics.clientWidth || pendingHeight != graphics.clientHeight))
        graphics.resize(pendingWidth, pendingHeight);
    if (pendingWidth != 0 && pendingHeight != 0) {
        pendingWidth = 0;
        pendingHeight = 0;
    }
    graphics.clearBackBuffer(loadingBackground);
    graphics.endUi();
}

void Player::dismissTitleCard()
{
    titleCard = false;
    loading = false;
    dissolveTimer = 0.0f;
}

void Player::captureCursor(bool allowed)
{
    if (testMode)
        return;
    bool sessionUsable = !sessionApplied() || sessionStatus() == 100;
    if (allowed && active && !loading && sessionUsable) {
        setCursorCaptured(window, true);
        cursorClipped = 1;
    } else if (cursorClipped) {
        setCursorCaptured(window, false);
        cursorClipped = 0;
    }
}

void Player::clearInput()
{
    std::memset(keyDown, 0, sizeof keyDown);
    click = 0;
    primaryHeld = 0;
    jump = 0;
    holdKind = 0;
    holdTime = 0.0f;
    dragRow = -1;
}

void Player::releaseDrag() {}

void Player::playSoundEffect(int sound)
{
    if (!testMode)
        audio.play(sound, 0);
}

LRESULT Player::handleMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        if (!testMode)
            setCursorCaptured(window, false);
        running = 0;
        return 0;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED)
            return 0;
        pendingWidth = static_cast<std::uint32_t>(lowWord(lParam));
        pendingHeight = static_cast<std::uint32_t>(highWord(lParam));
        if (cursorClipped)
            captureCursor(true);
        return 0;
    case WM_CLOSE:
        running = 0;
        return 0;
    case WM_ACTIVATEAPP:
        active = wParam != 0 ? 1 : 0;
        if (active) {
            if (graphics.ready())
                captureCursor(true);
        } else {
            clearInput();
            releaseDrag();
            captureCursor(false);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam < 256)
            keyDown[wParam] = 1;
        return 0;
    case WM_KEYUP:
        if (wParam < 256)
            keyDown[wParam] = 0;
        return 0;
    default:
        return 0;
    }
}

} // namespace talq
