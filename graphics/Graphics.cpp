#include "graphics/Graphics.h"

#include "geometry/Format.h"
#include "platform/Window.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace talq {
namespace {

void releaseSurface(RenderSurface& surface)
{
    if (surface.framebuffer)
        glDeleteFramebuffers(1, &surface.framebuffer);
    if (surface.texture)
        glDeleteTextures(1, &surface.texture);
    surface = RenderSurface{};
}

bool namesSoftwareRenderer(const char* renderer)
{
    if (!renderer)
        return false;
    return std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") || std::strstr(renderer, "swrast");
}

} // namespace

void uiSizeFor(std::uint32_t width, std::uint32_t height, float& uiWidth, float& uiHeight)
{
    uiWidth = std::max(810.0f * static_cast<float>(width) / static_cast<float>(height), 1160.0f);
    uiHeight = uiWidth * static_cast<float>(height) / static_cast<float>(width);
}

Graphics::~Graphics() { release(); }

void Graphics::release() { releaseSurface(backBuffer); }

void Graphics::initialise(NativeWindow* target, std::uint32_t width, std::uint32_t height, bool forceSoftware,
                          bool deviceOnly, const std::function<void(float)>& progress)
{
    (void)deviceOnly;
    window = target;
    makeCurrent(window);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer)
        throw std::runtime_error(formatFailure("Graphics device", 0x887A0004u));
    adapterName = renderer;
    software = forceSoftware || namesSoftwareRenderer(renderer);
    resize(width, height);
    if (progress)
        progress(0.06f);
}

void Graphics::createRenderSurface(RenderSurface& surface, std::uint32_t width, std::uint32_t height)
{
    releaseSurface(surface);
    glCreateTextures(GL_TEXTURE_2D, 1, &surface.texture);
    glTextureStorage2D(surface.texture, 1, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glTextureParameteri(surface.texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(surface.texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glCreateFramebuffers(1, &surface.framebuffer);
    glNamedFramebufferTexture(surface.framebuffer, GL_COLOR_ATTACHMENT0, surface.texture, 0);
    if (glCheckNamedFramebufferStatus(surface.framebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        releaseSurface(surface);
        throw std::runtime_error(formatFailure("Render surface", 0x80070057u));
    }
    surface.width = width;
    surface.height = height;
}

void Graphics::resize(std::uint32_t width, std::uint32_t height)
{
    if (window == nullptr || width == 0 || height == 0)
        return;
    makeCurrent(window);
    clientWidth = width;
    clientHeight = height;
    uiSizeFor(width, height, uiWidth, uiHeight);
    createRenderSurface(backBuffer, width, height);
}

void Graphics::endUi() {}

void Graphics::present(int interval)
{
    if (!hasWindow(window) || !ready())
        return;
    int w = 0;
    int h = 0;
    clientSize(window, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Row 0 of the back buffer is the top of the picture; the window's row 0 is its bottom.
    glBlitNamedFramebuffer(backBuffer.framebuffer, 0, 0, 0, static_cast<GLint>(clientWidth),
                           static_cast<GLint>(clientHeight), 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    if (!presentWindow(window, interval))
        throw std::runtime_error(formatFailure("Display", 0x887A0001u));
}

void Graphics::clearBackBuffer(std::uint32_t colour)
{
    if (!ready())
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, backBuffer.framebuffer);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(colour & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

std::vector<std::uint8_t> Graphics::readBackBuffer() const
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(clientWidth) * clientHeight * 4);
    if (!ready())
        return pixels;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // With the upper-left origin, framebuffer row 0 is the top of the picture.
    glGetTextureImage(backBuffer.texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size()),
                      pixels.data());
    return pixels;
}

} // namespace talq
