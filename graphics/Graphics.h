#pragma once
// The renderer: the GL context's render surfaces and the frame's final image. Every target is
// a framebuffer object, so the same pixels exist with or without a window. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace talq {

struct NativeWindow;

// A render target: a texture (or multisampled renderbuffer) and its framebuffer.
struct RenderSurface {
    std::uint32_t framebuffer = 0;
    std::uint32_t texture = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct Graphics {
    NativeWindow* window = nullptr; // not owned
    RenderSurface backBuffer;       // RGBA8, row 0 at the top
    std::uint32_t clientWidth = 0;  // back-buffer size in pixels
    std::uint32_t clientHeight = 0;
    float uiWidth = 1440.0f; // overlay units
    float uiHeight = 810.0f;
    bool software = false; // the GL renderer rasterises in software
    std::uint32_t msaaSamples = 1;
    std::string adapterName;
    std::int32_t replacedWorld = 7; // the World a command-line Construct file replaced; 7 none

    Graphics() = default;
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;
    ~Graphics();
    // Releases every GL object; the context must be current. Safe to call twice.
    void release();

    // Brings the renderer up on the window's current context; reports loading progress.
    void initialise(NativeWindow* window, std::uint32_t width, std::uint32_t height, bool forceSoftware,
                    bool deviceOnly, const std::function<void(float)>& progress);
    // Rebuilds every size-dependent surface; nothing without a device or with a zero size.
    void resize(std::uint32_t width, std::uint32_t height);
    void createRenderSurface(RenderSurface& surface, std::uint32_t width, std::uint32_t height);
    // Ends the frame's 2D drawing on the back buffer.
    void endUi();
    // Copies the back buffer to the window, flipped, and shows it. Nothing without a window.
    void present(int interval);
    // Clears the back buffer to a 0xRRGGBB colour (scissor and masks reset first).
    void clearBackBuffer(std::uint32_t colour);
    // The back buffer as RGBA bytes, top row first.
    std::vector<std::uint8_t> readBackBuffer() const;

    bool ready() const { return backBuffer.framebuffer != 0; }
};

// Overlay size for a client size: width max(1160, 810 w / h), height keeping the aspect.
void uiSizeFor(std::uint32_t width, std::uint32_t height, float& uiWidth, float& uiHeight);

} // namespace talq
