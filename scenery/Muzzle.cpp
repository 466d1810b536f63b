/*
 * Appends the flash of a ranged weapon's shot: a tapering tube, a glowing panel, a widening ring
 * and five splayed bars at each muzzle, all sized from one timer value with no state kept between
 * calls.
 */
#include "scenery/HeldItems.h"

#include "gameplay/Items.h"
#include "geometry/ItemKinds.h"
#include "scenery/SceneryInternal.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace talq {

void buildMuzzleEffect(VertexList& list, std::int32_t code, Vec3 origin, Vec3 forward, Vec3 up, Vec3 side, float scale,
                       float timer)
{
    // The negated comparison also turns away a timer that is NaN.
    if (!isRangedWeapon(code) || !(timer >= 0.061f))
        return;
    // e runs from 0 at a timer of 0.14 or more to 1 at 0.061, and the size factor o shrinks to 0
    // with it; at 0.1, e is about 0.51.
    const float e = std::clamp((0.14f - timer) / 0.079f, 0.0f, 1.0f);
    const float o = (1.0f - e) * (code == 29 ? 1.23f : 1.0f);
    const std::uint32_t family = itemKindColour(code);
    const float length = barrelEnd(code);
    const float twin[2] = {0.141f, 0.087f};
    const float single[1] = {0.114f};
    const std::span<const float> heights = code == 29 ? std::span<const float>(twin) : std::span<const float>(single);
    for (float h : heights) {
        const Vec3 muzzle = origin + (up * h + forward * length) * scale;
        addTube(list, muzzle, muzzle + forward * (0.205f * o), 0.031f * o, 0.002f, 7, family, 24, 0.0f, true);
        addPanel(list, muzzle + forward * 0.028f, up, side, 0.068f * o, 0xfff3cc, material::unlitGlow);
        addArc(list, muzzle + forward * (0.02f + 0.29f * e), up, side, 0.027f + 0.069f * e, 0.006f * o, 16, family, 56,
               fullTurn, 0.0f);
        for (int i = 0; i < 5; ++i) {
            const float alpha = fullTurn * static_cast<float>(i) / 5.0f + 2.0f * e;
            const Vec3 d = side * std::sin(alpha) + up * std::cos(alpha);
            addBar(list, muzzle + d * 0.016f, muzzle + (d * 0.069f + forward * 0.114f) * o, 0.006f * o, family, 24);
        }
    }
}

} // namespace talq
