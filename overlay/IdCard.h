#pragma once
// The ID card screen: the Traveller editor and the saved card, drawn by Overlay::drawIdCard, and
// the small pieces of its logic that the Player's input shares.

#include "traveller/TravellerRecords.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace talq {

struct Overlay;

// ControlIds of the ID card screen.
inline constexpr int cardAliasField = 1;
inline constexpr int cardConfirm = 3;
inline constexpr int cardRandomAlias = 8;
inline constexpr int cardVoxEmblem = 9;
inline constexpr int cardQuit = 10;
inline constexpr int cardModelBase = 20;      // + model: 20 Classic (never shown), 21 Male, 22 Female
inline constexpr int cardBaseColourBase = 40; // 40..47
inline constexpr int cardHighlightBase = 50;  // 50..57, 58 with the extra highlight
inline constexpr int cardFaceBase = 60;       // 60..79
inline constexpr int cardHairStyleBase = 80;  // 80..85
inline constexpr int cardHairColourBase = 90; // 90..97

inline constexpr float arrivalScanSeconds = 1.28f;
inline constexpr float cardNoticeSeconds = 4.0f;

// The preview's reaction to an edit (kind, its clock and duration) and the flash of a change.
struct CardReaction {
    std::int32_t kind = 0;
    float clock = 0.0f;
    float duration = 0.0f;
    float flash = 0.0f;
};

// Restarts the reaction: duration 0.82 s for kind 0, 0.24 s for kind 3, else 0.34 s.
void setAvatarReaction(CardReaction& reaction, std::int32_t kind);
void setNotice(TravellerAvatar& avatar, std::string text, float seconds);

inline constexpr std::array<std::string_view, 16> aliasPrefixes = {
    "Ae", "Ly", "No", "Or", "Ca", "Se", "Va", "El", "Ra", "Is", "Sol", "Ar", "Ky", "Lu", "Mi", "Ver",
};
inline constexpr std::array<std::string_view, 16> aliasSuffixes = {
    "ris", "den", "las", "ria", "ven", "ra", "lan", "lin", "na", "ren", "th", "el", "ro", "an", "raen", "xis",
};

// One visor face drawn flat, centred on (cx, cy) in overlay units: in the highlight colour when
// selected, else white when hovered, else pale blue.
struct ExpressionPreview {
    Overlay* overlay = nullptr; // borrowed for the call
    float cx = 0.0f;
    float cy = 0.0f;
    Appearance look;
    bool selected = false;
    bool hovered = false;
};
void drawExpressionPreview(std::int32_t face, const ExpressionPreview& preview);

// Draws syllable pairs from the generator state until the name differs from `current`.
std::string randomAlias(std::uint32_t& state, std::string_view current);

// The card's "ID" line: the display text without a leading "TALQ " and with double blanks made single.
std::string cardIdLine(std::string_view cardText);

} // namespace talq
