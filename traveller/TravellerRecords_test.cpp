/*
 * Pins down the appearance code arithmetic, the alias rule, the one-time adoption of a profile and
 * the state of a reset avatar. Most checks run tables of boundary values through one function,
 * while the code round trip and the cache key are tested exhaustively over their ranges. The
 * adoption and reset tests build their input with one helper and follow the record from candidate
 * to profile to avatar.
 */
#include "traveller/TravellerRecords.h"

#include <gtest/gtest.h>

#include <set>

namespace talq {
namespace {

struct DecodeCase {
    std::int32_t code;
    Appearance expected;
};

// Compares field by field; a field added to Appearance must be added here as well, or a wrong
// value in it goes unnoticed.
bool sameAppearance(const Appearance& a, const Appearance& b)
{
    return a.base == b.base && a.highlight == b.highlight && a.legacyModel == b.legacyModel && a.face == b.face &&
           a.model == b.model;
}

// The cases sit on both sides of each range change: 35 and 36, 4355 and 4356, 5795 and 5796, 7235
// and 7236. For 4355 the offset is 4319, which gives highlight 8, base 7, face 19 and legacy model
// 2, the highest value of each digit.
TEST(AppearanceCode, DecodesPresetsPackedCodesAndTheModelRanges)
{
    // Fields: base, highlight, legacyModel, face, model.
    const DecodeCase cases[] = {
        {5868, {0, 0, 0, 1, 2}},  {4428, {0, 0, 0, 1, 1}}, {35, {7, 8, 0, 2, 0}},    {36, {0, 0, 0, 0, 0}},
        {4355, {7, 8, 2, 19, 0}}, {4356, {0, 0, 0, 0, 1}}, {5795, {7, 8, 0, 19, 1}}, {5796, {0, 0, 0, 0, 2}},
        {7235, {7, 8, 0, 19, 2}}, {7236, {0, 0, 0, 0, 3}}, {0, {0, 0, 0, 0, 0}},     {6, {7, 0, 0, 0, 0}},
        {13, {0, 1, 0, 1, 0}},    {-5, {0, 0, 0, 0, 0}},
    };
    for (const DecodeCase& c : cases)
        EXPECT_TRUE(sameAppearance(decodeAppearance(c.code), c.expected)) << c.code;
}

TEST(AppearanceCode, EncodeInvertsDecodeFromCode36Up)
{
    // Starts at 36 because presets encode to a packed code instead of their own number. ASSERT
    // stops at the first mismatch, which keeps a broken formula from printing thousands of
    // failures.
    for (std::int32_t code = 36; code <= 7235; ++code)
        ASSERT_EQ(encodeAppearance(decodeAppearance(code)), code);
    // Adding 36 moves the base colour by 4.
    EXPECT_EQ(decodeAppearance(5868 + 36).base, 4);
}

TEST(AppearanceCode, CacheKeyTellsEveryVisibleAppearanceApart)
{
    // The set drops duplicates, so its size equals the number of combinations only if no two share
    // a key. The multipliers make this work: 7236 codes, then 7236 * 6 = 43416 for the colour,
    // giving keys 0 to 347327 without gaps.
    std::set<std::int32_t> keys;
    Traveller t;
    for (t.appearanceCode = 0; t.appearanceCode <= 7235; ++t.appearanceCode)
        for (t.hairStyle = 0; t.hairStyle <= 5; ++t.hairStyle)
            for (t.hairColour = 0; t.hairColour <= 7; ++t.hairColour)
                keys.insert(appearanceKey(t));
    EXPECT_EQ(keys.size(), 7236u * 6u * 8u);
}

TEST(AppearanceTables, HairStyleNamesFollowTheModelsSet)
{
    EXPECT_EQ(hairStyleName(0, 0), "Pixie");
    EXPECT_EQ(hairStyleName(2, 3), "Double braid");
    EXPECT_EQ(hairStyleName(1, 0), "Quiff");
    EXPECT_EQ(hairStyleName(1, 5), "Plaits");
    // Style 6 of model 1 would be index 12, one past the table, so the range check has to answer
    // with an empty view.
    EXPECT_EQ(hairStyleName(1, 6), "");
    EXPECT_EQ(highlightColours[8], 0xEFBD5Du);
    EXPECT_EQ(baseColours[7], 0x8C9EBDu);
}

TEST(Alias, RuleTable)
{
    // The two digit strings have 18 and 19 bytes, either side of the limit. "__--" uses permitted
    // characters but has no letter or digit.
    const struct {
        const char* alias;
        bool valid;
    } cases[] = {
        {"South", true},
        {"A", true},
        {"a b_c-9", true},
        {"123456789012345678", true},
        {"1234567890123456789", false},
        {"", false},
        {" South", false},
        {"South ", false},
        {"__--", false},
        {"So\xC3\xA9", false},
        {"So\r", false},
        {"Tab\tbed", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidAlias(c.alias), c.valid) << c.alias;
}

// The default alias is valid, so a test that varies only code or hair cannot be refused because of
// the name.
Traveller candidate(std::int32_t code, std::int32_t style, std::int32_t colour, const char* alias = "North")
{
    Traveller t;
    t.alias = alias;
    t.appearanceCode = code;
    t.hairStyle = style;
    t.hairColour = colour;
    return t;
}

TEST(AdoptProfile, AcceptsOnlyMaleAndFemaleCodesValidHairAndAlias)
{
    // Each refused candidate breaks exactly one rule, so a check that stops working shows up as
    // its own failing case.
    const struct {
        Traveller traveller;
        bool accepted;
    } cases[] = {
        {candidate(4356, 0, 0), true},   {candidate(7235, 5, 7), true},
        {candidate(4355, 0, 0), false},  {candidate(7236, 0, 0), false},
        {candidate(36, 0, 0), false},    {candidate(5868, 6, 0), false},
        {candidate(5868, -1, 0), false}, {candidate(5868, 0, 8), false},
        {candidate(5868, 0, -1), false}, {candidate(5868, 0, 0, " South"), false},
    };
    for (const auto& c : cases) {
        // A new profile for each case, since an adopted one would refuse the next candidate
        // whatever its values.
        TravellerProfile profile;
        EXPECT_EQ(adoptProfile(profile, c.traveller), c.accepted) << c.traveller.appearanceCode;
        if (c.accepted) {
            EXPECT_EQ(profile.adopted, 1);
            EXPECT_EQ(profile.traveller.appearanceCode, c.traveller.appearanceCode);
            EXPECT_EQ(profile.traveller.alias, "North");
        } else {
            // A refusal changes nothing.
            EXPECT_EQ(profile.adopted, 0);
            EXPECT_EQ(profile.traveller.appearanceCode, defaultAppearance);
            EXPECT_EQ(profile.traveller.alias, "");
        }
    }
}

TEST(AdoptProfile, SecondAdoptionIsRefused)
{
    TravellerProfile profile;
    ASSERT_TRUE(adoptProfile(profile, candidate(4428, 1, 2)));
    // This candidate would pass on its own; only the adopted flag can turn it away.
    EXPECT_FALSE(adoptProfile(profile, candidate(5868, 0, 0, "Other")));
    EXPECT_EQ(profile.traveller.appearanceCode, 4428);
    EXPECT_EQ(profile.traveller.alias, "North");
}

TEST(ResetAvatar, FreshStateCarriesTheProfileTraveller)
{
    TravellerProfile profile;
    ASSERT_TRUE(adoptProfile(profile, candidate(4428, 3, 4)));
    TravellerAvatar avatar;
    // Values that differ from the defaults, so that the checks below prove the reset replaced
    // them.
    avatar.heldItem = 16;
    avatar.arrivalDuration = 1.24f;
    avatar.notice = "old";
    avatar.traveller.skeleton.joints[2] = {5.0f, 5.0f, 5.0f};
    resetAvatar(avatar, profile, 1);
    EXPECT_EQ(avatar.heldItem, -1);
    EXPECT_FLOAT_EQ(avatar.arrivalDuration, 1.18f);
    EXPECT_EQ(avatar.notice, "");
    EXPECT_EQ(avatar.traveller.appearanceCode, 4428);
    EXPECT_EQ(avatar.traveller.hairStyle, 3);
    EXPECT_EQ(avatar.traveller.alias, "North");
    EXPECT_FLOAT_EQ(avatar.traveller.skeleton.joints[2].y, 1.433f);
    EXPECT_EQ(avatar.enterOnArrival, 1);
    EXPECT_EQ(avatar.profileSet, 1);
    EXPECT_EQ(avatar.aliasEditing, 0);

    // Reuses the avatar filled by the first reset, to show that flags and Traveller from an
    // adopted profile do not linger.
    resetAvatar(avatar, TravellerProfile{}, 0);
    EXPECT_EQ(avatar.profileSet, 0);
    EXPECT_EQ(avatar.aliasEditing, 1);
    EXPECT_EQ(avatar.enterOnArrival, 0);
    EXPECT_EQ(avatar.traveller.appearanceCode, defaultAppearance);
}

TEST(Skeleton, DefaultRigMirrorsTheSecondSide)
{
    const Skeleton skeleton;
    EXPECT_FLOAT_EQ(skeleton.bodyHeight, 1.86f);
    EXPECT_FLOAT_EQ(skeleton.bindJoints[5].z, -0.018f);
    // The joint six places on is the mirror partner: index 3 pairs with 9, and 8 with 14.
    for (std::size_t i = 3; i <= 8; ++i) {
        EXPECT_FLOAT_EQ(skeleton.bindJoints[i + 6].x, -skeleton.bindJoints[i].x);
        EXPECT_FLOAT_EQ(skeleton.bindJoints[i + 6].y, skeleton.bindJoints[i].y);
        EXPECT_GT(skeleton.bindJoints[i].x, 0.0f);
    }
    // The rotations are never assigned by the constructor, so this relies on a default Basis being
    // the identity.
    EXPECT_FLOAT_EQ(skeleton.jointRotations[7].rows[1].y, 1.0f);
    EXPECT_FLOAT_EQ(skeleton.jointRotations[7].rows[0].y, 0.0f);
}

} // namespace
} // namespace talq
