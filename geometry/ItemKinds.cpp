/*
 * Sorts item kinds by range and by remainder mod 4; colours build on that rule, while weapon facts
 * come from a linear table search.
 */
#include "geometry/ItemKinds.h"

namespace talq {

bool isWeaponKind(int kind) { return kind >= 16 && kind <= 31 && kind != 28 && kind % 4 < 2; }

bool isUpperTierKind(int kind) { return kind >= 16 && kind <= 31 && kind % 4 >= 2; }

std::uint32_t itemKindColour(int kind)
{
    static constexpr std::uint32_t familyColours[4] = {0xBD92FF, 0x64DDFF, 0xFFAD44, 0x51FFD2};
    // Kind 21 gives (21 - 16) / 4 = 1, hence 0x64DDFF.
    return isWeaponKind(kind) ? familyColours[(kind - 16) / 4] : 0x2ACBFFu;
}

const WeaponFacts* weaponFacts(std::int32_t kind)
{
    for (const WeaponFacts& row : weaponTable)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

} // namespace talq
