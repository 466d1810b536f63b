/*
 * Checks and takes apart the text that peers send, before other code relies on it. The number
 * readers accept a word only when all of it parses, and report failure as an empty optional
 * instead of throwing. readPresence builds on them, testing the form of a whole line first and the
 * ranges of its values after that. Nothing here keeps state between calls.
 */
#include "server/Lines.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace talq {

// Empty parts are kept: "a,,b" gives three parts, "a," gives two, and an empty text gives one
// empty part.
std::vector<std::string> splitOn(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

std::optional<long long> wholeNumber(const std::string& word)
{
    // The largest long long has 19 digits. A 19-digit word can still overflow, and stoll then
    // throws, which ends as nullopt below.
    if (word.empty() || word.size() > 19)
        return std::nullopt;
    std::size_t used = 0;
    try {
        const long long value = std::stoll(word, &used);
        if (used != word.size())
            return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<float> decimal(const std::string& word)
{
    if (word.empty() || word.size() > maxPresenceWord)
        return std::nullopt;
    char* end = nullptr;
    const float value = std::strtof(word.c_str(), &end);
    // Refuses trailing characters as in "1.5x", and also "nan", "inf" and overflowing words such
    // as "1e99".
    if (end != word.c_str() + word.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::vector<std::string>> readPresence(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        // Gives up at a sixteenth word, so an overlong line is not collected in full.
        if (words.size() == 15 || word.size() > maxPresenceWord)
            return std::nullopt;
        words.push_back(word);
    }
    if (words.size() != 15 || words[0] != "P")
        return std::nullopt;
    for (const int field : {1, 6, 7, 9, 11, 13})
        if (!wholeNumber(words[static_cast<std::size_t>(field)]))
            return std::nullopt;
    for (const int field : {2, 3, 4, 5, 8, 10, 12, 14})
        if (!decimal(words[static_cast<std::size_t>(field)]))
            return std::nullopt;
    // The loops above have shown that these words parse, so the optionals hold values.
    const float x = *decimal(words[2]), y = *decimal(words[3]), z = *decimal(words[4]);
    const long long movement = *wholeNumber(words[6]), held = *wholeNumber(words[7]), ride = *wholeNumber(words[9]);
    // From 16 to 31 this leaves 16, 17, 20, 21, 24, 25 and 29.
    const bool heldValid = held == -1 || held == 0 || held == 11 ||
                           (held >= 16 && held <= 31 && held != 28 && (held % 4 == 0 || held % 4 == 1));
    // The position must lie within 230 of the origin: (200, 100, 50) is about 229.1 away and
    // passes, (200, 100, 60) about 231.5 and fails.
    if (!(std::sqrt(x * x + y * y + z * z) < 230.0f) || movement < 0 || movement > 3 || !heldValid || ride < -1 ||
        ride > 3)
        return std::nullopt;
    return words;
}

std::optional<std::vector<unsigned char>> fromLowerHex(const std::string& text)
{
    // Two digits make a byte: "7f" is 7 * 16 + 15 = 127. Capitals are refused, and an empty text
    // gives an empty vector, not a failure.
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (std::size_t j = i; j < i + 2; ++j) {
            const char c = text[j];
            if (c >= '0' && c <= '9')
                value = value * 16 + (c - '0');
            else if (c >= 'a' && c <= 'f')
                value = value * 16 + (c - 'a' + 10);
            else
                return std::nullopt;
        }
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return bytes;
}

} // namespace talq
