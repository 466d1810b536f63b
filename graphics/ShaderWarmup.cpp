/*
 * Worker threads build shader programs taken from one shared queue and draw three vertices with
 * each in its listed states, every worker in its own headless context. start launches the threads,
 * each running work, which takes the front program, hands it to warm and records its name in
 * finished; wait and finishedProgram read that set. The queue, finished, live and stopping are
 * shared under one mutex, and one condition variable announces new programs, finished ones, a stop
 * and a leaving worker. start has to come before add, which ignores programs while no threads
 * exist. stop joins the threads and forgets the finished names.
 */
#include "graphics/ShaderWarmup.h"

#include "geometry/Vertex.h"
#include "graphics/Graphics.h"
#include "graphics/Shaders.h"
#include "platform/Window.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace talq {
namespace {

// Clearing the lowest set bit leaves nothing only when one bit was set: 8 & 7 is 0, 6 & 5 is 4.
// Zero and negative sizes count as no power of two.
bool powerOfTwo(GLint size) { return size > 0 && (size & (size - 1)) == 0; }

bool sameShape(const TextureShape& a, const TextureShape& b)
{
    return a.target == b.target && a.format == b.format && a.potWidth == b.potWidth && a.potHeight == b.potHeight &&
           a.potLayers == b.potLayers && a.mipmapped == b.mipmapped;
}

// The GL objects a worker draws with, made when first needed and kept for its later programs.
struct StandIns {
    std::vector<std::pair<TextureShape, GLuint>> textures;
    std::vector<std::pair<std::pair<GLenum, bool>, GLuint>> framebuffers;
    // Textures attached to the framebuffers. Deleting a framebuffer leaves its attachments alive,
    // so they are listed here for the destructor.
    std::vector<GLuint> surfaces;
    GLuint meshLayout = 0;
    GLuint handLayout = 0;
    GLuint emptyLayout = 0;
    GLuint vertices = 0;
    GLuint frame = 0;
    GLuint handBlock = 0;
    GLuint linear = 0;
    GLuint shadow = 0;

    // Needs the worker's context to be current. The state set here holds for the context's whole
    // life; draw changes only what differs between states.
    StandIns()
    {
        glDisable(GL_DITHER);
        glDisable(GL_CULL_FACE);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glDisable(GL_BLEND);
        glEnable(GL_SCISSOR_TEST);
        glEnable(GL_MULTISAMPLE);
        glScissor(0, 0, 4, 4);
        glViewport(0, 0, 4, 4);
        // The hand layout's stride is 44 bytes, so its third vertex ends at byte 132, the end of
        // this buffer.
        const std::array<std::uint8_t, 3 * 44> zero{}; // three vertices of either layout
        glCreateBuffers(1, &vertices);
        glNamedBufferStorage(vertices, sizeof(zero), zero.data(), 0);
        glCreateVertexArrays(1, &emptyLayout);
        glCreateVertexArrays(1, &meshLayout);
        // The renderer's Vertex layout.
        for (GLuint a = 0; a < 4; ++a) {
            glEnableVertexArrayAttrib(meshLayout, a);
            glVertexArrayAttribBinding(meshLayout, a, 0);
        }
        glVertexArrayAttribFormat(meshLayout, 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribFormat(meshLayout, 1, 3, GL_FLOAT, GL_FALSE, 12);
        // Four bytes read as fractions from 0 to 1; they take 4 bytes, so the next attribute
        // starts at 28.
        glVertexArrayAttribFormat(meshLayout, 2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24);
        glVertexArrayAttribFormat(meshLayout, 3, 1, GL_FLOAT, GL_FALSE, 28);
        glVertexArrayVertexBuffer(meshLayout, 0, vertices, 0, sizeof(Vertex));
        // The hands' layout.
        handLayout = createHandLayout();
        // The last hand attribute is three floats at offset 32, which gives a stride of 32 + 12 =
        // 44.
        glVertexArrayVertexBuffer(handLayout, 0, vertices, 0, 44);
        const std::array<float, 224> hand{};
        glCreateBuffers(1, &handBlock);
        glNamedBufferStorage(handBlock, sizeof(hand), hand.data(), 0);
        // Indexed buffer bindings belong to the context, not to a program, so binding once serves
        // every later draw.
        glBindBufferBase(GL_UNIFORM_BUFFER, 1, handBlock);
        const std::array<float, 72> block{};
        glCreateBuffers(1, &frame);
        glNamedBufferStorage(frame, sizeof(block), block.data(), 0);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, frame);
        // The renderer's two samplers.
        glCreateSamplers(1, &linear);
        glSamplerParameteri(linear, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glSamplerParameteri(linear, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glCreateSamplers(1, &shadow);
        glSamplerParameteri(shadow, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glSamplerParameteri(shadow, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(shadow, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glSamplerParameteri(shadow, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        for (GLuint sampler : {linear, shadow})
            for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
                glSamplerParameteri(sampler, wrap, GL_CLAMP_TO_EDGE);
        // A bound sampler overrides the texture's own filtering and wrapping, so the textures made
        // below set none. The 11 units match WarmState::units.
        for (GLuint unit = 0; unit < 11; ++unit)
            glBindSampler(unit, unit == 2 ? shadow : linear);
    }

    // The context must still be current here, which work ensures by ending this object's scope
    // before it destroys the window.
    ~StandIns()
    {
        for (auto& [shape, texture] : textures)
            glDeleteTextures(1, &texture);
        for (auto& [key, framebuffer] : framebuffers)
            glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(static_cast<GLsizei>(surfaces.size()), surfaces.data());
        glDeleteVertexArrays(1, &meshLayout);
        glDeleteVertexArrays(1, &handLayout);
        glDeleteVertexArrays(1, &emptyLayout);
        glDeleteBuffers(1, &vertices);
        glDeleteBuffers(1, &frame);
        glDeleteBuffers(1, &handBlock);
        glDeleteSamplers(1, &linear);
        glDeleteSamplers(1, &shadow);
    }

    // A small texture of the shape: 4 texels along a power-of-two extent, 6 along any other.
    GLuint texture(const TextureShape& shape)
    {
        // Name 0 is passed on to glBindTextureUnit, which clears whatever an earlier state left on
        // that unit.
        if (shape.target == 0)
            return 0;
        for (auto& [known, texture] : textures)
            if (sameShape(known, shape))
                return texture;
        const GLsizei width = shape.potWidth ? 4 : 6;
        const GLsizei height = shape.potHeight ? 4 : 6;
        // Three levels are the whole chain for both sizes: 4, 2, 1 and 6, 3, 1. A larger count
        // would be refused by the storage call at these sizes.
        const GLsizei levels = shape.mipmapped ? 3 : 1;
        GLuint texture = 0;
        glCreateTextures(shape.target, 1, &texture);
        if (shape.target == GL_TEXTURE_2D_ARRAY)
            glTextureStorage3D(texture, levels, shape.format, width, height, shape.potLayers ? 4 : 7);
        else
            glTextureStorage2D(texture, levels, shape.format, width, height);
        textures.emplace_back(shape, texture);
        return texture;
    }

    GLuint surface(GLenum format)
    {
        GLuint texture = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, format, 4, 4);
        surfaces.push_back(texture);
        return texture;
    }

    // Returns the cached framebuffer for this pair, or makes one with 4 by 4 attachments, the size
    // of the viewport. A colour format of 0 means no colour attachment; a state needs colour or
    // depth, as a framebuffer with neither is incomplete.
    GLuint framebuffer(GLenum colour, bool depth)
    {
        for (auto& [key, framebuffer] : framebuffers)
            if (key.first == colour && key.second == depth)
                return framebuffer;
        GLuint framebuffer = 0;
        glCreateFramebuffers(1, &framebuffer);
        if (colour)
            glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, surface(colour), 0);
        if (depth)
            glNamedFramebufferTexture(framebuffer, GL_DEPTH_ATTACHMENT, surface(GL_DEPTH_COMPONENT32F), 0);
        glNamedFramebufferDrawBuffer(framebuffer, colour ? GL_COLOR_ATTACHMENT0 : GL_NONE);
        framebuffers.emplace_back(std::pair{colour, depth}, framebuffer);
        return framebuffer;
    }

    // Sets each varying piece of state in both directions, so the result does not depend on which
    // state was drawn before.
    void draw(GLuint program, const WarmState& state, bool hand)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer(state.colourFormat, state.depth));
        const GLboolean writes = state.colourWrites ? GL_TRUE : GL_FALSE;
        glColorMask(writes, writes, writes, writes);
        if (state.depth) {
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_TRUE);
            glDepthFunc(GL_GEQUAL);
        } else {
            // With the depth test off OpenGL writes no depth either, so the mask and comparison
            // may keep their earlier values.
            glDisable(GL_DEPTH_TEST);
        }
        if (state.mesh)
            glEnable(GL_CLIP_DISTANCE0);
        else
            glDisable(GL_CLIP_DISTANCE0);
        for (GLuint unit = 0; unit < state.units.size(); ++unit)
            glBindTextureUnit(unit, texture(state.units[unit]));
        // The hand layout wins over the mesh flag, which then decides only the clip distance. The
        // full-screen case reads no attributes, but a core profile still needs a vertex array
        // bound to draw.
        glBindVertexArray(hand ? handLayout : state.mesh ? meshLayout : emptyLayout);
        glUseProgram(program);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
};

// Builds one program, draws its states and deletes everything it made. A failed build ends here as
// well, so the worker goes on and still records the name; handles left at 0 show the cleanup what
// was never made.
void warm(const char* source, const WarmProgram& program, StandIns& standIns)
{
    GLuint vertex = 0;
    GLuint fragment = 0;
    GLuint linked = 0;
    try {
        if (program.hand) {
            vertex = compileHandShader(handShaderSource(), "handVS", GL_VERTEX_SHADER);
            fragment = compileHandShader(handShaderSource(), "handPS", GL_FRAGMENT_SHADER);
        } else {
            vertex = compileEntry(program.vertexEntry, GL_VERTEX_SHADER, source, program.vertexDefines);
            if (program.fragmentEntry)
                fragment = compileEntry(program.fragmentEntry, GL_FRAGMENT_SHADER, source, program.fragmentDefines);
        }
        linked = linkProgram(program.name.c_str(), vertex, fragment);
        for (const WarmState& state : program.states)
            standIns.draw(linked, state, program.hand);
        glFlush();
    } catch (const std::exception&) {
        // The renderer reports its own build failures.
    }
    // A program in use is only marked for deletion, so it is unbound first.
    glUseProgram(0);
    if (linked)
        glDeleteProgram(linked);
    for (GLuint shader : {vertex, fragment})
        if (shader)
            glDeleteShader(shader);
}

} // namespace

bool sameState(const WarmState& a, const WarmState& b)
{
    for (std::size_t unit = 0; unit < a.units.size(); ++unit)
        if (!sameShape(a.units[unit], b.units[unit]))
            return false;
    return a.colourFormat == b.colourFormat && a.colourWrites == b.colourWrites && a.depth == b.depth &&
           a.mesh == b.mesh;
}

// Order matters: the same states listed in another order compare unequal. The size test comes
// first because std::equal reads as many elements of b as a has.
bool sameStates(const std::vector<WarmState>& a, const std::vector<WarmState>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameState);
}

// Reads level 0 of the texture. A plain 2D texture reports a depth of 1, which is a power of two,
// so potLayers stays true for it. The level count is that of immutable storage; a texture
// allocated another way reports 0 and counts as not mipmapped.
TextureShape textureShape(std::uint32_t texture, std::uint32_t target)
{
    TextureShape shape;
    if (texture == 0)
        return shape;
    GLint width = 0;
    GLint height = 0;
    GLint layers = 0;
    GLint format = 0;
    GLint levels = 0;
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_WIDTH, &width);
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_DEPTH, &layers);
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTextureParameteriv(texture, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
    shape.target = target;
    shape.format = static_cast<std::uint32_t>(format);
    shape.potWidth = powerOfTwo(width);
    shape.potHeight = powerOfTwo(height);
    shape.potLayers = powerOfTwo(layers);
    shape.mipmapped = levels > 1;
    return shape;
}

void ShaderWarmup::start(const char* shaderSource, int workers, const std::string& renderer)
{
    if (running())
        return;
    // Only the pointer is kept, so the text must outlive the workers.
    source = shaderSource;
    stopping = false;
    // Counted before any thread exists, so a wait right after start cannot mistake workers still
    // starting up for workers that have left.
    live = workers;
    for (int i = 0; i < workers; ++i)
        threads.emplace_back([this, renderer] { work(renderer); });
}

void ShaderWarmup::add(std::vector<WarmProgram> programs, bool front)
{
    if (!running())
        return;
    {
        std::lock_guard lock(mutex);
        // A batch keeps its own order at either end: a, b put in front of c, d gives a, b, c, d.
        queue.insert(front ? queue.begin() : queue.end(), std::make_move_iterator(programs.begin()),
                     std::make_move_iterator(programs.end()));
    }
    // Workers and callers of wait sleep on the same condition variable, so waking just one thread
    // could wake the wrong kind.
    changed.notify_all();
}

bool ShaderWarmup::finishedProgram(const std::string& name) const
{
    std::lock_guard lock(mutex);
    return finished.count(name) != 0;
}

// Dropped names never reach finished, so waiting for one of them lasts until no worker is left.
void ShaderWarmup::clear()
{
    std::lock_guard lock(mutex);
    queue.clear();
}

void ShaderWarmup::promote(const std::vector<std::string>& names)
{
    std::lock_guard lock(mutex);
    // Walks backwards because each hit goes to the very front. With a, b, c, d queued and c, b
    // asked for, b moves first and then c, giving c, b, a, d. Names no longer queued are skipped.
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        auto found = std::find_if(queue.begin(), queue.end(), [&](const WarmProgram& p) { return p.name == *name; });
        if (found != queue.end()) {
            WarmProgram program = std::move(*found);
            queue.erase(found);
            queue.push_front(std::move(program));
        }
    }
}

void ShaderWarmup::wait(const std::vector<std::string>& names, const std::function<void(float)>& tick)
{
    std::unique_lock lock(mutex);
    for (;;) {
        std::size_t count = 0;
        for (const std::string& name : names)
            count += finished.count(name);
        // An empty list returns here, before the division by its size below.
        if (count == names.size() || live == 0)
            return;
        // A notification may end this early, so ticks can come more often than every 40 ms.
        changed.wait_for(lock, std::chrono::milliseconds(40));
        if (tick) {
            // Unlocked so that workers can go on and tick may itself call methods that lock. The
            // share uses the count from before the sleep, so it stays below 1: 2 of 5 done gives
            // 0.4 even if a third has just finished.
            lock.unlock();
            tick(static_cast<float>(count) / static_cast<float>(names.size()));
            lock.lock();
        }
    }
}

void ShaderWarmup::stop()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
        queue.clear();
    }
    changed.notify_all();
    // The mutex must be free here, since each worker locks it on its way out.
    for (std::thread& thread : threads)
        thread.join();
    threads.clear();
    finished.clear();
}

void ShaderWarmup::work(const std::string& renderer)
{
    NativeWindow* context = nullptr;
    try {
        context = createHeadlessContext();
    } catch (const std::exception&) {
    }
    const auto* name = context ? reinterpret_cast<const char*>(glGetString(GL_RENDERER)) : nullptr;
    if (name && renderer == name) {
        // Lives inside this block so that its GL objects are deleted before the context is
        // destroyed below.
        StandIns standIns;
        for (;;) {
            WarmProgram program;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopping || !queue.empty(); });
                // Tested before the queue, so a stop wins even when programs have been added
                // meanwhile.
                if (stopping)
                    break;
                program = std::move(queue.front());
                queue.pop_front();
            }
            // Runs without the lock; holding it would make the workers take turns and block
            // callers.
            warm(source, program, standIns);
            {
                std::lock_guard lock(mutex);
                finished.insert(program.name);
            }
            changed.notify_all();
        }
    }
    destroyWindow(context);
    {
        std::lock_guard lock(mutex);
        // A worker that never got a matching context leaves through here too. When the last one
        // goes, nobody can serve the queue, and the notification lets wait see that live is 0.
        --live;
        if (live == 0)
            queue.clear();
    }
    changed.notify_all();
}

} // namespace talq
