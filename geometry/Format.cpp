/*
 * Gives snprintf a set of functions with fixed argument types, all going through one template that
 * formats into a local buffer and returns a string. checkResult builds on formatFailure to turn
 * negative result codes into exceptions.
 */
#include "geometry/Format.h"

#include <cstdio>
#include <stdexcept>

namespace talq {
namespace {

// The format arrives at run time, so the compiler cannot check it against the values and the two
// warnings are switched off around the call. Each caller must pass a format that fits the argument
// types exactly.
template <typename... Values>
std::string formatBuffer(const char* format, Values... values)
{
    char buffer[1024] = {};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    std::snprintf(buffer, sizeof buffer, format, values...);
#pragma GCC diagnostic pop
    return std::string(buffer);
}

} // namespace

std::string formatInt(const char* format, std::int32_t a) { return formatBuffer(format, a); }

std::string formatIntPair(const char* format, std::int32_t a, std::int32_t b) { return formatBuffer(format, a, b); }

std::string formatIntFloatPairInt(const char* format, std::int32_t a, float b, float c, std::int32_t d)
{
    return formatBuffer(format, a, static_cast<double>(b), static_cast<double>(c), d);
}

std::string formatUintUlong(const char* format, std::uint32_t a, std::uint64_t b)
{
    // The casts fix the widths the format relies on, since std::uint64_t is unsigned long on some
    // platforms and unsigned long long on others.
    return formatBuffer(format, static_cast<unsigned long>(a), static_cast<unsigned long long>(b));
}

std::string formatFloatPair(const char* format, float a, float b)
{
    return formatBuffer(format, static_cast<double>(a), static_cast<double>(b));
}

std::string formatFloatTripleInt(const char* format, float a, float b, float c, std::int32_t d)
{
    return formatBuffer(format, static_cast<double>(a), static_cast<double>(b), static_cast<double>(c), d);
}

std::string formatFloatFive(const char* format, float a, float b, float c, float d, float e)
{
    return formatBuffer(format, static_cast<double>(a), static_cast<double>(b), static_cast<double>(c),
                        static_cast<double>(d), static_cast<double>(e));
}

// The subject "open" with code 5 gives "open failed (0x00000005)".
std::string formatFailure(const char* subject, std::uint32_t code)
{
    return formatBuffer("%s failed (0x%08x)", subject, static_cast<unsigned>(code));
}

// Zero and positive codes pass. The cast keeps the bits, so -1 is reported as 0xffffffff.
void checkResult(std::int32_t code, const char* subject)
{
    if (code < 0)
        throw std::runtime_error(formatFailure(subject, static_cast<std::uint32_t>(code)));
}

} // namespace talq
