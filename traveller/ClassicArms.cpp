/*
 * Builds one arm as triangles, from the posed skeleton down to the finger tips. addTravellerArm
 * drives it: it reads raise weights from the game state, bends the shoulder and then the elbow in
 * the avatar's own skeleton, draws both arm segments from the resulting joints and places a hand
 * at the wrist or on the held item. Parts are modelled about a local origin with y along the limb,
 * then moved by transforming the vertices appended since a remembered index. So whatever is
 * appended before that transform moves with it, and whatever follows must already be in final
 * coordinates.
 */
#include "traveller/ClassicFigure.h"
#include "traveller/ClassicInternal.h"

#include "gameplay/GameState.h"
#include "gameplay/Items.h"
#include "geometry/Primitives.h"
#include "traveller/HandPose.h"
#include "traveller/Swing.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

constexpr std::uint32_t gold = 0xE2A75B;
constexpr std::uint32_t brass = 0x985929;
constexpr std::uint32_t darkRing = 0x121826;
constexpr std::uint32_t dialGlow = 0x67EAFF;
constexpr std::uint32_t gloveTan = 0xD69974;

float smooth(float x) { return smoothstep01(x); }

// Moves everything from first to the end of the list, so it has to run before any unrelated part
// is appended. Local +y ends up along direction, and hint settles the spin about that axis.
void placeAt(VertexList& list, std::size_t first, Vec3 origin, Vec3 direction, Vec3 hint)
{
    transformVertices(list, first, origin, frameFromDirection(direction, hint), 1.0f);
}

// Rows (x, y, z) turned about their own y axis by phi, then about the new x axis by sigma.
Basis turnedRows(const Basis& r, float phi, float sigma)
{
    // Both turns are rotations, so orthonormal rows stay orthonormal. For an arm hanging along -y,
    // a negative sigma swings it forward: with phi 0 and sigma -0.53 the y row becomes 0.86 y +
    // 0.51 z, and the arm, which runs along minus that row, gains 0.51 toward -z.
    const float cp = std::cos(phi), sp = std::sin(phi);
    const Vec3 x1 = r.rows[0] * cp - r.rows[2] * sp;
    const Vec3 y1 = r.rows[1];
    const Vec3 z1 = r.rows[0] * sp + r.rows[2] * cp;
    const float cs = std::cos(sigma), ss = std::sin(sigma);
    Basis out;
    out.rows[0] = x1;
    out.rows[1] = y1 * cs - z1 * ss;
    out.rows[2] = y1 * ss + z1 * cs;
    return out;
}

// The raise weight of an arm and the extra grip of the -x hand, from the own Traveller's state.
void raiseWeights(const GameState* state, bool plusSide, float& raise, float& extraGrip)
{
    // Both outputs are cleared first, so a null state or a panel that does not concern this arm
    // gives weight 0 and leaves the pose unadjusted.
    raise = 0.0f;
    extraGrip = 0.0f;
    if (state == nullptr)
        return;
    // The +x arm rises for the destinations panel, for summoning, or for an open portal, tested in
    // that order. The portal case also lowers the arm again: its last factor reaches 1 at 0.76 s
    // or earlier and falls to 0 at 1.15 s.
    if (plusSide) {
        if (state->openPanel == OpenPanel::Destinations)
            raise = smooth(state->panelClock / 0.24f);
        else if (state->openPanel == OpenPanel::None && state->summoning)
            raise = std::max(smooth(state->summonTime / 0.21f), smooth(state->palmRaise));
        else if (state->openPanel == OpenPanel::None && state->portal.open)
            raise = std::max(smooth(state->portalOpenTime / 0.2f), smooth(state->palmRaise)) *
                    smooth((1.15f - state->portalOpenTime) / 0.39f);
    } else if (state->openPanel == OpenPanel::Hands) {
        // The -x arm rises for the hands panel alone, and pressBlend closes its fingers further
        // while it is up.
        raise = smooth(state->panelClock / 0.24f);
        extraGrip = state->pressBlend;
    }
}

} // namespace

/* ==== addTravellerArm ==== */
void addTravellerArm(VertexList& list, TravellerAvatar& avatar, int shoulder, const BodyColours& colours,
                     const GameState* state)
{
    Skeleton& sk = avatar.traveller.skeleton;
    // The joints of an arm are consecutive: j is the shoulder, j + 1 the elbow and j + 2 the
    // wrist. The sign s mirrors angles and axes between the two sides.
    const auto j = static_cast<std::size_t>(shoulder);
    const bool plusSide = shoulder == 3;
    const float s = plusSide ? 1.0f : -1.0f;

    float R = 0.0f;
    float G2 = 0.0f;
    raiseWeights(state, plusSide, R, G2);
    // Swung items belong to the -x arm and other items to the +x arm, so at most one arm holds.
    // The null test comes first because the holding branches below read state without checking it
    // again.
    const bool holding = state != nullptr && avatar.heldItem >= 0 && isSwungItem(avatar.heldItem) == !plusSide;

    if (holding || R > 0.0f) {
        // Defaults for a raised empty hand. Pitch and bend add up to -1.77 rad, a little past a
        // quarter turn, so the forearm points forward and slightly up. Holding an item replaces
        // all four values, including the weight R.
        float roll = 0.16f, pitch = -0.53f, bend = -1.24f, w = R;
        if (holding) {
            const Vec3 envelope = swingEnvelope(avatar.heldItemValue);
            const float u = envelope.y;
            const float v = envelope.z;
            // The look pitch is limited before it steers the arm, so looking straight up or down
            // cannot turn the shoulder beyond the range these poses are built for.
            const float P = std::clamp(state->pitch, -1.1f, 1.13f);
            // The factor 3 completes the lift when itemRaise reaches one third.
            w = smooth(3.0f * state->itemRaise);
            if (!plusSide) {
                // The two swing components u and v are added to a rest pose of 0.57, -0.54 and
                // -0.76, which is what remains when both are 0 and the look is level.
                roll = 0.57f + 0.47f * u - 0.065f * v;
                pitch = -0.54f - 1.24f * u - 0.62f * v - 0.42f * P;
                bend = -0.76f - 0.23f * u + 0.43f * v;
            } else {
                roll = 0.38f;
                // The aiming arm follows the look more strongly than the swinging one, 0.92
                // against 0.42 per radian. Ranged weapons add a kick that is 0 at shotTimer 0,
                // peaks at 0.36 rad at 0.26 and is back to 0 at 0.52.
                pitch = -1.15f - 0.92f * P;
                if (isRangedWeapon(avatar.heldItem))
                    pitch += 0.36f * std::sin(pi * state->shotTimer / 0.52f);
                bend = -0.5f - 0.24f * std::clamp(state->muzzleTimer / 0.108f, 0.0f, 1.0f);
            }
        }
        // The shoulder target is measured from the rotation of joint 1, not from the arm's current
        // pose, so it follows the body. Negating roll by side turns either arm outward for a
        // positive roll.
        const Basis target = turnedRows(sk.jointRotations[1], -s * roll, pitch);
        // The shoulder must be blended before the elbow: this call moves the elbow joint, and the
        // next one places the wrist starting from that new position.
        blendArmJoint(sk, w, shoulder, target.rows[0], target.rows[1]);
        const Basis elbowTarget = turnedRows(target, 0.0f, bend);
        blendArmJoint(sk, w, shoulder + 1, elbowTarget.rows[0], elbowTarget.rows[1]);
        // The wrist takes over the forearm's rotation, since its former one belongs to the pose
        // before the bend and the hand frame below is derived from it.
        sk.jointRotations[j + 2] = sk.jointRotations[j + 1];
    }

    // Drawing starts after the bends are written, so the segments meet the adjusted joints. The -x
    // forearm is a plain tapering tube, while the +x one gets the full banded sleeve.
    addClassicUpperArm(list, sk.joints[j], sk.joints[j + 1], sk.jointRotations[j].rows[0], colours);
    if (plusSide)
        addClassicForearm(list, sk.joints[j + 1], sk.joints[j + 2], colours, sk.jointRotations[j + 1].rows[0]);
    else
        addLatheTube(list, sk.joints[j + 1], sk.joints[j + 2], 0.042f, 0.029f, 0xD59068, 54, 14);

    HandFrame frame;
    float grip = 0.0f;
    if (holding) {
        // A holding hand takes its place, axes, glove and scale from the item's pose instead of
        // the wrist joint, which keeps the fingers on the item.
        const HeldItemPose held = heldItemPose(avatar, state);
        frame.position = held.handPosition;
        frame.rotation = held.handAxes;
        frame.glove = held.glove != 0 ? 1 : 0;
        frame.scale = held.scale;
        // The grip tightens from 0.33 to 0.92 over the same first third of itemRaise that lifts
        // the arm.
        grip = 0.33f + 0.59f * smooth(3.0f * state->itemRaise);
    } else {
        const Basis& W = sk.jointRotations[j + 2];
        const bool destinations = state != nullptr && state->openPanel == OpenPanel::Destinations;
        // The angle a turns the hand about the forearm. At rest it is 0.18; fully raised it is
        // -1.36 for the destinations panel and 1.56 otherwise, which face the palm in opposite
        // directions.
        const float a = R * (destinations ? -1.54f : 1.38f) + 0.18f;
        frame.position = sk.joints[j + 2];
        // With a near 0 the curl axis, row 2, points along -s times the forearm's x, so the palm
        // faces the body on either side. The factor s makes the two frames mirror images, letting
        // one hand model serve both arms. Row 1 is negated because the forearm's y row points back
        // toward the elbow.
        frame.rotation.rows[0] = W.rows[2] * std::cos(a) + W.rows[0] * (s * std::sin(a));
        frame.rotation.rows[1] = -W.rows[1];
        frame.rotation.rows[2] = W.rows[2] * std::sin(a) - W.rows[0] * (s * std::cos(a));
        frame.glove = plusSide ? 0 : 1;
        frame.scale = 1.0f;
        // An idle hand keeps a grip of 0.18 that opens as the arm rises. A fully raised -x hand
        // with pressBlend 1 closes to 0.58.
        grip = (1.0f - R) * 0.18f + 0.58f * G2;
    }

    // The index remembered here limits the repaint to this hand. On the -x side it overrides the
    // colours chosen in addClassicHand, glove or not, and spares material 56 so the glowing parts
    // stay lit.
    const std::size_t hand = list.size();
    addClassicHand(list, frame, colours, grip, avatar.time);
    if (!plusSide)
        for (std::size_t i = hand; i < list.size(); ++i)
            if (list[i].material != 56.0f) {
                list[i].colour = gloveTan;
                list[i].material = 54.0f;
            }
}

/* ==== blendArmJoint ==== */
void blendArmJoint(Skeleton& skeleton, float w, int joint, Vec3 target0, Vec3 target1)
{
    // Both rows are interpolated linearly and rebuilt into a proper frame, since a straight blend
    // of two rotations is not orthonormal. The y row leads as the direction and the x row serves
    // as the hint.
    const auto k = static_cast<std::size_t>(joint);
    // This refers to the live rotation, so both rows must be read before the assignment below
    // overwrites it.
    const Basis& r = skeleton.jointRotations[k];
    Vec3 a = normalise(r.rows[0] + (target0 - r.rows[0]) * w);
    const Vec3 d = r.rows[1] + (target1 - r.rows[1]) * w;
    const Basis turned = frameFromDirection(d, a);
    skeleton.jointRotations[k] = turned;
    // The bone offset comes from the bind pose and is carried by the new rows, so its length does
    // not depend on w. Joints beyond the child are not moved; the caller has to blend them
    // afterwards.
    const Vec3 bone = skeleton.bindJoints[k + 1] - skeleton.bindJoints[k];
    skeleton.joints[k + 1] =
        skeleton.joints[k] + turned.rows[0] * bone.x + turned.rows[1] * bone.y + turned.rows[2] * bone.z;
}

/* ==== addClassicUpperArm ==== */
void addClassicUpperArm(VertexList& list, Vec3 shoulder, Vec3 elbow, Vec3 reference, const BodyColours& colours)
{
    // The sleeve is built with the elbow at y = 0 and the shoulder at y = L. Its end rings reach
    // 0.041 below and 0.027 above, overlapping the neighbouring parts so a bent joint shows no
    // gap.
    const float L = vectorLength(shoulder - elbow);
    const std::size_t first = list.size();
    const LathePoint sleeve[] = {{-0.041f, 0.065f, 0.066f},   {0.016f, 0.083f, 0.085f}, {0.041f, 0.09f, 0.088f},
                                 {0.072f, 0.069f, 0.075f},    {0.144f, 0.078f, 0.081f}, {L, 0.08f, 0.092f},
                                 {L + 0.027f, 0.064f, 0.067f}};
    addLathe(list, sleeve, colours.coat, 50, 16, 0.025f);
    const LathePoint cuff[] = {
        {-0.038f, 0.077f, 0.077f}, {-0.03f, 0.084f, 0.084f}, {0.007f, 0.085f, 0.085f}, {0.022f, 0.078f, 0.077f}};
    addLathe(list, cuff, scaleColour(colours.coat, 1.47f), 50, 16, 0.0f);
    placeAt(list, first, elbow, shoulder - elbow, reference);
    // Added after placeAt because its centre is already in model space; earlier it would be
    // transformed a second time.
    addEllipsoid(list, shoulder, {0.078f, 0.062f, 0.091f}, colours.coat, 50, 12, 7);
}

/* ==== addClassicForearm ==== */
void addClassicForearm(VertexList& list, Vec3 elbow, Vec3 wrist, const BodyColours& colours, Vec3 reference)
{
    constexpr int segments = 12;
    const float L = vectorLength(wrist - elbow);
    const std::size_t first = list.size();
    const LathePoint sleeve[] = {{0.0f, 0.047f, 0.047f},
                                 {0.15f * L, 0.062f, 0.057f},
                                 {0.44f * L, 0.053f, 0.048f},
                                 {0.86f * L, 0.036f, 0.035f},
                                 {L, 0.032f, 0.032f}};
    addLathe(list, sleeve, colours.coatTone, 51, segments, 0.0f);

    // One raised ring centred at fraction f of the length, with half width b. Its outer rings
    // shrink to 0.94 r, which bevels the edges.
    auto band = [&](float f, float b, float r, std::uint32_t colour, std::int32_t material) {
        const LathePoint rings[] = {{f * L - b, 0.94f * r, 0.94f * r},
                                    {f * L - 0.7f * b, r, r},
                                    {f * L + 0.7f * b, r, r},
                                    {f * L + b, 0.94f * r, 0.94f * r}};
        addLathe(list, rings, colour, material, segments, 0.0f);
    };
    band(0.13f, 0.016f, 0.064f, gold, 52);
    band(0.865f, 0.009f, 0.0385f, darkRing, 54);
    band(0.93f, 0.014f, 0.041f, gold, 52);
    band(0.87f, 0.0026f, 0.039f, colours.highlight, 56);

    // Two gold cords, one near +z and one near -z, wind from about -0.55 to 0.45 rad while f goes
    // from 0.16 to 0.86.
    for (float e : {-1.0f, 1.0f}) {
        Vec3 previous;
        for (int i = 0; i <= 10; ++i) {
            const float f = 0.16f + 0.07f * static_cast<float>(i);
            // Follows the sleeve's z radius between its rings: from 0.057 at 0.15 down to 0.048 at
            // 0.44, then to 0.035 at 0.86, both at slope 0.031. Changing those sleeve rings means
            // changing this line, or the cords sink in or float.
            const float r = f < 0.44f ? 0.057f - 0.031f * (f - 0.15f) : 0.048f - 0.031f * (f - 0.44f);
            const float theta = e * (smooth((f - 0.15f) / 0.72f) - 0.55f);
            const Vec3 point{std::sin(theta) * (r + 0.003f), f * L, e * std::cos(theta) * (r + 0.0015f)};
            if (i > 0)
                addSpanBox(list, previous, point, 0.0017f, gold, 52);
            previous = point;
        }
    }
    for (float e : {-1.0f, 1.0f}) {
        const float y = 0.13f * L;
        // A gold boss with a brass cap on each side, at the height of the first gold band, which
        // hides its inner end.
        addTube(list, {0.048f * e, y, 0.0f}, {0.064f * e, y, 0.0f}, 0.032f, 0.026f, segments, gold, 52, 0.0f, true);
        addTube(list, {0.064f * e, y, 0.0f}, {0.066f * e, y, 0.0f}, 0.021f, 0.02f, segments, brass, 52, 0.0f, true);
    }
    placeAt(list, first, elbow, wrist - elbow, reference);
}

/* ==== addClassicHand ==== */
void addClassicHand(VertexList& list, const HandFrame& frame, const BodyColours& colours, float grip, float time)
{
    const std::size_t first = list.size();
    // The finger and thumb formulas assume g within 0 to 1, so the grip is limited once here.
    const float g = std::clamp(grip, 0.0f, 1.0f);
    const bool glove = frame.glove != 0;

    addEllipsoid(list, {0.0f, 0.005f, 0.0f}, {0.031f, 0.03f, 0.026f}, darkRing, 54, 12, 6);
    const LathePoint palm[] = {{0.003f, 0.031f, 0.025f},
                               {0.018f, 0.041f, 0.026f},
                               {0.055f, 0.053f, 0.026f},
                               {0.091f, 0.055f, 0.022f},
                               {0.105f, 0.049f, 0.015f}};
    addLathe(list, palm, colours.coatTone, 51, 12, 0.0f);
    const std::uint32_t sideColour = lerpColour(colours.coatTone, colours.base, 0.06f);
    for (float e : {-1.0f, 1.0f}) {
        const std::size_t side = list.size();
        addEllipsoid(list, {}, {e < 0.0f ? 0.022f : 0.019f, 0.033f, 0.015f}, sideColour, 51, 12, 7);
        // Each side pad leans outward by 0.5 rad. It is turned on its own before the whole hand is
        // placed, hence the separate start index.
        const float c = std::cos(-0.5f * e), s = std::sin(-0.5f * e);
        Basis turn;
        turn.rows[0] = {c, s, 0.0f};
        turn.rows[1] = {-s, c, 0.0f};
        transformVertices(list, side, {0.03f * e, 0.036f, 0.015f}, turn, 1.0f);
    }

    if (glove) {
        for (int k = 0; k < 4; ++k)
            addEllipsoid(list, {(static_cast<float>(k) - 1.5f) * 0.0235f, 0.085f, -0.012f}, {0.014f, 0.021f, 0.0085f},
                         0xE39A69, 54, 12, 5);
    } else {
        addEllipsoid(list, {0.0f, 0.061f, -0.016f}, {0.048f, 0.046f, 0.013f}, colours.coatTone, 51, 12, 7);
        for (int k = 0; k < 4; ++k) {
            // The offset o runs -1.5, -0.5, 0.5, 1.5, which centres four knuckles on x = 0. The
            // same scheme spaces the fingers below.
            const float o = static_cast<float>(k) - 1.5f;
            const float x = o * 0.0234f;
            const float y = 0.086f - 0.003f * std::fabs(o);
            addBar(list, {0.55f * x, 0.032f, -0.025f}, {x, y, -0.025f}, 0.0027f, gold, 52);
            addEllipsoid(list, {x, y, -0.025f}, {0.008f, 0.009f, 0.005f}, gold, 52, 7, 4);
        }
    }

    // The disc is smaller on the glove. Each layer shrinks by 0.21 of D and sits 0.0012 further
    // out, so the three faces never coincide: the armoured radii are 0.023, 0.0182 and 0.0133.
    const float D = glove ? 0.0125f : 0.023f;
    const std::uint32_t discColours[3] = {gold, darkRing, dialGlow};
    const std::int32_t discMaterials[3] = {52, 52, 56};
    for (int k = 0; k < 3; ++k) {
        const float dz = 0.0012f * static_cast<float>(k);
        const float r = (1.0f - 0.21f * static_cast<float>(k)) * D;
        addLatheTube(list, {0.0f, 0.06f, 0.028f + dz}, {0.0f, 0.06f, 0.0255f + dz}, r, r, discColours[k],
                     discMaterials[k], 16);
    }
    for (float e : {-1.0f, 1.0f}) {
        addBar(list, {e * D, 0.06f, 0.028f}, {e * D + 0.014f * e, 0.074f, 0.023f}, 0.0017f, dialGlow, 56);
        addBar(list, {e * D, 0.06f, 0.028f}, {e * D + 0.014f * e, 0.041f, 0.024f}, 0.0014f, dialGlow, 56);
    }

    static constexpr float lengths[4] = {0.096f, 0.105f, 0.098f, 0.078f};
    // The shares add up to 1, so a straight finger has exactly its listed length.
    static constexpr float share[3] = {0.414f, 0.312f, 0.274f};
    for (int k = 0; k < 4; ++k) {
        const float o = static_cast<float>(k) - 1.5f;
        const float t = k == 3 ? 0.0109f : 0.0124f;
        // An open hand sways gently, each finger out of phase and a little more curled than the
        // one before. The sway fades as g grows, and the clamp keeps a finger from bending
        // backwards when the sine is negative.
        const float c = std::clamp(
            (0.022f * std::sin(2.0f * time + static_cast<float>(k)) + 0.034f * static_cast<float>(k)) * (1.0f - g) + g,
            0.0f, 1.0f);
        // The fingers fan out when open and draw together when closed: the outermost leans 0.18
        // rad at g = 0 and 0.018 at g = 1.
        const float h = (0.119f - 0.107f * g) * o;
        // Angles from the palm plane, not from the previous phalanx. At c = 1 they are 0.96, 2.03
        // and 3.06 rad, so the last phalanx points almost back at the wrist.
        const float alphas[3] = {0.91f * c + 0.052f, 1.94f * c + 0.091f, 2.92f * c + 0.135f};
        Vec3 p{0.026f * o, 0.103f - 0.003f * std::fabs(o) - (k == 3 ? 0.007f : 0.0f), 0.001f};
        for (int n = 0; n < 3; ++n) {
            const float a = alphas[n];
            const Vec3 q =
                p + Vec3{std::cos(a) * std::sin(h), std::cos(a) * std::cos(h), std::sin(a)} * (lengths[k] * share[n]);
            const float fn = static_cast<float>(n);
            if (glove)
                addGloveFinger(list, p, q, (1.0f - 0.074f * fn) * t, n == 2);
            else
                addFingerSegment(list, p, q, {1.0f, 0.0f, 0.0f}, (1.0f - 0.062f * fn) * t, colours, n == 2);
            // The next phalanx starts where this one ended, which keeps the finger connected at
            // any curl.
            p = q;
        }
    }

    const Vec3 thumb{-0.039f, 0.038f, 0.012f};
    // The thumb joints slide linearly between an open and a closed position instead of rotating.
    // The tip p3 goes from (-0.084, 0.126, 0.038) to (-0.012, 0.086, 0.077), across the palm.
    const Vec3 p1{0.017f * g - 0.069f, 0.06f - 0.022f * g, 0.024f + 0.029f * g};
    const Vec3 p2{0.046f * g - 0.083f, 0.094f - 0.028f * g, 0.031f + 0.043f * g};
    const Vec3 p3{0.072f * g - 0.084f, 0.126f - 0.04f * g, 0.038f + 0.039f * g};
    addLatheTube(list, thumb, p1, 0.022f, 0.0156f, colours.coatTone, 51, 12);
    if (glove) {
        addGloveFinger(list, p1, p2, 0.0153f, false);
        addGloveFinger(list, p2, p3, 0.014f, true);
    } else {
        addFingerSegment(list, p1, p2, {1.0f, 0.0f, 0.0f}, 0.0157f, colours, false);
        addFingerSegment(list, p2, p3, {1.0f, 0.0f, 0.0f}, 0.0147f, colours, true);
    }

    // Turns the shared parts into leather, leaving glow, existing leather and the disc as they
    // are. The dial test uses hand-local coordinates, so this pass must run before the final
    // transform; its 0.014 limit encloses the glove's disc radius of 0.0125.
    if (glove) {
        for (std::size_t i = first; i < list.size(); ++i) {
            Vertex& v = list[i];
            const bool glowing = v.material == 56.0f;
            const bool leather = v.material == 54.0f && v.colour != darkRing;
            const bool dial =
                v.position.z > 0.025f && std::fabs(v.position.x) < 0.014f && std::fabs(v.position.y - 0.06f) < 0.014f;
            if (!glowing && !leather && !dial) {
                v.colour = 0xD88E61;
                v.material = 54.0f;
            }
        }
    }
    transformVertices(list, first, frame.position, frame.rotation, frame.scale);
}

/* ==== addGloveFinger ==== */
void addGloveFinger(VertexList& list, Vec3 a, Vec3 b, float r, bool tip)
{
    // The ball at a fills the bend toward the previous phalanx. At a tip the last ring and the
    // closing ellipsoid share the radii 0.78 r and 0.75 r, so they join without a step.
    const float L = vectorLength(b - a);
    const std::size_t first = list.size();
    addEllipsoid(list, {}, {0.96f * r, 0.86f * r, 0.94f * r}, 0xD89167, 54, 9, 5);
    const LathePoint rings[] = {{0.0f, 0.97f * r, 0.95f * r},
                                {0.4f * L, 0.945f * r, 0.92f * r},
                                {0.76f * L, 0.91f * r, 0.9f * r},
                                tip ? LathePoint{L, 0.78f * r, 0.75f * r} : LathePoint{L, 0.896f * r, 0.895f * r}};
    addLathe(list, rings, 0xD88E61, 54, 9, 0.0f);
    if (tip)
        addEllipsoid(list, {0.0f, L, 0.0f}, {0.78f * r, 0.67f * r, 0.75f * r}, 0xE6A17A, 54, 9, 5);
    placeAt(list, first, a, b - a, {1.0f, 0.0f, 0.0f});
}

/* ==== addFingerSegment ==== */
void addFingerSegment(VertexList& list, Vec3 a, Vec3 b, Vec3 reference, float r, const BodyColours& colours, bool tip)
{
    const float L = vectorLength(b - a);
    // An inner phalanx stops 0.0047 short of its joint and the next begins 0.0048 past it, leaving
    // a gap of 0.0095 where the brass ball shows. The rings stay in order while Lp exceeds 0.0133;
    // the shortest finger phalanx, about 0.021, satisfies that.
    const float Lp = tip ? L : L - 0.0047f;
    const std::size_t first = list.size();
    addEllipsoid(list, {}, {0.91f * r, 0.85f * r, 0.83f * r}, brass, 52, 7, 4);
    const LathePoint tipRings[] = {{0.0048f, 0.9f * r, 0.86f * r},
                                   {0.0063f, r, 0.98f * r},
                                   {Lp - 0.007f, 0.93f * r, 0.93f * r},
                                   {Lp - 0.0023f, 0.77f * r, 0.74f * r},
                                   {Lp, 0.35f * r, 0.32f * r}};
    // Must have as many rings as tipRings: the choice below yields an array only when both types
    // match.
    const LathePoint rings[] = {{0.0048f, 0.9f * r, 0.86f * r},
                                {0.0063f, r, 0.98f * r},
                                {Lp - 0.007f, 0.93f * r, 0.93f * r},
                                {Lp - 0.0023f, 0.93f * r, 0.91f * r},
                                {Lp, 0.8f * r, 0.78f * r}};
    addLathe(list, tip ? tipRings : rings, colours.coatTone, 51, 7, 0.0f);
    placeAt(list, first, a, b - a, reference);
}

} // namespace talq
