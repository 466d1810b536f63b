#include "gameplay/Drops.h"

#include "gameplay/Items.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

float draw(std::uint32_t& x)
{
    x = 1664525u * x + 1013904223u;
    return static_cast<float>(x >> 8) / 16777216.0f;
}

} // namespace

void spawnCoinBurst(Drop& drop, Vec3 origin, Vec3 direction, std::uint32_t seed, bool settled)
{
    std::int64_t count = 1;
    if (drop.kind == -1) {
        count = std::min<std::int64_t>(drop.amount, drop.serverId != 0 ? 10 : 32);
    }
    drop.coins.clear();
    if (count < 1) {
        return;
    }
    std::uint32_t x = seed ^ 0xA6F3CDu;
    const float horizontal = std::sqrt(direction.x * direction.x + direction.z * direction.z);
    const float base = horizontal > 0.05f ? std::atan2(direction.x, direction.z) : 0.0f;
    const auto n = static_cast<std::size_t>(count);
    drop.coins.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float u1 = draw(x);
        const float u2 = draw(x);
        const float u3 = draw(x);
        const float u4 = draw(x);
        const float u5 = draw(x);
        const float fi = static_cast<float>(i);
        const float theta = base + 2.399963f * fi + (0.42f * u1 - 0.21f);
        const float r = std::sqrt((fi + 0.35f) / static_cast<float>(n));
        Coin c;
        c.value = drop.amount / count + (static_cast<std::int64_t>(i) < drop.amount % count ? 1 : 0);
        c.position = {origin.x + 0.13f * std::sin(theta), origin.y + 0.65f + 0.76f * u2,
                      origin.z + 0.13f * std::cos(theta)};
        const float h = 1.68f * r + 0.97f;
        c.velocity = {direction.x + h * std::sin(theta), direction.y + 0.83f + 2.75f * u3,
                      direction.z + h * std::cos(theta)};
        c.yaw = std::atan2(c.velocity.x, c.velocity.z);
        c.spinSpeed = 5.4f + 8.2f * u4;
        c.spinAngle = 6.2831853f * u5 - 3.14159265f;
        c.phase = std::fmod(std::fabs(c.yaw) * 0.36f, 0.78f);
        c.seed = static_cast<std::uint32_t>((i + 1) * 108287769u) ^ seed;
        if (settled) {
            const float spread = 0.13f + 0.035f * fi;
            c.age = 2.12f;
            c.spinAngle = -1.5707964f;
            c.velocity = {};
            c.position = {drop.position.x + spread * std::sin(theta), drop.position.y + 0.055f,
                          drop.position.z + spread * std::cos(theta)};
        }
        drop.coins.push_back(c);
    }
}

void awardVox(GameState& game, std::int64_t amount, Vec3 point)
{
    if (amount <= 0) {
        return;
    }
    game.voxPopupTotal = game.voxPopupTimer > 0.92f ? game.voxPopupTotal + amount : amount;
    if (game.voxPopups.size() < maxVoxPopups) {
        game.voxPopups.push_back({point, 0.0f});
    }
    // Never past what the wallet file accepts.
    game.wallet.vox = std::min(maxVox, game.wallet.vox + std::min(amount, maxVox));
    if (game.voxPulseTimer <= 0.0f) {
        game.voxPulseTimer = 0.34f;
    } else {
        ++game.voxPulseCount;
    }
    game.voxPopupTimer = 1.35f;
    emitSound(game, Sound::Vox);
}

// Coin physics, pickups and claims land with the drop rules; until then drops only lie there.
void updateDrops(GameState& game, float dt)
{
    game.coinSoundCooldown -= dt;
    const std::uint64_t here = isBuiltInWorld(game.world) ? constructIds[worldIndex(game.world)] : ~0ull;
    for (Drop& drop : game.wallet.drops) {
        if (drop.constructId != here) {
            continue;
        }
        drop.claimCooldown = std::max(0.0f, drop.claimCooldown - dt);
    }
}

} // namespace talq
