/*
 * Turns text into codes for a stroke font and looks up the strokes and width of each code.
 * utf8ToUtf16 decodes the bytes, fontCode folds each resulting unit onto a code the font has, and
 * glyphStrokes and glyphAdvance take that code. The stroke table is built at compile time and
 * never changes.
 */
#include "geometry/Glyphs.h"

#include <array>

namespace talq {
namespace {

// The index is the character code. Codes 0 to 32 and 97 to 122 are not set and stay empty; the
// lowercase letters need no entries because fontCode turns them into capitals.
constexpr std::array<std::string_view, 128> makeGlyphTable()
{
    std::array<std::string_view, 128> t{};
    t[33] = "4047 494A";
    t[34] = "2023 6063";
    t[35] = "202A 606A 0383 0787";
    t[36] = "8260200203256587886A2A08 404A";
    t[37] = "0A80 0020220200 68888A6A68";
    t[38] = "887A2A08074062412002148A 8558";
    t[39] = "4043";
    t[40] = "6013176A";
    t[41] = "2073772A";
    t[42] = "1188 8118 404A";
    t[43] = "0585 4248";
    t[44] = "48583A";
    t[45] = "0575";
    t[46] = "484A";
    t[47] = "0A80";
    t[48] = "206082886A2A080220";
    t[49] = "13404A 1A7A";
    t[50] = "0220608284060A8A";
    t[51] = "00206082836525 6587886A0A";
    t[52] = "606A 600686";
    t[53] = "8000056587886A0A";
    t[54] = "802002082A6A88876505";
    t[55] = "00802A";
    t[56] = "206082836525030220 256587886A2A080725";
    t[57] = "0A6A8882602002032585";
    t[58] = "4244 4749";
    t[59] = "4244 48583A";
    t[60] = "70157A";
    t[61] = "0383 0787";
    t[62] = "10751A";
    t[63] = "0220608284654647 494A";
    t[64] = "686365455665 6A2A08022060828868";
    t[65] = "0A022060828A 0585";
    t[66] = "0A006082836505 65878A0A";
    t[67] = "82602002082A6A88";
    t[68] = "000A5A87835000";
    t[69] = "80000A8A 0565";
    t[70] = "80000A 0565";
    t[71] = "82602002082A6A888545";
    t[72] = "000A 808A 0585";
    t[73] = "1070 404A 1A7A";
    t[74] = "1080886A2A08";
    t[75] = "000A 0780 348A";
    t[76] = "000A8A";
    t[77] = "0A0044808A";
    t[78] = "0A008A80";
    // The letter O shares the strokes of the digit 0. This has to come after entry 48 is set, or
    // it would copy an empty view.
    t[79] = t[48];
    t[80] = "0A006082846605";
    t[81] = "206082886A2A080220 568A";
    t[82] = "0A006082836505 458A";
    t[83] = "8260200203256587886A2A08";
    t[84] = "0080 404A";
    t[85] = "00082A6A8880";
    t[86] = "004A80";
    t[87] = "000A468A80";
    t[88] = "008A 800A";
    t[89] = "004580 454A";
    t[90] = "00800A8A";
    t[91] = "60202A6A";
    t[92] = "008A";
    t[93] = "20606A2A";
    t[94] = "044084";
    t[95] = "0A8A";
    t[96] = "2042";
    t[123] = "6020240516262A6A";
    t[124] = "404A";
    t[125] = "2060648576666A2A";
    t[126] = "06246486";
    t[127] = "35454555";
    // 127 is no printable character; fontCode uses it for the middle dot and the bullet.
    return t;
}

constexpr std::array<std::string_view, 128> glyphTable = makeGlyphTable();

} // namespace

std::string_view glyphStrokes(int code)
{
    // Only the low byte counts: 321 is 256 + 65 and gives the strokes of A, while 200 and -1 (255
    // after the mask) fall past the table and give an empty view.
    unsigned index = static_cast<unsigned>(code) & 0xFFu;
    return index < glyphTable.size() ? glyphTable[index] : std::string_view{};
}

int fontCode(char16_t unit)
{
    // Tested before the printable range, which also contains the lowercase letters and would
    // return codes with no strokes.
    if (unit >= u'a' && unit <= u'z')
        return static_cast<int>(unit - u'a' + u'A');
    if (unit >= 32 && unit <= 126)
        return static_cast<int>(unit);
    // Typographic variants fall back to a plain sign, such as the curly quotes 8216 and 8217 to
    // the apostrophe. Anything else becomes a question mark; a character stored as a surrogate
    // pair gives two, one for each half.
    switch (unit) {
    case 9:
    case 160: return ' ';
    case 183:
    case 8226: return 127;
    case 201:
    case 233: return 'E';
    case 215: return 'X';
    case 8211:
    case 8212:
    case 8722: return '-';
    case 8216:
    case 8217: return '\'';
    case 8249:
    case 8592: return '<';
    case 8250:
    case 8594: return '>';
    default: return '?';
    }
}

// Expects codes already folded by fontCode: 'I' is 0.81 wide, but a raw 'i' would get the default
// 1.0. "HI." adds up to 1.0 + 0.81 + 0.43 = 2.24.
float glyphAdvance(int code)
{
    switch (code) {
    case ' ': return 0.54f;
    case '!':
    case '\'':
    case ',':
    case '.':
    case ':':
    case ';':
    case '|':
    case 127: return 0.43f;
    case '(':
    case ')':
    case '1':
    case 'I': return 0.81f;
    default: return 1.0f;
    }
}

// Ill-formed input never fails; each bad part becomes U+FFFD and decoding goes on behind it.
std::u16string utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // Enough for any input, as no byte yields more than one unit: even a four-byte sequence
    // becomes just two.
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        // Sequence length and the allowed range of the second byte (no overlong forms, no
        // surrogates, nothing above U+10FFFF).
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        char32_t value = 0;
        // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            value = b0 & 0x1Fu;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            value = b0 & 0x0Fu;
            if (b0 == 0xE0)
                low = 0xA0;
            if (b0 == 0xED)
                high = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            value = b0 & 0x07u;
            if (b0 == 0xF0)
                low = 0x90;
            if (b0 == 0xF4)
                high = 0x8F;
        }
        // Stray continuation bytes and bytes that cannot start a sequence end up here and are
        // replaced one at a time.
        if (length == 0) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool complete = true;
        for (int k = 1; k < length; ++k, ++j) {
            if (j >= n) {
                complete = false;
                break;
            }
            const unsigned char b = static_cast<unsigned char>(text[j]);
            // The narrowed range applies to the second byte alone. ED A0 80 would decode to the
            // surrogate D800, but A0 is above the limit 9F, so the sequence stops there.
            const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
            if (b < lo || b > hi) {
                complete = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            value = (value << 6) | (b & 0x3Fu);
        }
        if (!complete) {
            // The maximal valid prefix counts as one ill-formed part.
            out.push_back(0xFFFD);
            // The byte that broke the sequence is not consumed but tried as a new start, so E2 41
            // gives U+FFFD and then 'A'. j is at least i + 1, so the loop always advances.
            i = j;
            continue;
        }
        if (value >= 0x10000) {
            // Splits the value into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
            // bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
            value -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FFu)));
        } else {
            out.push_back(static_cast<char16_t>(value));
        }
        i = j;
    }
    return out;
}

} // namespace talq
