/*
 * Turns vertex lists into GL buffers and draws them, whole or in parts. Each list is first ordered
 * into plain, portal and full triangles, and the resulting LitOrder travels with its Batch so that
 * drawBatch can pick a contiguous range. Static batches also get a bounding sphere per block,
 * which drawRange uses to leave out what the view cannot see. Worlds arrive by two routes: prepare
 * builds one in a task and is polled until it is ready, while uploadWorldNow builds on the calling
 * thread. GL calls need the context to be current, so tasks touch vertices alone.
 */
#include "graphics/Graphics.h"

#include "geometry/Format.h"
#include "platform/Window.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace talq {
namespace {

constexpr std::uint32_t outOfMemory = 0x8007000Eu;
// At 32 bytes a vertex this holds 32768 vertices, so the doubling in dynamicCapacity takes effect
// above 16384.
constexpr std::uint32_t minimumDynamicBytes = 1048576;

// The vertex count of the triangles before the first one drawn with `program` or a later one,
// in a list that orderByLitProgram ordered.
std::uint32_t verticesBefore(const std::vector<Vertex>& vertices, LitProgram program)
{
    // Binary search over triangles: those before low use an earlier program, those from high on do
    // not. It relies on LitProgram values rising in the order Plain, Portal, Full. An empty list
    // gives 0.
    std::size_t low = 0;
    std::size_t high = vertices.size() / 3;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        // The first vertex stands for its triangle, as it does in orderByLitProgram; the two must
        // agree.
        if (litProgramFor(vertices[middle * 3].material) < program)
            low = middle + 1;
        else
            high = middle;
    }
    return static_cast<std::uint32_t>(low * 3);
}

// Lengthens the last run or opens a new one, so only neighbouring triangles of one code share a
// run: codes 5, 5, 7, 5 give three runs with 6, 3 and 3 vertices. The fraction of material is cut
// off.
void addToRun(std::vector<PlainRun>& runs, float material)
{
    const auto code = static_cast<std::uint32_t>(material);
    if (runs.empty() || runs.back().code != code)
        runs.push_back({code, 0});
    runs.back().count += 3;
}

} // namespace

// Gives one sphere per blockVertices vertices, the last block possibly shorter. The sphere is
// centred on the block's bounding box and reaches its farthest vertex. drawRange finds a bound by
// dividing a vertex index by blockVertices, so the order here must stay that of the buffer.
std::vector<BlockBound> blockBounds(const std::vector<Vertex>& vertices)
{
    std::vector<BlockBound> bounds;
    for (std::size_t first = 0; first < vertices.size(); first += blockVertices) {
        const std::size_t end = std::min<std::size_t>(vertices.size(), first + blockVertices);
        Vec3 low = vertices[first].position;
        Vec3 high = low;
        for (std::size_t i = first; i < end; ++i) {
            const Vec3 p = vertices[i].position;
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
        BlockBound bound{(low + high) * 0.5f, 0.0f};
        for (std::size_t i = first; i < end; ++i) {
            const Vec3 d = vertices[i].position - bound.centre;
            // radius holds the squared distance until the loop ends, which saves a square root per
            // vertex.
            bound.radius = std::max(bound.radius, dot(d, d));
        }
        bound.radius = std::sqrt(bound.radius);
        bounds.push_back(bound);
    }
    return bounds;
}

// Keeps a buffer that is large enough and otherwise asks for twice the need. 20000 vertices need
// 640000 bytes and get 1280000, so the list can grow to 40000 before another buffer is made. The
// capacity does not shrink when the list does.
std::uint32_t dynamicCapacity(std::uint32_t current, std::size_t count)
{
    std::size_t need = count * sizeof(Vertex);
    if (current != 0 && current >= need)
        return current;
    return static_cast<std::uint32_t>(std::max<std::size_t>(count * 2 * sizeof(Vertex), minimumDynamicBytes));
}

// Stable partition by whole triangles: plain ones move forward in place, portal and full ones wait
// in side lists and are then appended in that order. Keeping the order inside each group lets
// neighbours of one code share a run.
LitOrder orderByLitProgram(std::vector<Vertex>& vertices)
{
    LitOrder order;
    std::vector<Vertex> portal;
    std::vector<Vertex> full;
    std::size_t kept = 0;
    // One or two vertices left over at the end belong to no triangle and stay where they are,
    // since exactly `whole` vertices are written back.
    const std::size_t whole = vertices.size() - vertices.size() % 3;
    for (std::size_t i = 0; i < whole; i += 3) {
        const auto from = vertices.begin() + static_cast<std::ptrdiff_t>(i);
        switch (litProgramFor(vertices[i].material)) {
        case LitProgram::Plain:
            addToRun(order.plainRuns, vertices[i].material);
            // kept never passes i, and both advance in threes, so the copy cannot overwrite an
            // unread triangle or overlap its own source.
            if (kept != i)
                std::copy_n(from, 3, vertices.begin() + static_cast<std::ptrdiff_t>(kept));
            kept += 3;
            break;
        case LitProgram::Portal: portal.insert(portal.end(), from, from + 3); break;
        case LitProgram::Full: full.insert(full.end(), from, from + 3); break;
        }
    }
    auto to = std::copy(portal.begin(), portal.end(), vertices.begin() + static_cast<std::ptrdiff_t>(kept));
    std::copy(full.begin(), full.end(), to);
    order.plainCount = static_cast<std::uint32_t>(kept);
    order.portalCount = static_cast<std::uint32_t>(portal.size());
    for (std::size_t i = 0; i < full.size(); i += 3)
        addToRun(order.fullRuns, full[i].material);
    return order;
}

// Rebuilds the LitOrder of a list that is already ordered, without moving anything. prepare needs
// it because its task hands back only the vertices.
LitOrder litOrderOf(const std::vector<Vertex>& vertices)
{
    LitOrder order;
    order.plainCount = verticesBefore(vertices, LitProgram::Portal);
    order.portalCount = verticesBefore(vertices, LitProgram::Full) - order.plainCount;
    for (std::size_t i = 0; i < order.plainCount; i += 3)
        addToRun(order.plainRuns, vertices[i].material);
    const std::size_t whole = vertices.size() - vertices.size() % 3;
    for (std::size_t i = order.plainCount + order.portalCount; i < whole; i += 3)
        addToRun(order.fullRuns, vertices[i].material);
    return order;
}

void Graphics::releaseBatch(Batch& batch)
{
    if (batch.buffer)
        glDeleteBuffers(1, &batch.buffer);
    batch = Batch{};
}

void Graphics::createBuffer(Batch& batch, std::uint32_t bytes, const void* data)
{
    // releaseBatch clears the whole Batch, yet uploadVertices has already stored the new count in
    // it, so the count is carried across. The order and blocks are lost and must be set after the
    // upload.
    std::uint32_t count = batch.count;
    releaseBatch(batch);
    batch.count = count;
    // Discards errors left by earlier calls, so that the check below speaks for this buffer alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glCreateBuffers(1, &batch.buffer);
    // With data the storage is immutable and cannot be written again from the CPU. Without it the
    // storage is mutable, as uploadVertices later renews and fills it.
    if (data)
        glNamedBufferStorage(batch.buffer, bytes, data, 0);
    else
        glNamedBufferData(batch.buffer, bytes, nullptr, GL_STREAM_DRAW);
    if (glGetError() != GL_NO_ERROR) {
        releaseBatch(batch);
        throw std::runtime_error(formatFailure("D3D", outOfMemory));
    }
    batch.capacity = bytes;
}

void Graphics::uploadVertices(Batch& batch, const std::vector<Vertex>& vertices, bool immutable)
{
    batch.count = static_cast<std::uint32_t>(vertices.size());
    // The old buffer stays for a later upload; with count 0 drawRange draws nothing from it.
    if (vertices.empty())
        return;
    auto bytes = static_cast<std::uint32_t>(vertices.size() * sizeof(Vertex));
    if (immutable) {
        createBuffer(batch, bytes, vertices.data());
        return;
    }
    // A result equal to the present capacity means that the buffer can stay. Passing 0 when there
    // is no buffer forces a size to be chosen.
    std::uint32_t capacity = dynamicCapacity(batch.buffer ? batch.capacity : 0, vertices.size());
    if (!batch.buffer || capacity != batch.capacity)
        createBuffer(batch, capacity, nullptr);
    else
        // Fresh storage, so draws still queued on the old contents never wait for this write.
        glNamedBufferData(batch.buffer, batch.capacity, nullptr, GL_STREAM_DRAW);
    glNamedBufferSubData(batch.buffer, 0, bytes, vertices.data());
    if (glGetError() != GL_NO_ERROR)
        throw std::runtime_error(formatFailure("D3D", outOfMemory));
}

// Reorders the caller's list in place before uploading it. blocks are computed for immutable
// batches alone; without them drawRange draws the whole range.
void Graphics::uploadOrdered(Batch& batch, std::vector<Vertex>& vertices, bool immutable)
{
    LitOrder order = orderByLitProgram(vertices);
    uploadVertices(batch, vertices, immutable); // a new buffer starts a fresh record
    batch.order = std::move(order);
    if (immutable)
        batch.blocks = blockBounds(vertices);
}

void Graphics::drawBatch(const Batch& batch, BatchPart part)
{
    // Both limits are clamped to count. With 300 plain and 30 portal vertices out of 450, Portal
    // covers 300 to 330, Full 330 to 450, and any other part the whole batch from 0.
    const std::uint32_t plainEnd = std::min(batch.order.plainCount, batch.count);
    const std::uint32_t portalEnd = std::min(plainEnd + batch.order.portalCount, batch.count);
    const std::uint32_t first = part == BatchPart::Portal ? plainEnd : part == BatchPart::Full ? portalEnd : 0;
    const std::uint32_t end = part == BatchPart::Portal ? portalEnd : batch.count;
    drawRange(batch, first, end);
}

void Graphics::drawRange(const Batch& batch, std::uint32_t first, std::uint32_t end)
{
    end = std::min(end, batch.count);
    if (end <= first || batch.buffer == 0)
        return;
    glVertexArrayVertexBuffer(vertexLayout, 0, batch.buffer, 0, sizeof(Vertex));
    auto draw = [&](std::uint32_t from, std::uint32_t to) {
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(from), static_cast<GLsizei>(to - from));
        // Batches without blocks, such as the dynamic ones, stay out of the statistics.
        if (counting && !batch.blocks.empty()) {
            ++counting->draws;
            counting->vertices += to - from;
        }
    };
    // Culling needs a bound for every vertex; if the blocks do not cover the count, the range goes
    // out in one draw.
    if (!cullToView || batch.blocks.size() * blockVertices < batch.count) {
        draw(first, end);
        return;
    }
    // The blocks in view, neighbours in one draw.
    std::uint32_t open = end; // start of the pending draw; end while none
    for (std::uint32_t at = first; at < end;) {
        const BlockBound& bound = batch.blocks[at / blockVertices];
        // Steps to the next block boundary or to end. A range may start inside a block: the whole
        // block's sphere is tested, but drawing starts at first.
        const std::uint32_t next = std::min(end, (at / blockVertices + 1) * blockVertices);
        if (sphereInView(frame, viewWindow, bound.centre, bound.radius)) {
            if (open == end)
                open = at;
        } else if (open != end) {
            // A hidden block closes the pending draw at its own start, so visible neighbours
            // before it cost one draw call.
            draw(open, at);
            open = end;
        }
        at = next;
    }
    if (open != end)
        draw(open, end);
}

// Meant to be polled: 1 when the batch can be drawn, 0 while its task runs, -1 for a bad index or
// a failed build. The first call starts the task and a later one uploads its result on the calling
// thread.
int Graphics::prepare(int world)
{
    if (world < 0 || world > 6)
        return -1;
    auto w = static_cast<std::size_t>(world);
    if (batches[w].count > 0)
        return 1;
    BatchTask& task = batchTasks[w];
    // A failed or empty build stays failed until the World is released: polling again would
    // only rebuild the same result on a new thread every frame.
    if (task.failed)
        return -1;
    if (!task.started) {
        if (!worldSource.landscape) {
            task.failed = true;
            return -1;
        }
        // Copied so that the task holds its own function and does not reach into this object from
        // another thread.
        std::function<std::vector<Vertex>(int)> build = worldSource.landscape;
        task.future = std::async(taskLaunch(inlineTasks), [build, world] {
            std::vector<Vertex> vertices = build(world);
            orderByLitProgram(vertices);
            return vertices;
        });
        task.started = true;
    }
    // An inline task reports itself deferred and runs in get() below.
    if (task.future.wait_for(std::chrono::seconds(0)) == std::future_status::timeout)
        return 0;
    // Cleared before get(), which uses up the future even when it throws.
    task.started = false;
    std::vector<Vertex> vertices;
    try {
        // An exception from the task is rethrown here, so a failed build and a failed upload end
        // in the same handler.
        vertices = task.future.get();
        if (window)
            makeCurrent(window);
        releaseBatch(batches[w]);
        uploadVertices(batches[w], vertices, true);
        // Set after the upload, because making the buffer clears the order and the blocks.
        batches[w].order = litOrderOf(vertices);
        batches[w].blocks = blockBounds(vertices);
    } catch (const std::exception&) {
        releaseBatch(batches[w]);
        task.failed = true;
        return -1;
    }
    if (batches[w].count == 0) {
        task.failed = true;
        return -1;
    }
    return 1;
}

// Replaces a World's batch at once, blocking until it is built. World 0 also rebuilds its district
// chunks, each with its own batch and bounding sphere.
void Graphics::uploadWorldNow(int world, const std::function<void(float)>& progress)
{
    if (world < 0 || world > 6 || !worldSource.landscape)
        return;
    auto w = static_cast<std::size_t>(world);
    releaseBatch(batches[w]);
    uploadStaticBatch(batches[w], worldSource.landscape(world));
    if (world != 0)
        return;
    for (DistrictChunk& chunk : schematicChunks)
        releaseBatch(chunk.batch);
    schematicChunks.clear();
    if (!worldSource.districts || !worldSource.district)
        return;
    std::vector<Vec3> districts = worldSource.districts();
    std::size_t n = districts.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Reports once per 54 districts, from 0.54 towards 0.86. With 108 districts it reports
        // 0.54 and then 0.70.
        if (i % 54 == 0 && progress)
            progress(0.54f + 0.32f * static_cast<float>(i) / static_cast<float>(n));
        DistrictChunk chunk;
        chunk.position = districts[i];
        std::vector<Vertex> vertices = worldSource.district(i);
        if (!vertices.empty()) {
            Vec3 low = vertices[0].position;
            Vec3 high = low;
            for (const Vertex& v : vertices) {
                low = {std::min(low.x, v.position.x), std::min(low.y, v.position.y), std::min(low.z, v.position.z)};
                high = {std::max(high.x, v.position.x), std::max(high.y, v.position.y), std::max(high.z, v.position.z)};
            }
            chunk.centre = (low + high) * 0.5f;
            float reach = 0.0f;
            for (const Vertex& v : vertices) {
                Vec3 d = v.position - chunk.centre;
                reach = std::max(reach, dot(d, d));
            }
            // The small enlargement keeps the outermost vertices inside the sphere in spite of
            // rounding.
            chunk.radius = std::sqrt(reach) * 1.001f + 0.01f;
        }
        // The bounds above have to be finished first, since the vertices are moved away here.
        uploadStaticBatch(chunk.batch, std::move(vertices));
        schematicChunks.push_back(chunk);
    }
}

// Frees every World except 0, current and keep. A task that is still running is left alone, and a
// later call collects it.
void Graphics::releaseIdleWorldBatches(int current, int keep)
{
    for (int world = 1; world <= 6; ++world) {
        if (world == current || world == keep)
            continue;
        BatchTask& task = batchTasks[static_cast<std::size_t>(world)];
        // A finished result is fetched and dropped, errors included, so that prepare can start
        // afresh.
        if (task.started && task.future.wait_for(std::chrono::seconds(0)) != std::future_status::timeout) {
            try {
                task.future.get();
            } catch (const std::exception&) {
            }
            task.started = false;
        }
        // Clearing the failure lets prepare try this World again the next time it is wanted.
        if (!task.started)
            task.failed = false;
        releaseBatch(batches[static_cast<std::size_t>(world)]);
    }
}

} // namespace talq
