/*
 * Creates the drops lying in a World and moves their coins until they are picked up. updateDrops
 * handles the drops of the current Construct: it gives a drop without coins a settled burst, then
 * dropStep tries the glove pull on a coin, and otherwise lets it fly with stepCoin or hop with
 * hopCoin. A coin's age against coinSettleAge decides between flying and hopping. For VOX, the
 * coin values add up to the drop's amount, so pickups reduce both, and merging clears the coins to
 * have them dealt again. Offline pickups change the Wallet directly and are saved once per update;
 * online ones only send a claim.
 */
#include "gameplay/Drops.h"

#include "constructs/SpatialQueries.h"
#include "constructs/Tables.h"
#include "gameplay/CameraPose.h"
#include "gameplay/Items.h"
#include "gameplay/WalletFile.h"
#include "gameplay/GameplayInternal.h"
#include "geometry/Random.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace talq {

namespace {

constexpr float restLift = 0.055f;   // a flat coin's centre above the floor
constexpr float pickupReach = 1.35f; // horizontal
constexpr float pickupHeight = 1.34f;
constexpr float pickupAge = 0.29f;
constexpr float onlineLeash = 1.52f; // online coins stay this near their Drop

// Advances the caller's state, so the order of the draws is part of the result for a given seed.
float draw(std::uint32_t& x)
{
    x = lcgNext(x);
    return lcgUnit(x);
}

// A World that is not built in has Construct id 0.
std::uint64_t currentConstruct(const GameState& game)
{
    return isBuiltInWorld(game.world) ? constructIds[worldIndex(game.world)] : 0;
}

bool canStand(const GameState& game, Vec3 point) { return canStandInWorld(game.world, point); }

// Floor under a point at a given height.
float floorAt(const GameState& game, Vec3 point) { return floorHeight(game.world, point); }

// The glove's reach and drain of the current World, with the coin defaults where it has none.
float gloveReach(const GameState& game)
{
    const float reach = isBuiltInWorld(game.world) ? definitionOf(game.world).gravity[0] : 0.0f;
    return reach > 0.0f ? reach : 6.0f;
}
float gloveDrain(const GameState& game)
{
    const float drain = isBuiltInWorld(game.world) ? definitionOf(game.world).gravity[2] : 0.0f;
    return drain > 0.0f ? drain : 13.0f;
}

// One merge of neighbouring Drops of the same Construct and kind, both made here, walking from
// the end; drops of different kinds never merge, so no item turns into VOX or another item.
void mergeOnePair(Wallet& wallet)
{
    auto& drops = wallet.drops;
    // Compares entries next to each other in the list, wherever they lie in the World. Counting
    // down to 2 keeps the unsigned index i - 2 from wrapping on an empty or single-entry list.
    for (std::size_t i = drops.size(); i >= 2; --i) {
        Drop& earlier = drops[i - 2];
        const Drop& later = drops[i - 1];
        // Pairs whose sum would pass maxVox are skipped, so no amount is cut off here.
        if (earlier.constructId == later.constructId && earlier.kind == later.kind && earlier.serverId == 0 &&
            later.serverId == 0 && earlier.amount + later.amount < maxVox + 1) {
            earlier.amount += later.amount;
            earlier.coins.clear();
            drops.erase(drops.begin() + static_cast<std::ptrdiff_t>(i - 1));
            return;
        }
    }
}

// False means that the list is full and no neighbouring pair could be joined; the callers then
// create nothing.
bool makeRoom(Wallet& wallet)
{
    if (wallet.drops.size() >= maxDrops) {
        mergeOnePair(wallet);
    }
    return wallet.drops.size() < maxDrops;
}

// Brings an angle into the range from -pi up to but not including pi. fmod keeps the sign of its
// input, hence the extra turn: 3.5 becomes -2.783, and -4 becomes 2.283.
float wrapTurn(float angle)
{
    angle = std::fmod(angle + pi, fullTurn);
    if (angle < 0.0f) {
        angle += fullTurn;
    }
    return angle - pi;
}

// Offline pickup of an item Drop; false when the Wallet cannot take it.
bool takeItem(Wallet& wallet, std::int32_t kind, std::int64_t amount)
{
    // Only the branches for tools, modules and weapons need a free cell; capacity, cell packs and
    // vehicles are taken with a full palm.
    const bool freeCell = usedSlots(wallet) < wallet.palmCapacity;
    if (kind == starterToolsKit) {
        if (wallet.starterTools != 0 || !freeCell) {
            return false;
        }
        wallet.starterTools = starterAxeBit | starterPickaxeBit;
        return true;
    }
    if (kind == inventoryPlusOne) {
        if (wallet.palmCapacity >= maxPalmCapacity) {
            return false;
        }
        wallet.palmCapacity += 1;
        return true;
    }
    // Bit 1 separates packs from the other kinds in this range: 22 is 10110 in binary and counts,
    // 20 is 10100 and does not.
    if (kind >= 16 && kind <= 31 && (kind & 2) != 0) { // cell pack
        auto& cells = wallet.cells[static_cast<std::size_t>(weaponClass(kind))];
        // A pack is taken whole or not at all, so one that would pass maxCells stays on the
        // ground.
        if (cells + amount > maxCells) {
            return false;
        }
        cells += static_cast<std::int32_t>(amount);
        return true;
    }
    // A duplicate is refused and its drop remains. The range test also keeps the shifts below
    // within 32 bits.
    if (kind < 0 || kind > 31 || owns(wallet, kind)) {
        return false;
    }
    if (kind >= 8 && kind <= 15) {
        // Kind 10 sets bit 2.
        wallet.vehicles |= 1u << (kind - 8);
        return true;
    }
    if (!freeCell) {
        return false;
    }
    if (kind < moduleCount) {
        wallet.ownedModules |= 1u << kind;
        return true;
    }
    if (isWeapon(kind)) {
        wallet.weapons |= weaponBit(kind);
        return true;
    }
    return false;
}

} // namespace

// Builds the coins from the seed alone, so the same drop, origin, direction and seed give the same
// burst. VOX gets one coin per unit up to a limit; an item gets a single coin holding its amount.
// With settled set, the coins lie around the drop instead of flying out from the origin.
void spawnCoinBurst(Drop& drop, Vec3 origin, Vec3 direction, std::uint32_t seed, bool settled)
{
    std::int64_t count = 1;
    if (drop.kind == -1) {
        count = std::min<std::int64_t>(drop.amount, drop.serverId != 0 ? 10 : 32);
    }
    drop.coins.clear();
    // An amount below 1 leaves the drop without coins.
    if (count < 1) {
        return;
    }
    std::uint32_t x = seed ^ 0xA6F3CDu;
    const float horizontal = std::sqrt(direction.x * direction.x + direction.z * direction.z);
    const float base = horizontal > 0.05f ? std::atan2(direction.x, direction.z) : 0.0f;
    // The remainder goes one each to the first coins: 250 over 32 gives a share of 7 and 26 left
    // over, so 26 coins hold 8 and 6 hold 7.
    const std::int64_t share = drop.amount / count;
    const std::int64_t extra = drop.amount % count;
    drop.coins.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        // Five values are drawn for every coin even when the settled branch uses fewer, so the
        // sequence does not depend on the branch.
        const float u1 = draw(x);
        const float u2 = draw(x);
        const float u3 = draw(x);
        const float u4 = draw(x);
        const float u5 = draw(x);
        const float fi = static_cast<float>(i);
        // Turning about 137.5 degrees from coin to coin spreads them around the circle without
        // forming lines, and the small random part breaks the regularity.
        const float theta = base + 2.399963f * fi + (0.42f * u1 - 0.21f);
        // The square root spaces the coins evenly over the area instead of crowding the middle; r
        // then sets the outward speed.
        const float r = std::sqrt((fi + 0.35f) / static_cast<float>(count));
        Coin coin;
        coin.value = share + (i < extra ? 1 : 0);
        const float h = 1.68f * r + 0.97f;
        if (settled) {
            const float spiral = 0.13f + 0.035f * fi;
            coin.position = {drop.position.x + spiral * std::sin(theta), drop.position.y + restLift,
                             drop.position.z + spiral * std::cos(theta)};
            coin.velocity = {};
            // Starting at the settle age sends these coins straight to hopping.
            coin.age = coinSettleAge;
            coin.spinAngle = -pi / 2.0f;
            coin.yaw = std::atan2(direction.x + h * std::sin(theta), direction.z + h * std::cos(theta));
        } else {
            coin.position = {origin.x + 0.13f * std::sin(theta), origin.y + 0.65f + 0.76f * u2,
                             origin.z + 0.13f * std::cos(theta)};
            coin.velocity = {direction.x + h * std::sin(theta), direction.y + 0.83f + 2.75f * u3,
                             direction.z + h * std::cos(theta)};
            coin.yaw = std::atan2(coin.velocity.x, coin.velocity.z);
            coin.spinAngle = fullTurn * u5 - pi;
            coin.age = 0.0f;
        }
        coin.spinSpeed = 5.4f + 8.2f * u4;
        // Different phases keep the coins of one burst from hopping in unison.
        coin.phase = std::fmod(std::fabs(coin.yaw) * 0.36f, 0.78f);
        coin.seed = static_cast<std::uint32_t>(i + 1) * 108287769u ^ seed;
        coin.pull = 0.0f;
        drop.coins.push_back(coin);
    }
}

// Moves one flying coin and returns true only when it lands hard, which the caller uses for the
// clink. A settled coin is left untouched.
bool stepCoin(const GameState& game, Coin& coin, Vec3 dropPosition, float dt)
{
    if (coin.age >= coinSettleAge) {
        return false;
    }
    const Vec3 old = coin.position;
    coin.age += dt;
    // Gravity changes the speed before the position is moved, so the step already uses the new
    // speed.
    coin.velocity.y -= 12.8f * dt;
    Vec3 candidate = old + coin.velocity * dt;

    float floor = floorAt(game, {candidate.x, old.y, candidate.z});
    // Obstacles and floors more than 0.17 higher stop the coin. Leaving standable ground counts as
    // blocked too, but a coin already outside it may move, so it can find its way back.
    const bool blocked = !isSpotFree(game.world, candidate, 0.09f) || floor > old.y + 0.17f ||
                         (!canStand(game, candidate) && canStand(game, old));
    if (blocked) {
        coin.velocity.x *= -0.41f;
        coin.velocity.z *= -0.41f;
        coin.spinSpeed *= -0.5f;
        // The coin keeps its old x and z while the vertical move goes on, so the floor must be
        // looked up again for that place.
        candidate.x = old.x;
        candidate.z = old.z;
        floor = floorAt(game, old);
    }

    coin.spinAngle += coin.spinSpeed * dt;
    // A tilted coin rests higher: lying flat the factor is 1 and the lift 0.055, at 45 degrees it
    // is 1.414 and the lift about 0.078.
    const float rest = floor + restLift * (std::fabs(std::sin(coin.spinAngle)) + std::fabs(std::cos(coin.spinAngle)));
    bool hard = false;
    if (candidate.y <= rest) {
        // Falls faster than 1.4 bounce with 36 percent of their speed, so -5 becomes 1.8; slower
        // ones stop, which ends the bouncing.
        if (coin.velocity.y < -1.4f) {
            coin.velocity.y = -0.36f * coin.velocity.y;
            coin.velocity.x *= 0.743f;
            coin.velocity.z *= 0.743f;
            hard = true;
        } else {
            coin.velocity.y = 0.0f;
            // The exponential makes the slowing independent of how the time is cut into steps.
            const float friction = std::exp(-6.8f * dt);
            coin.velocity.x *= friction;
            coin.velocity.z *= friction;
        }
        const float roll = dot(coin.velocity, {std::sin(coin.yaw), 0.0f, std::cos(coin.yaw)}) / 0.096f;
        // The spin approaches that of a rolling coin, and capping the factor at 1 prevents
        // overshooting on a long step.
        coin.spinSpeed += (roll - coin.spinSpeed) * std::min(1.0f, 33.0f * dt);
        if (std::fabs(roll) < 2.0f) {
            // Picks the nearest angle that is -90 degrees plus whole turns, so the coin tips over
            // the short way: a spin of 4.0 goes to 4.712.
            const float flat = fullTurn * std::round((coin.spinAngle + pi / 2.0f) / fullTurn) - pi / 2.0f;
            coin.spinAngle += (flat - coin.spinAngle) * std::min(1.0f, 18.0f * dt);
        }
        candidate.y = rest;
    }
    coin.position = candidate;

    // A coin that still lies where nobody can stand is drawn towards its drop, so that it can be
    // reached.
    if (coin.age > 1.15f && !canStand(game, coin.position)) {
        const float k = std::min(1.0f, 10.0f * dt);
        coin.position = coin.position + (dropPosition - coin.position) * k;
        coin.position.y = std::max(coin.position.y, floorAt(game, dropPosition) + restLift);
    }
    // On reaching the settle age the coin is laid flat, stopped and put on the floor exactly once;
    // later calls return at the top.
    if (coin.age >= coinSettleAge) {
        if (!canStand(game, coin.position)) {
            coin.position = old;
        }
        coin.spinAngle = -pi / 2.0f;
        coin.velocity = {};
        coin.position.y = floorAt(game, coin.position) + restLift;
    }
    return hard;
}

float hopCycleTime(const Coin& coin)
{
    if (coin.hop >= 0.0f) {
        return coin.hop;
    }
    // Until the clock runs, the place in the cycle comes from the time since settling. Adding a
    // cycle before taking off the phase keeps the value from going negative, and a fresh coin
    // starts its first full cycle after its phase has passed.
    return std::fmod(std::max(0.0f, coin.age - coinSettleAge) + coinHopCycle - coin.phase, coinHopCycle);
}

void hopCoin(const GameState& game, Coin& coin, float dt)
{
    coin.age += dt;
    // A running clock: the cycle is never recomputed from the coin's whole age.
    float c = coin.hop >= 0.0f ? coin.hop + dt : hopCycleTime(coin);
    // Being less than one step into the cycle counts as a new start.
    bool wrapped = c < dt;
    // A batched step may span more than one cycle, hence the loop; a single new seed serves for
    // however many were passed.
    while (c >= coinHopCycle) {
        c -= coinHopCycle;
        wrapped = true;
    }
    coin.hop = c;
    if (wrapped || coin.seed == 0) {
        coin.seed = lcgNext(coin.seed);
    }
    // The low 16 bits give a turn rate between -5.8 and just under 5.8 per second, fixed for the
    // whole cycle because the seed changes only at its start.
    const float turn = static_cast<float>(coin.seed & 0xFFFFu);
    if (c < 0.19f) {
        coin.yaw = wrapTurn(coin.yaw + (turn / 32768.0f - 1.0f) * 5.8f * dt);
    } else if (c <= 0.67f) {
        // The sine is zero at 0.19 and 0.67, so the coin starts and stops smoothly and covers
        // about 0.23 in one hop. For the rest of the cycle it waits.
        const float stride = dt * 0.74f * std::sin((c - 0.19f) * pi / 0.48f);
        Vec3 next = coin.position + Vec3{std::sin(coin.yaw), 0.0f, std::cos(coin.yaw)} * stride;
        const float floor = floorAt(game, next);
        if (canStand(game, next) && propsClear(game, next, 0.086f) && std::fabs(floor - coin.position.y) <= 0.5f) {
            next.y = floor + restLift;
            coin.position = next;
        } else {
            // A blocked coin stays put and turns by about 151 degrees; not being an exact
            // reversal, this keeps it from shuttling along one line.
            coin.yaw = wrapTurn(coin.yaw + 2.63f);
        }
    }
}

// True means that the glove holds this coin, even if an obstacle stops it from moving, and the
// caller then skips its own motion. The cheap state tests come first, before the camera is worked
// out.
bool coinInGloveAim(GameState& game, Coin& coin, float dt)
{
    if (!game.glove.gloveArmed || game.hands.gloveActiveBlend < 0.3f || game.shatterTimer > 0.0f ||
        (game.world == World::CrownFoundry && game.foundry.temporaryAxe) || game.wallet.equipped != -1 ||
        game.energy <= 0.0f || game.wallet.vox >= maxVox || coin.age < pickupAge) {
        return false;
    }
    const Camera camera = eyePose(game);
    const Vec3 eye = camera.eye;
    const Vec3 forward = cameraForward(camera);
    const Vec3 v = coin.position - eye;
    const float d = vectorLength(v);
    if (d > gloveReach(game) + 0.02f) {
        return false;
    }
    const float along = dot(v, forward);
    // The aim is a cone that widens with distance: 1.70 at 4 ahead. A coin already pulled gets up
    // to 0.47 more, so it does not slip out at the edge.
    if (along < 0.12f || vectorLength(v - forward * along) > 0.285f * along + 0.56f + 0.47f * coin.pull) {
        return false;
    }
    const Vec3 direction = v / std::max(d, 0.00001f);
    // Samples the line of sight from the eye and stops 0.1 short of the coin, so what lies right
    // around it does not block the view.
    for (float s = 0.0f; s < d - 0.1f; s += 0.12f) {
        const Vec3 probe = eye + direction * s;
        if (!propsClear(game, probe, 0.046f) || !isSpotFree(game.world, probe, 0.046f) ||
            probe.y < floorAt(game, probe)) {
            return false;
        }
    }
    // The pull is complete after about 0.24 s and raises the speed from 1.2 to 8.8.
    coin.pull = std::min(1.0f, coin.pull + 4.15f * dt);
    const float s = smoothstep01(coin.pull);
    const Vec3 goal = eye + cameraRight(camera) * 0.19f - Vec3{0.0f, 0.62f, 0.0f};
    const Vec3 toGoal = goal - coin.position;
    const float distance = vectorLength(toGoal);
    // Limiting the step to the remaining distance keeps the coin from shooting past the hand.
    const float step = std::min(distance, (7.6f * s + 1.2f) * dt);
    Vec3 next = coin.position + toGoal / std::max(distance, 0.00001f) * step;
    next.y += (1.0f - s) * 1.31f * dt;
    if (propsClear(game, next, 0.07f) && isSpotFree(game.world, next, 0.07f)) {
        coin.position = next;
        coin.velocity = {};
        coin.spinSpeed = 0.0f;
        // This age is above pickupAge, so the coin can be collected on arrival, and it also puts a
        // settled coin back into flight if the glove lets go.
        coin.age = 0.52f;
        coin.yaw += (2.0f * s + 1.8f) * dt;
        coin.spinAngle += (4.0f * s + 2.0f) * dt;
    }
    return true;
}

// Places a VOX drop and saves the Wallet. The drop itself lies on standable ground, while its
// coins burst from the original point towards the Traveller.
bool addDrop(GameState& game, Vec3 point, std::int64_t amount)
{
    if (amount < 1 || !makeRoom(game.wallet)) {
        return false;
    }
    const Vec3 toTraveller = normalise(Vec3{game.position.x - point.x, 0.0f, game.position.z - point.z});
    Vec3 spot = point;
    if (!canStandInWorld(game.world, point)) {
        spot = findStandingSpot(game.world, point, toTraveller);
    }
    Drop drop;
    drop.constructId = currentConstruct(game);
    drop.position = {spot.x, floorHeight(game.world, spot), spot.z};
    drop.amount = std::min(amount, maxVox);
    drop.kind = -1;
    spawnCoinBurst(drop, point, toTraveller * 0.93f, static_cast<std::uint32_t>(game.dropCounter), false);
    game.dropCounter += 1;
    game.wallet.drops.push_back(std::move(drop));
    saveWallet(game);
    return true;
}

// Unlike addDrop it uses the point as given and does not save, so a caller that needs the drop
// kept must save.
bool addItemDrop(GameState& game, Vec3 point, std::int32_t kind, std::int64_t count)
{
    if (count == 0 || !makeRoom(game.wallet)) {
        return false;
    }
    Drop drop;
    drop.constructId = currentConstruct(game);
    drop.position = point;
    drop.amount = count;
    drop.kind = kind;
    spawnCoinBurst(drop, point, {}, static_cast<std::uint32_t>(game.dropCounter), false);
    game.dropCounter += 1;
    game.wallet.drops.push_back(std::move(drop));
    return true;
}

void awardVox(GameState& game, std::int64_t amount, Vec3 point)
{
    // Only what fits under maxVox is credited; at the limit nothing happens, not even a sound.
    amount = std::min(amount, maxVox - game.wallet.vox);
    if (amount <= 0) {
        return;
    }
    // The timer restarts at 1.35, so an award within 0.43 s of the last one adds to the shown
    // total and a later one starts anew.
    game.voxPopupTotal = game.voxPopupTimer > 0.92f ? game.voxPopupTotal + amount : amount;
    // A full popup list drops only the marker; the VOX is still credited.
    if (game.voxPopups.size() < maxVoxPopups) {
        game.voxPopups.push_back(VoxPopup{point, 0.0f});
    }
    game.wallet.vox += amount;
    if (game.voxPulseTimer <= 0.0f) {
        game.voxPulseTimer = 0.34f;
    } else {
        game.voxPulseCount += 1;
    }
    game.voxPopupTimer = 1.35f;
    emitSound(game, Sound::Vox);
}

namespace {

// Substeps between two updates of a resting Drop at a horizontal distance from the Traveller:
// every substep within the glove's and the pickup's reach, rarely far away.
std::uint32_t restingBatch(float distance)
{
    if (distance <= 12.0f) {
        return 1;
    }
    return distance <= 32.0f ? 8 : 32;
}

// One update of a Drop's coins over dt: flight, hops, the glove pull, pickups and claims.
void dropStep(GameState& game, Drop& drop, float dt, bool shattered, bool& collected, bool& pulled)
{
    for (std::size_t c = 0; c < drop.coins.size();) {
        Coin& coin = drop.coins[c];
        const auto nearTraveller = [&] {
            return horizontalDistance(coin.position, game.position) <= pickupReach &&
                   std::fabs(coin.position.y - game.position.y) <= pickupHeight;
        };
        bool done = false;
        // A coin that can be picked up right now skips the glove and goes to the pickup below.
        // While shattered or at the VOX limit that exception does not hold, but coinInGloveAim
        // refuses then.
        if (!drop.locked && !(!shattered && game.wallet.vox < maxVox && nearTraveller()) &&
            coinInGloveAim(game, coin, dt)) {
            pulled = true;
            // The pull may have just brought the coin into reach, so the claim can go out in the
            // same step; the cooldown limits how often it is repeated.
            if (game.online && nearTraveller() && drop.claimCooldown <= 0.0f) {
                sendActionText(game, "CLAIM " + std::to_string(drop.serverId));
                drop.claimCooldown = claimCooldownSeconds;
            }
            done = true;
        }
        if (!done) {
            // Letting go loses the pull, so the next catch starts slowly again.
            coin.pull = 0.0f;
            if (coin.age >= coinSettleAge) {
                hopCoin(game, coin, dt);
            } else if (stepCoin(game, coin, drop.position, dt) && game.coinSoundCooldown <= 0.0f &&
                       vectorLength(coin.position - game.position) <= 18.0f) {
                emitSound(game, Sound::Clink);
                // The cooldown is shared by all coins, so a burst landing together does not clink
                // many times at once.
                game.coinSoundCooldown = 0.061f;
            }
            // Online coins are held on a horizontal circle around their drop. Only the outward
            // part of the speed is removed, so they can still slide along the edge or fall back
            // in.
            if (game.online) {
                const Vec3 out{coin.position.x - drop.position.x, 0.0f, coin.position.z - drop.position.z};
                const float d = vectorLength(out);
                if (d > onlineLeash) {
                    const Vec3 n = out / d;
                    coin.position.x = drop.position.x + n.x * onlineLeash;
                    coin.position.z = drop.position.z + n.z * onlineLeash;
                    const float outward = dot(coin.velocity, n);
                    if (outward > 0.0f) {
                        coin.velocity = coin.velocity - n * outward;
                    }
                }
            }
            if (!shattered && game.wallet.vox <= maxVox - 1 && nearTraveller() && coin.age >= pickupAge &&
                !drop.locked) {
                if (game.online) {
                    if (drop.claimCooldown <= 0.0f) {
                        sendActionText(game, "CLAIM " + std::to_string(drop.serverId));
                        drop.claimCooldown = claimCooldownSeconds;
                    }
                    break; // the remaining coins wait for the next step
                }
                if (drop.kind == -1) {
                    // Near maxVox a coin may be taken in part; the rest stays in both the coin and
                    // the drop, which keeps their sums equal.
                    const std::int64_t gain = std::min(coin.value, maxVox - game.wallet.vox);
                    const Vec3 where = coin.position;
                    drop.amount -= gain;
                    coin.value -= gain;
                    collected = true;
                    awardVox(game, gain, where);
                } else if (takeItem(game.wallet, drop.kind, drop.amount)) {
                    drop.amount = 0;
                    // An item is taken as a whole. The break skips the removal below, and
                    // updateDrops deletes the drop by its zero amount.
                    for (Coin& each : drop.coins) {
                        each.value = 0;
                    }
                    collected = true;
                    emitSound(game, Sound::Chime);
                    break;
                }
            }
        }
        if (drop.coins[c].value == 0) {
            // The next coin moves into this index, so c must not advance.
            drop.coins.erase(drop.coins.begin() + static_cast<std::ptrdiff_t>(c));
        } else {
            ++c;
        }
    }
}

} // namespace

void updateDrops(GameState& game, float dt)
{
    game.coinSoundCooldown = std::max(0.0f, game.coinSoundCooldown - dt);
    const std::uint64_t here = currentConstruct(game);
    const bool shattered = game.shatterTimer > 0.0f;
    bool collected = false;
    bool pulled = false;

    game.dropTick += 1;
    std::uint32_t index = 0;
    for (Drop& drop : game.wallet.drops) {
        // Drops in other Constructs stand still and keep their coins.
        if (drop.constructId != here) {
            continue;
        }
        ++index;
        drop.claimCooldown = std::max(0.0f, drop.claimCooldown - dt);
        if (drop.coins.empty()) {
            // Seeding with the amount lays the coins out the same way whenever an unchanged drop
            // is dealt again.
            spawnCoinBurst(drop, drop.position, {}, static_cast<std::uint32_t>(drop.amount), true);
            drop.resting = false;
        }
        // Resting Drops away from the Traveller hop in batches, staggered over the substeps.
        const std::uint32_t batch = drop.resting ? restingBatch(horizontalDistance(drop.position, game.position)) : 1;
        // The index shifts the turn of each drop: with a batch of 8, drop 3 is updated at ticks 5,
        // 13 and so on. The skipped time is saved up and handed over in one longer step, so none
        // is lost.
        if ((game.dropTick + index) % batch != 0) {
            drop.idleBacklog += dt;
            continue;
        }
        const float step = dt + drop.idleBacklog;
        drop.idleBacklog = 0.0f;
        dropStep(game, drop, step, shattered, collected, pulled);
        // A single coin in flight keeps the whole drop at full rate, since long steps would spoil
        // its motion.
        drop.resting = std::all_of(drop.coins.begin(), drop.coins.end(),
                                   [](const Coin& coin) { return coin.age >= coinSettleAge; });
    }

    // Removal waits until the loop is over, because erasing inside it would invalidate the
    // iteration; several pickups in one update share a single save.
    if (collected) {
        auto& drops = game.wallet.drops;
        drops.erase(std::remove_if(drops.begin(), drops.end(), [](const Drop& d) { return d.amount == 0; }),
                    drops.end());
        saveWallet(game);
    }
    // Energy drains once per update however many coins are pulled.
    if (pulled) {
        game.energy = std::max(0.0f, game.energy - dt * gloveDrain(game));
        game.energyRegenDelay = 0.68f;
    }
}

} // namespace talq
