#pragma once
// Texts with numbers: each formats with the C rules into a zeroed 1024-byte buffer, so longer
// output is cut at 1023 characters. Float values are passed at double precision.

#include <cstdint>
#include <string>

namespace talq {

std::string formatInt(const char* format, std::int32_t a);
std::string formatIntPair(const char* format, std::int32_t a, std::int32_t b);
std::string formatIntFloatPairInt(const char* format, std::int32_t a, float b, float c, std::int32_t d);
// "%lu" and "%llu": the values go out as unsigned long and unsigned long long.
std::string formatUintUlong(const char* format, std::uint32_t a, std::uint64_t b);
std::string formatFloatPair(const char* format, float a, float b);
std::string formatFloatTripleInt(const char* format, float a, float b, float c, std::int32_t d);
std::string formatFloatFive(const char* format, float a, float b, float c, float d, float e);
// "<subject> failed (0x%08x)".
std::string formatFailure(const char* subject, std::uint32_t code);

// Throws "<subject> failed (0x%08x)" when the code, read as signed, is negative.
void checkResult(std::int32_t code, const char* subject);

} // namespace talq
