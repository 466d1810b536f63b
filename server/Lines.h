#pragma once
// The words of the session protocol's lines as the server reads them: every reader returns nothing
// for a word or line out of its form or range.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace talq {

constexpr std::size_t maxActionsPerMessage = 8;
constexpr std::size_t maxMessageBytes = 32768; // a longer message closes the connection
constexpr std::size_t maxPresenceWord = 24;
constexpr std::size_t maxActionWord = 16;

// The parts between separators; one empty part for empty text.
std::vector<std::string> splitOn(const std::string& text, char separator);

// A decimal integer of at most 19 characters that is the whole word.
std::optional<long long> wholeNumber(const std::string& word);

// A finite decimal number that is the whole word, of at most maxPresenceWord characters.
std::optional<float> decimal(const std::string& word);

// Bytes from lower-case hexadecimal digits.
std::optional<std::vector<unsigned char>> fromLowerHex(const std::string& text);

// The presence line's words when every field has its form and range, so that relaying it as a
// "V" line can never make the other client refuse the reply.
std::optional<std::vector<std::string>> readPresence(const std::string& line);

} // namespace talq
