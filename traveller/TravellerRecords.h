#pragma once
// The records that carry a Traveller (alias, appearance, hair, skeleton), the avatar and profile
// built on them, the packing of the appearance code, and the fixed appearance tables. Plain values
// without locks; the caller owns every record.

#include "geometry/Maths.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talq {

inline constexpr std::size_t skeletonJointCount = 15;
inline constexpr std::int32_t defaultAppearance = 5868;      // Female, face 1, base 0, highlight 0
inline constexpr std::int32_t firstProfileAppearance = 4356; // Male codes begin here
inline constexpr std::int32_t lastProfileAppearance = 7235;  // Female codes end here
inline constexpr std::size_t maxAliasLength = 18;

// The fields of an appearance code.
struct Appearance {
    std::int32_t base = 0;        // 0..7, into baseColours
    std::int32_t highlight = 0;   // 0..8, into highlightColours
    std::int32_t legacyModel = 0; // 0..2, the model digit of codes below 4356; 0 from 4356 up
    std::int32_t face = 0;        // 0..19, visor expression
    std::int32_t model = 0;       // 0 Classic, 1 Male, 2 Female; 3 and up only from codes past 7235
};

// Joints: 0 pelvis, 1 chest, 2 head, then shoulder, elbow, wrist, hip, knee, ankle of the +x side
// (3..8) and of the -x side (9..14).
struct Skeleton {
    std::array<Vec3, skeletonJointCount> bindJoints;      // rest positions, model space, metres, y up
    std::array<Vec3, skeletonJointCount> joints;          // posed positions
    std::array<Basis, skeletonJointCount> jointRotations; // rows: the joint's local x, y, z in model space
    std::vector<Vec3> carriedPoints;                      // carried with the record, never set here
    std::uint8_t carriedFlagA = 0;
    std::uint8_t carriedFlagB = 0;
    float bodyHeight = 1.86f; // metres; the textured models' height

    Skeleton();
};

struct Traveller {
    std::string alias;
    std::int32_t appearanceCode = 0;
    std::int32_t hairStyle = 0;  // 0..5 within the model's hair set
    std::int32_t hairColour = 0; // 0..7, into hairColours
    // Carried data: copied and moved with the record, never filled by the client.
    std::vector<Vec3> carriedPoints;
    std::vector<std::uint32_t> carriedWords;
    std::string carriedTextA;
    std::string carriedTextB;
    std::int32_t carriedIntA = 0;
    std::int32_t carriedIntB = 0;
    float carriedFloatA = 0.0f;
    float carriedFloatB = 0.0f;
    std::int32_t carriedIntC = 0;
    std::uint8_t carriedByte = 0;
    Skeleton skeleton;
};

// A Traveller and the state of one figure of it: the ID card (preview) avatar or the own avatar
// in a World.
struct TravellerAvatar {
    Traveller traveller;
    std::uint8_t profileSet = 0;     // the profile was adopted when the avatar was reset
    std::int32_t previewFocus = 0;   // 0..4, the part the creator preview reveals
    float arrivalTimer = 0.0f;       // ID card: seconds since the arrival scan began, 0 at rest
    std::int32_t animKind = 0;       // 0 idle, 1 walk, 2 run, 3 airborne, 4 wave, 5 rest pose
    std::int32_t cardHoverId = 0;    // ID card: control under the mouse, 0 none
    std::int32_t triangleCount = 0;  // triangles of the last build
    std::uint8_t enterOnArrival = 0; // the mark of the last resetAvatar
    std::uint8_t aliasEditing = 0;
    std::uint8_t aliasSelectAll = 0;
    float cardEmblemTimer = 0.0f;     // seconds; 0.76 after a click on the emblem
    std::array<Vec3, 2> handPoints{}; // palm points of the +x and -x hand, model space turned by yaw
    std::int32_t heldItem = -1;       // item code, -1 none
    float heldItemValue = 0.0f;       // swing or use progress
    float yaw = 0.0f;                 // radians about +y
    float time = 0.0f;                // seconds, the sway clock without a game state
    float walkPhase = 0.0f;           // 0..1 step cycle; the turntable turn on the ID card
    float arrivalProgress = 0.0f;     // 0..1 materialise reveal; a model change on the ID card
    float arrivalDuration = 1.18f;    // seconds for arrivalProgress to run 0..1
    std::string notice;               // ID card notice
    float noticeTime = 0.0f;          // seconds the notice is still shown
};

// The Traveller of a new profile: no alias, the default appearance.
inline Traveller defaultProfileTraveller()
{
    Traveller t;
    t.appearanceCode = defaultAppearance;
    return t;
}

// The player's own profile.
struct TravellerProfile {
    std::string travellerNumber = "000000000001"; // 12 digits, the card ID
    std::string cardText;                         // display form of the card ID, set online
    Traveller traveller = defaultProfileTraveller();
    std::uint8_t adopted = 0; // false until adoptProfile accepts a Traveller
};

// Appearance tables; colours are 0xRRGGBB.
inline constexpr std::array<std::string_view, 3> modelNames = {"Classic", "Male", "Female"};
// Set A (Classic and Female) styles 0..5, then set B (Male) styles 0..5.
inline constexpr std::array<std::string_view, 12> hairStyleNames = {
    "Pixie", "Bell", "Comet", "Double braid", "Halo", "Tide", "Quiff", "Coils", "Knot", "Curtains", "Fin", "Plaits",
};
inline constexpr std::array<std::uint32_t, 8> hairColours = {
    0x49D8FF, 0x537DFF, 0x55FFBE, 0xFFC45A, 0xFF7058, 0xFF64B2, 0xB588FF, 0xE7FAFF,
};
inline constexpr std::array<std::uint32_t, 8> baseColours = {
    0xDFEBF5, 0xACCBEA, 0xB8E4D8, 0xCCDBA8, 0xFFDAAF, 0xF5C1CB, 0xCEBFED, 0x8C9EBD,
};
// The ninth entry is offered by the ID card screen only in its special case.
inline constexpr std::array<std::uint32_t, 9> highlightColours = {
    0x76E1FB, 0x98FCC8, 0xB2DCFF, 0xDDFF99, 0xFFB889, 0xFF9DB9, 0xC9A6FF, 0xFFEFC5, 0xEFBD5D,
};

// The name of hair style 0..5 of a model (set B for the Male model).
std::string_view hairStyleName(std::int32_t model, std::int32_t style);

// Total for every code: 0..35 are presets, 36 and up the packed form; a negative code decodes
// as code 0.
Appearance decodeAppearance(std::int32_t code);
std::int32_t encodeAppearance(const Appearance& a);
// A key that changes whenever anything visible of the appearance changes.
inline std::int32_t appearanceKey(const Traveller& t)
{
    return t.appearanceCode + 7236 * t.hairStyle + 43416 * t.hairColour;
}

// 1 to 18 bytes of letters, digits, space, "_" and "-", no leading or trailing space, at least
// one letter or digit.
bool isValidAlias(std::string_view alias);

// Copies the candidate into a profile not yet adopted when its alias, hair and appearance code
// (4356..7235) pass; false changes nothing.
bool adoptProfile(TravellerProfile& profile, const Traveller& candidate);
// A fresh avatar carrying the profile's Traveller; mark becomes enterOnArrival.
void resetAvatar(TravellerAvatar& avatar, const TravellerProfile& profile, std::uint8_t mark);
TravellerAvatar copyTravellerAvatar(const TravellerAvatar& source);

std::array<Vec3, skeletonJointCount> defaultSkeleton();

} // namespace talq
