/*
 * Takes a Traveller from unchecked candidate to visible figure: alias, hair and appearance code
 * are checked, the record is copied once into a profile, and each avatar reset copies it from
 * there. An appearance code is a mixed-radix number that decoding splits by division and encoding
 * rebuilds. The functions share no mutable state; they work on their arguments and constant
 * tables.
 */
#include "traveller/TravellerRecords.h"

namespace talq {

// Both arrays start equal, so a skeleton that nobody has posed yet shows its rest position.
Skeleton::Skeleton() : bindJoints(defaultSkeleton()), joints(defaultSkeleton()) {}

std::array<Vec3, skeletonJointCount> defaultSkeleton()
{
    std::array<Vec3, skeletonJointCount> joints{};
    joints[0] = {0.0f, 0.89f, 0.0f};
    joints[1] = {0.0f, 1.018f, 0.0f};
    joints[2] = {0.0f, 1.433f, 0.0f};
    // One side's chain, mirrored: +x at indices 3..8, -x at 9..14.
    const std::array<Vec3, 6> side = {{
        {0.199f, 1.361f, 0.0f},
        {0.251f, 1.086f, 0.0f},
        {0.274f, 0.825f, -0.018f},
        {0.101f, 0.866f, 0.0f},
        {0.11f, 0.487f, -0.021f},
        {0.117f, 0.13f, 0.0f},
    }};
    for (std::size_t i = 0; i < side.size(); ++i) {
        joints[3 + i] = side[i];
        joints[9 + i] = {-side[i].x, side[i].y, side[i].z};
    }
    return joints;
}

std::string_view hairStyleName(std::int32_t model, std::int32_t style)
{
    if (style < 0 || style > 5)
        return {};
    // Only model 1 reads the second half of the table: style 5 gives index 11, the last entry.
    return hairStyleNames[static_cast<std::size_t>(style + (model == 1 ? 6 : 0))];
}

Appearance decodeAppearance(std::int32_t code)
{
    if (code < 0)
        code = 0;
    Appearance a;
    // Presets step the highlight fastest, then the base, then the face: 13 gives highlight 1, base
    // 0, face 1, and 35 gives 8, 7, 2.
    if (code < 36) {
        static constexpr std::array<std::int32_t, 6> presetHighlights = {0, 1, 4, 6, 5, 8};
        a.base = (code / 6) % 2 == 1 ? 7 : 0;
        a.highlight = presetHighlights[static_cast<std::size_t>(code % 6)];
        a.face = code / 12;
        return a;
    }
    // For 5868, b is 5832: highlight 5832 % 9 = 0, base 648 % 8 = 0, face 81 % 20 = 1, model 1512
    // / 1440 + 1 = 2.
    const std::int32_t b = code - 36;
    a.highlight = b % 9;
    a.base = (b / 9) % 8;
    a.face = (b / 72) % 20;
    if (code >= firstProfileAppearance) {
        a.model = (code - firstProfileAppearance) / 1440 + 1;
        a.legacyModel = 0;
    } else {
        a.model = 0;
        a.legacyModel = b / 1440;
    }
    return a;
}

std::int32_t encodeAppearance(const Appearance& a)
{
    // Model 1 starts at 4356 = 36 + 3 * 1440, hence the + 2. A preset comes back in packed form:
    // 35 decodes to fields that encode as 251.
    const std::int32_t m = a.model != 0 ? a.model + 2 : a.legacyModel;
    return 36 + a.highlight + 9 * a.base + 72 * a.face + 1440 * m;
}

bool isValidAlias(std::string_view alias)
{
    // The empty test must come first, because front() and back() are undefined on an empty view.
    if (alias.empty() || alias.size() > maxAliasLength || alias.front() == ' ' || alias.back() == ' ')
        return false;
    bool letterOrDigit = false;
    for (char c : alias) {
        // Explicit ranges keep the result independent of the locale and refuse the bytes of
        // multi-byte UTF-8 characters.
        const bool alphanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alphanumeric && c != ' ' && c != '_' && c != '-')
            return false;
        letterOrDigit = letterOrDigit || alphanumeric;
    }
    return letterOrDigit;
}

bool adoptProfile(TravellerProfile& profile, const Traveller& candidate)
{
    if (profile.adopted)
        return false;
    if (!isValidAlias(candidate.alias))
        return false;
    // The cast turns a negative value into a huge one, so one comparison covers both ends of the
    // range.
    if (static_cast<std::uint32_t>(candidate.hairStyle) > 5u || static_cast<std::uint32_t>(candidate.hairColour) > 7u)
        return false;
    if (candidate.appearanceCode < firstProfileAppearance || candidate.appearanceCode > lastProfileAppearance)
        return false;
    profile.traveller = candidate;
    profile.adopted = 1;
    return true;
}

void resetAvatar(TravellerAvatar& avatar, const TravellerProfile& profile, std::uint8_t mark)
{
    avatar = TravellerAvatar{};
    // This brings the profile's skeleton along too, replacing the default one just created.
    avatar.traveller = profile.traveller;
    avatar.enterOnArrival = mark;
    avatar.profileSet = profile.adopted;
    avatar.aliasEditing = profile.adopted ? 0 : 1;
}

TravellerAvatar copyTravellerAvatar(const TravellerAvatar& source) { return source; }

} // namespace talq
