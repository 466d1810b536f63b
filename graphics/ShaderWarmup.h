#pragma once
// Warming the driver's shader cache ahead of the renderer. Workers, each with a GL context of its
// own (no object shared with the renderer's), compile and link programs of the world shader
// source and draw each once in the pipeline states the renderer draws it in, into small stand-in
// targets and textures of the same formats and shapes. A software rasteriser generates code per
// program and state at its first draw and keeps it in its disk cache, as the compiler keeps its
// linked programs, so the renderer's own builds and first draws of the same programs load instead
// of compiling. Only timing changes: what the warm-up missed or has not reached yet, the renderer
// builds itself as before.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace talq {

// What a draw's shader code depends on of a bound texture: its target and format, whether each
// extent is a power of two, and whether it has more than one level.
struct TextureShape {
    std::uint32_t target = 0; // GL_TEXTURE_2D or GL_TEXTURE_2D_ARRAY; 0: none bound
    std::uint32_t format = 0; // sized internal format
    bool potWidth = true;
    bool potHeight = true;
    bool potLayers = true;
    bool mipmapped = false;
};
// The shape of a texture of the current context; none for texture 0.
TextureShape textureShape(std::uint32_t texture, std::uint32_t target);

// The pipeline state of one of the renderer's draws: the textures of units 0..10 (unit 2 with the
// comparing shadow sampler, the others with the linear clamping one), the colour target's format
// (0: none) and writes, and the depth target (D32F; reversed test with writes).
struct WarmState {
    std::array<TextureShape, 11> units{};
    std::uint32_t colourFormat = 0;
    bool colourWrites = true;
    bool depth = true;
    bool mesh = true; // the Vertex layout with clip distance 0; else the full-screen triangle
};

bool sameState(const WarmState& a, const WarmState& b);
bool sameStates(const std::vector<WarmState>& a, const std::vector<WarmState>& b);

// The first-person hand program's source (entries handVS and handPS, the hand vertex layout).
std::span<const std::uint8_t> handShaderSource();

// One program: its vertex and fragment entries (fragment may be null) with the defines the
// renderer compiles each with, and the states to draw it in (none: compiled and linked only).
// `name` tells the programs apart for promote and wait.
struct WarmProgram {
    std::string name;
    const char* vertexEntry = nullptr;
    std::string vertexDefines;
    const char* fragmentEntry = nullptr;
    std::string fragmentDefines;
    std::vector<WarmState> states;
    // The hand program instead (handShaderSource, its layout, clip distance 0 as `mesh` says).
    bool hand = false;
};

class ShaderWarmup {
public:
    ShaderWarmup() = default;
    ShaderWarmup(const ShaderWarmup&) = delete;
    ShaderWarmup& operator=(const ShaderWarmup&) = delete;
    ~ShaderWarmup() { stop(); }

    // Starts up to `workers` threads on `source`; a worker whose context names another renderer
    // than `renderer` ends at once. Nothing when running.
    void start(const char* source, int workers, const std::string& renderer);
    bool running() const { return !threads.empty(); }
    // Queues programs, at the front (ahead of everything queued) or at the back.
    void add(std::vector<WarmProgram> programs, bool front);
    // Whether the program of this name has been warmed (or failed to build) by a worker.
    bool finishedProgram(const std::string& name) const;
    // Drops what is queued; the running programs finish.
    void clear();
    // Moves the queued programs of these names to the front, in this order.
    void promote(const std::vector<std::string>& names);
    // Waits until the programs of these names (queued, running or done) are done, calling `tick`
    // about every 40 ms with the share of them done. Returns early when no worker is left.
    void wait(const std::vector<std::string>& names, const std::function<void(float)>& tick);
    // Drops what is queued, lets the running programs finish and joins the workers.
    void stop();

private:
    void work(const std::string& renderer);

    const char* source = nullptr;
    std::vector<std::thread> threads;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<WarmProgram> queue;
    std::set<std::string> finished; // names of the programs done
    int live = 0;                   // workers that may still take programs
    bool stopping = false;
};

} // namespace talq
