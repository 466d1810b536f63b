// The first stage of the client checks: the first-person hand poses on game states of the run's
// own, stepped without a window. Palms turn as the hand blends ask, the left glove shows its back
// to a shop reader, both tools swing with the wrist together and the working end on the aim
// line, the right glove's fingers close on the handle, the seven weapons are sound and posed,
// a trigger pull spends one cell and lost equipment cannot be chosen.

#include "verification/ClientChecks.h"

#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Portals.h"
#include "gameplay/Step.h"
#include "geometry/Format.h"
#include "resources/Resources.h"
#include "scenery/HeldItems.h"
#include "shell/Player.h"
#include "traveller/HandModels.h"
#include "traveller/HandPose.h"
#include "verification/RunFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

namespace talq {
namespace {

// Poses the hands by writing blends, timers and item fields straight into a GameState, then
// measures the joint frames that handPose returns. The palm, reader, swing and finger checks share
// the caller's state in that order, and each leaves it ready for the next. One Sweeper runs
// through the first three and gathers their continuity result, which swingChecks reports once.
// weaponChecks works on a GameState of its own and is the only one to step the game, to see what a
// trigger pull spends. In camera space z points forward and y up.
constexpr float wideScreen = 1.7777778f;
constexpr std::int32_t leftHand = 0;
constexpr std::int32_t rightHand = 1;
// Given in the local space of both joint 0 and joint 1; the two must carry it to the same
// camera-space place for the hand to stay attached.
const Vec3 wristPoint{-0.058f, -0.174f, 0.0f};
const Vec3 gripPoint{-0.087f, 0.339f, 0.182f};
constexpr float endScale = 0.9389499f;
// Count and offset must match the layout of the hand resource, since the bytes are copied straight
// into Vec3 values.
constexpr std::size_t rightHandPositions = 18723;
constexpr std::size_t rightHandPositionOffset = 1708;

float radiansToDegrees(float radians) { return radians * 180.0f / pi; }

HandPose handPoseAt(const GameState& game, std::int32_t hand, float aspect)
{
    return handPose(game, hand, aspect, runViewTangent());
}

// The camera-space point of a hand-model point under a joint.
Vec3 jointPoint(const HandPose& pose, std::size_t joint, Vec3 local)
{
    return pose.offset + pose.scale * applyFrame(pose.joints[joint], local);
}

// For unit axes at right angles this is 1 in one handedness and -1 in the mirrored one; stretched
// or skewed axes move it away from both.
float determinant(const JointFrame& f) { return dot(cross(f.x, f.y), f.z); }

// The thumb's last knuckle, where its end segment hinges, in camera space.
Vec3 thumbEnd(const HandPose& pose, std::int32_t hand)
{
    return jointPoint(pose, 16, handKnuckles[static_cast<std::size_t>(hand)][4][2]);
}

// Drives the game state through 120 frames; every frame's pose must keep its handedness and
// move smoothly from the last one, the thumb included. ANDs the outcome into `passed`.
struct Sweeper {
    GameState& game;
    // Starts true and can only turn false, so one bad frame in any sweep shows in the final
    // report.
    bool passed = true;

    // Calls the setter with 0, then 1/120 up to exactly 1, comparing neighbouring poses. The state
    // stays at the setter's last value, which callers rely on when they measure the end pose.
    void sweep(std::int32_t hand, const std::function<void(float)>& set)
    {
        set(0.0f);
        HandPose last = handPoseAt(game, hand, wideScreen);
        for (int i = 1; i <= 120; ++i) {
            set(static_cast<float>(i) / 120.0f);
            const HandPose next = handPoseAt(game, hand, wideScreen);
            const JointFrame& a = last.joints[1];
            const JointFrame& b = next.joints[1];
            // A dot product of 0.978 allows about 12 degrees of turn per axis between frames. The
            // offset and thumb limits catch jumps that leave the palm's orientation unchanged.
            const bool smooth = dot(a.x, b.x) > 0.978f && dot(a.y, b.y) > 0.978f && dot(a.z, b.z) > 0.978f &&
                                vectorLength(next.offset - last.offset) < 0.049f &&
                                vectorLength(thumbEnd(next, hand) - thumbEnd(last, hand)) < 0.02f;
            passed = passed && handFramesAgree(next, hand, 0.001f) && smooth;
            last = next;
        }
    }
};

// Returns a reference so that sweeps can write the blend; each hand keeps the same role in a
// different field.
float& palmUpBlend(GameState& game, std::int32_t hand)
{
    return hand == leftHand ? game.hands.offerBlend : game.hands.gloveReadyBlend;
}
float& palmOutBlend(GameState& game, std::int32_t hand)
{
    return hand == leftHand ? game.hands.summonBlend : game.hands.gloveActiveBlend;
}

std::vector<Vec3> rightHandModelPositions()
{
    const std::span<const std::uint8_t> resource = loadResource(static_cast<std::uint16_t>(handResourceBase + 1));
    const std::size_t bytes = rightHandPositions * sizeof(Vec3);
    // Checked before the copy so that it cannot read past the resource. With 12-byte positions the
    // copy needs 1708 + 224676 = 226384 bytes.
    if (resource.size() < rightHandPositionOffset + bytes)
        throw std::runtime_error("Character resource missing");
    std::vector<Vec3> positions(rightHandPositions);
    std::memcpy(positions.data(), resource.data() + rightHandPositionOffset, bytes);
    return positions;
}

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Accepts a non-empty triangle list, so a vertex count divisible by 3, with finite normals and
// every position finite and within 0.8 of the origin.
bool soundWeaponMesh(std::int32_t code)
{
    const VertexList& mesh = heldItemMesh(code);
    if (mesh.empty() || mesh.size() % 3 != 0)
        return false;
    return std::all_of(mesh.begin(), mesh.end(), [](const Vertex& v) {
        return finite(v.position) && vectorLength(v.position) <= 0.8f && std::isfinite(vectorLength(v.normal));
    });
}

void palmChecks(std::ostream& report, Sweeper& sweeper, GameState& game)
{
    for (const std::int32_t hand : {leftHand, rightHand}) {
        const bool left = hand == leftHand;
        sweeper.sweep(hand, [&](float t) { palmUpBlend(game, hand) = t; });
        HandPose pose = handPoseAt(game, hand, wideScreen);
        // Refers into pose, so its check has to be written before pose is reassigned below.
        const JointFrame& up = pose.joints[1];
        // The z axis points out of the palm: 0.7 on y keeps it within about 46 degrees of straight
        // up. The x limits change sign because the hands mirror each other.
        writeCheck(report, up.z.y > 0.7f && (left ? up.x.x < -0.25f : up.x.x > 0.25f),
                   left ? "Left palm faces up for portal selection" : "Right palm faces up for tools");
        sweeper.sweep(hand, [&](float t) { palmOutBlend(game, hand) = t; });
        pose = handPoseAt(game, hand, wideScreen);
        const JointFrame& out = pose.joints[1];
        writeCheck(report, out.z.z > 0.5f && (left ? out.x.x > 0.3f : out.x.x < -0.3f),
                   left ? "Left palm faces the doorway on release" : "Right palm turns outward to pull");
        // Lowers both blends together from 1 to 0, leaving this hand at rest for the checks that
        // follow.
        sweeper.sweep(hand, [&](float t) { palmUpBlend(game, hand) = palmOutBlend(game, hand) = 1.0f - t; });
    }
}

void readerCheck(std::ostream& report, Sweeper& sweeper, GameState& game)
{
    enterWorld(game, World::BigMarket);
    game.target = shopTarget(0);
    sweeper.sweep(leftHand, [&](float t) { game.reach = t; });
    const HandPose pose = handPoseAt(game, leftHand, wideScreen);
    // With z out of the palm, z.z near 1 turns the palm away from the viewer and shows the back.
    // The limits allow about 6 degrees on z and 8 on x.
    writeCheck(report, pose.joints[1].z.z > 0.995f && pose.joints[1].x.x > 0.99f,
               "Reader presents the back of the left glove");
    // Withdraws the reach under the same smoothness test, before the world is switched back for
    // the swings.
    sweeper.sweep(leftHand, [&](float t) { game.reach = 1.0f - t; });
    enterWorld(game, World::Schematic);
}

void swingChecks(std::ostream& report, Sweeper& sweeper, GameState& game)
{
    struct Tool {
        std::int32_t item;
        Vec3 end; // working end in the held-item frame
    };
    const Tool tools[] = {{axeItem, {0.218f, 0.261f, 0.0f}}, {pickaxeItem, {0.242f, 0.164f, 0.0f}}};
    const float aspects[] = {1.3333334f, wideScreen, 2.3333333f};
    float smallestForward = 1.0f;
    float smallestWrist = 1.0f;
    bool grip = true;
    bool lead = true;
    bool aimLine = true;
    for (const Tool& tool : tools) {
        game.shownItem = tool.item;
        // The open-glove blend fades faster than the tool rises and reaches 0 at t of about 0.55,
        // so the last part of the raise is pure grip.
        sweeper.sweep(rightHand, [&](float t) {
            game.itemRaise = t;
            game.hands.gloveReadyBlend = std::clamp(1.0f - 1.82f * t, 0.0f, 1.0f);
        });
        for (const float hit : {0.0f, 1.0f}) {
            game.swingHitValue = hit;
            for (const float aspect : aspects) {
                for (int k = 0; k <= 65; ++k) {
                    // useRecover counts down, so k is time into the swing in 8 ms steps: k = 0
                    // gives 0.52, k = 24 gives 0.328 at 192 ms, and k = 65 gives the end at 520
                    // ms.
                    game.useRecover = 0.52f - 0.008f * static_cast<float>(k);
                    const HandPose pose = handPoseAt(game, rightHand, aspect);
                    const Basis item = tiltedFrame(pose);
                    const Vec3 ix = item.rows[0];
                    const Vec3 iy = item.rows[1];
                    const Vec3 iz = item.rows[2];
                    const JointFrame& palm = pose.joints[1];
                    // Keeping the smallest dot product keeps the largest angle, which the report
                    // line below recovers with acos.
                    smallestForward = std::min(smallestForward, ix.z);
                    smallestWrist = std::min(smallestWrist, dot(palm.y, pose.joints[0].y));
                    // The item's x axis must stay within about 33 degrees of forward and 18
                    // degrees of the palm's y axis; the z limit stops the tool from rolling its
                    // side toward the view.
                    lead = lead && ix.z > 0.84f && std::fabs(iz.z) < 0.49f && dot(ix, palm.y) > 0.95f;
                    // The handle must keep a constant 0.16 rad, about 9 degrees, to the palm's x
                    // axis. A changing angle would mean the tool slipping in the fist.
                    grip = grip && handFramesAgree(pose, rightHand, 0.001f) && std::fabs(dot(ix, iy)) < 0.0001f &&
                           std::fabs(dot(iy, palm.x) - std::cos(0.16f)) < 0.0001f &&
                           std::fabs(pose.scale - 0.25f) < 0.00001f;
                    if (k == 24) {
                        // Starts at the grip and adds the working end along the item's axes,
                        // scaled to camera space. The aim line is x = y = 0, so both must be
                        // within 2 mm.
                        const Vec3 end = jointPoint(pose, 1, gripPoint) +
                                         endScale * (ix * tool.end.x + iy * tool.end.y + iz * tool.end.z);
                        aimLine = aimLine && std::fabs(end.x) <= 0.002f && std::fabs(end.y) <= 0.002f;
                    }
                }
            }
        }
        // Clears any rounding left by the countdown, so the lowering sweep starts from a finished
        // swing.
        game.useRecover = 0.0f;
        sweeper.sweep(rightHand, [&](float t) {
            game.itemRaise = 1.0f - t;
            // Reaches 1 at t of about 0.64 and stays there, which is the value the next tool's
            // raise starts from.
            game.hands.gloveReadyBlend = std::clamp(1.56f * t, 0.0f, 1.0f);
        });
    }
    // Covers the palm and reader sweeps as well, so this has to follow them.
    writeCheck(report, sweeper.passed,
               "Both hands preserve handedness and continuous wrist and thumb paths through reach and return");
    writeReportText(report, formatFloatPair("\nMaximum angle from forward across hits and misses is %.1f degrees. "
                                            "Largest wrist bend is %.1f degrees.\n\n",
                                            radiansToDegrees(std::acos(std::clamp(smallestForward, -1.0f, 1.0f))),
                                            radiansToDegrees(std::acos(std::clamp(smallestWrist, -1.0f, 1.0f)))));
    // 0.65 allows a wrist bend of up to about 49 degrees.
    writeCheck(report, grip && smallestWrist > 0.65f,
               "Wrist stays connected and the handle stays fixed in the fist across both swings");
    writeCheck(report, lead, "Both working ends lead into the scene throughout the backswing, strike and recovery");
    writeCheck(report, aimLine,
               "At 192 ms the axe edge and leading pick point meet the aim line in standard, compact and wide views");
}

// Relies on swingChecks having left the pickaxe as the shown item, but sets the raise and glove
// blend itself, since the last sweep ended with the tool lowered.
void fingerWrapCheck(std::ostream& report, GameState& game)
{
    game.itemRaise = 1.0f;
    game.hands.gloveReadyBlend = 0.0f;
    const HandPose pose = handPoseAt(game, rightHand, wideScreen);
    const FingerWrap wrap = fingerWrapDistances(rightHandModelPositions(), pose);
    const std::array<float, 5>& d = wrap.tip;
    writeReportText(report,
                    formatFloatFive("\nClosest finger surface to the handle axis, little finger to thumb, in "
                                    "mm: %.2f, %.2f, %.2f, %.2f, %.2f.\n\n",
                                    d[0] * 1000.0f, d[1] * 1000.0f, d[2] * 1000.0f, d[3] * 1000.0f, d[4] * 1000.0f));
    writeCheck(report, fingersWrapHandle(wrap),
               "All five digits contact the wrap without penetrating the solid 18 mm core");
}

void weaponChecks(std::ostream& report)
{
    GameState game;
    enterWorld(game, World::Schematic);
    game.wallet.appearanceCode = 5868;
    // 0xBF has seven bits set, with bit 6 clear; each of the seven codes below must then count as
    // owned.
    game.wallet.weapons = 0xBF;
    game.wallet.cells = {2, 2, 2, 2};
    bool meshes = true;
    bool frames = true;
    bool triggers = true;
    std::vector<const VertexList*> shownMeshes;
    for (const std::int32_t code : {16, 17, 20, 21, 24, 25, 29}) {
        meshes = meshes && ownsHoldable(game.wallet, code) && equip(game, code) && currentItem(game) == code;
        game.shownItem = code;
        game.itemRaise = 1.0f;
        // Without this, the cooldown from the previous weapon's shot could block the trigger pull.
        game.itemCooldown = 0.0f;
        meshes = meshes && soundWeaponMesh(code);
        // Keeps pointers for the comparison after the loop, so the meshes must stay valid until
        // then.
        shownMeshes.push_back(&heldItemMesh(code));
        for (int n = 0; n <= 60; ++n) {
            game.itemRaise = std::clamp(static_cast<float>(n) / 24.0f, 0.0f, 1.0f);
            // Recoil stays full while the item rises over n = 0 to 24, then fades over 36 frames:
            // n = 42 gives 0.5, so a muzzle timer of 0.07 and a recovery of 0.26. At n = 60 both
            // are 0, leaving the weapon raised and at rest for the trigger test.
            const float r = std::clamp(1.0f - static_cast<float>(n - 24) / 36.0f, 0.0f, 1.0f);
            game.muzzleTimer = 0.14f * r;
            game.useRecover = 0.52f * r;
            for (const std::int32_t hand : {leftHand, rightHand}) {
                const HandPose pose = handPoseAt(game, hand, wideScreen);
                frames = frames && handFramesAgree(pose, hand, 0.0002f);
                // The muzzle axis is held to about 23 degrees of forward only once the weapon is
                // fully raised, as it may point elsewhere during the draw.
                if (hand == rightHand && isRangedWeapon(code) && game.itemRaise == 1.0f)
                    frames = frames && tiltedFrame(pose).rows[0].z > 0.92f;
            }
        }
        // Copied from what is left now, because earlier weapons have already spent cells from the
        // same wallet.
        std::array<std::int32_t, 4> expected = game.wallet.cells;
        --expected[static_cast<std::size_t>(weaponClass(code))];
        // The trigger is down in the first step only. The other 27 steps, about 0.23 s in all,
        // would reveal a second cell being spent or one taken from another class.
        for (int step = 0; step < 28; ++step) {
            StepInput input;
            input.primary = step == 0 ? 1 : 0;
            stepTraveller(game, 1.0f / 120.0f, input);
        }
        triggers = triggers && game.wallet.cells == expected;
    }
    // Compares positions alone, so a recoloured copy counts as the same shape; lists of different
    // length count as distinct.
    const auto sameShape = [](const VertexList& a, const VertexList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const Vertex& u, const Vertex& v) { return u.position == v.position; });
    };
    // Starting j after i compares each pair once, 21 pairs for seven weapons, and avoids matching
    // a mesh with itself.
    for (std::size_t i = 0; i < shownMeshes.size(); ++i)
        for (std::size_t j = i + 1; j < shownMeshes.size(); ++j)
            meshes = meshes && !sameShape(*shownMeshes[i], *shownMeshes[j]);
    writeCheck(report, meshes, "The seven High Market purchases equip distinct, bounded weapon meshes.");
    writeCheck(report, frames, "Both glove frames and the muzzle axis stay aligned through draw, recoil and recovery.");
    writeCheck(report, triggers, "One trigger pull spends exactly one cell of the correct family.");

    game.wallet.weapons = 0;
    game.wallet.starterTools = 0;
    game.wallet.equipped = emptyHand;
    // All three must be refused; a single accepted item makes this false, and the empty-hand check
    // then fails with it.
    const bool refused = !equip(game, axeItem) && !equip(game, pickaxeItem) && !equip(game, 29);
    writeCheck(report, refused && equip(game, emptyHand),
               "Lost equipment cannot be selected and the empty palm stays available.");
}

} // namespace

// The left palm frame must have determinant 1 and the right one -1, within the given tolerance.
// The wrist point seen from both joints must also agree to 0.0001, so a pose that flips a hand or
// pulls it off the forearm fails.
bool handFramesAgree(const HandPose& pose, std::int32_t hand, float tolerance)
{
    const float expected = hand == leftHand ? 1.0f : -1.0f;
    const Vec3 wristA = jointPoint(pose, 0, wristPoint);
    const Vec3 wristB = jointPoint(pose, 1, wristPoint);
    return std::fabs(determinant(pose.joints[1]) - expected) < tolerance && vectorLength(wristA - wristB) < 0.0001f;
}

bool fingersWrapHandle(const FingerWrap& wrap)
{
    // Distances are in metres from the handle axis. A tip at 20 mm passes, 25 mm is too loose and
    // 17 mm is inside the core; the rest of each finger has only the lower limit.
    return std::all_of(wrap.tip.begin(), wrap.tip.end(), [](float d) { return d > 0.018f && d < 0.0245f; }) &&
           std::all_of(wrap.whole.begin(), wrap.whole.end(), [](float d) { return d > 0.018f; });
}

void runHandChecks(ClientRun& run, GameState& handState)
{
    Sweeper sweeper{handState};
    palmChecks(run.report, sweeper, handState);
    readerCheck(run.report, sweeper, handState);
    swingChecks(run.report, sweeper, handState);
    fingerWrapCheck(run.report, handState);
    weaponChecks(run.report);
}

} // namespace talq
