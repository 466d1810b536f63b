/*
 * Checks the stroke table, the code folding, the advance widths and the UTF-8 decoder against
 * expected values. The table tests read the glyph strings directly rather than through
 * forEachGlyphPoint, so a malformed string is caught even where that walker would skip it. The
 * other tests feed literal cases to one function each and name the failing input in the message.
 */
#include "geometry/Glyphs.h"

#include <gtest/gtest.h>

#include <string>

using namespace talq;

TEST(Glyphs, TableHoldsWellFormedStrokesForPrintableCapitalsOnly)
{
    int glyphCount = 0;
    for (int code = 0; code < 128; ++code) {
        std::string_view g = glyphStrokes(code);
        const bool expected = code >= 33 && !(code >= 'a' && code <= 'z');
        EXPECT_EQ(!g.empty(), expected) << code;
        if (g.empty())
            continue;
        ++glyphCount;
        // Runs separated by single spaces, each at least two points of column 0..8 and row 0..10.
        std::size_t start = 0;
        // The test is <= so that a trailing space leaves one empty run, which then fails the
        // length check; after the last run start becomes size + 1 and the loop ends.
        while (start <= g.size()) {
            std::size_t end = g.find(' ', start);
            if (end == std::string_view::npos)
                end = g.size();
            std::string_view run = g.substr(start, end - start);
            EXPECT_EQ(run.size() % 2, 0u) << code;
            EXPECT_GE(run.size(), 4u) << code;
            // The bound i + 1 keeps a run of odd length, already reported above, from being read
            // past its end.
            for (std::size_t i = 0; i + 1 < run.size(); i += 2) {
                const int c = glyphGridValue(run[i]), r = glyphGridValue(run[i + 1]);
                EXPECT_TRUE(c >= 0 && c <= glyphColumns) << code;
                EXPECT_TRUE(r >= 0 && r <= glyphRows) << code;
            }
            start = end + 1;
        }
    }
    // Codes 33 to 127 are 95 codes; without the 26 lower-case letters 69 remain.
    EXPECT_EQ(glyphCount, 69);
}

TEST(Glyphs, SharedAndWrappedCodes)
{
    EXPECT_EQ(glyphStrokes('O'), glyphStrokes('0'));
    EXPECT_EQ(glyphStrokes('A'), "0A022060828A 0585");
    EXPECT_EQ(glyphStrokes(127), "35454555");
    // Only the low 8 bits select the glyph; 128 and above have none.
    EXPECT_EQ(glyphStrokes(256 + 'A'), glyphStrokes('A'));
    EXPECT_TRUE(glyphStrokes(200).empty());
    // The low 8 bits of -1 are 255, which lies above the table.
    EXPECT_TRUE(glyphStrokes(-1).empty());
    EXPECT_TRUE(glyphStrokes(' ').empty());
}

TEST(Glyphs, FontCodeFolding)
{
    // Units are folded one at a time, so 0xD83D, half of a surrogate pair, can only become a
    // question mark.
    struct Case {
        char16_t unit;
        int code;
    } cases[] = {
        {u'a', 'A'}, {u'z', 'Z'},  {u'Q', 'Q'},  {u' ', ' '},   {u'~', '~'},   {9, ' '},      {160, ' '},
        {183, 127},  {8226, 127},  {201, 'E'},   {233, 'E'},    {215, 'X'},    {8211, '-'},   {8212, '-'},
        {8722, '-'}, {8216, '\''}, {8217, '\''}, {8249, '<'},   {8592, '<'},   {8250, '>'},   {8594, '>'},
        {127, '?'},  {10, '?'},    {0, '?'},     {0x0416, '?'}, {0xD83D, '?'}, {0xFFFD, '?'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fontCode(c.unit), c.code) << static_cast<int>(c.unit);
}

TEST(Glyphs, AdvanceWidths)
{
    for (char c : std::string("!',.:;|"))
        EXPECT_FLOAT_EQ(glyphAdvance(c), 0.43f) << c;
    EXPECT_FLOAT_EQ(glyphAdvance(127), 0.43f);
    EXPECT_FLOAT_EQ(glyphAdvance(' '), 0.54f);
    for (char c : std::string("()1I"))
        EXPECT_FLOAT_EQ(glyphAdvance(c), 0.81f) << c;
    for (char c : std::string("AMW0?-"))
        EXPECT_FLOAT_EQ(glyphAdvance(c), 1.0f) << c;
}

TEST(Glyphs, Utf8ToUtf16)
{
    // The number of U+FFFD matters: 0xE2 0x80 is a valid beginning and gives one mark, while 0xC0
    // and 0xF5 can begin nothing, so each byte gets its own.
    struct Case {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"", u""},
        {"Go", u"Go"},
        {"\xC3\x89t\xC3\xA9", u"\u00C9t\u00E9"},
        {"\xE2\x80\x93", u"\u2013"},
        {"\xD0\x96", u"\u0416"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},     // surrogate pair
        {"a\x80z", u"a\uFFFDz"},                 // stray continuation byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong form
        {"\xE2\x80", u"\uFFFD"},                 // truncated at the end
        {"\xE2\x80Q", u"\uFFFDQ"},               // truncated before a letter
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        {"\xF5\x80", u"\uFFFD\uFFFD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8ToUtf16(c.in), c.out) << c.in;
}
