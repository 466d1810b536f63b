#pragma once
// "TALQ/5" packages: the checked container, its entries, record arrays and element lists.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "geometry/Shape.h"

namespace talq {

// Throws "Invalid Construct - " + what when the condition is false.
void constructCheck(bool condition, const std::string& what);

// SHA-256 of the bytes as 64 lowercase hexadecimal characters.
std::string sha256Hex(std::span<const std::uint8_t> bytes);

// A whole file of 1 byte to 64 MiB.
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path);

// Reads one package in entry order. Borrows the bytes: the caller keeps them alive while
// the reader is used.
struct PackageReader {
    const std::uint8_t* cursor = nullptr; // next unread byte
    std::size_t remaining = 0;            // unread bytes
    std::size_t unpackBudget = 0x6000000; // unpacked bytes this package may still produce

    // Checks size, header and digest; the reader stands at the first entry.
    static PackageReader open(std::span<const std::uint8_t> package);
    // The same but for the digest, which checkDigest tests: a caller may test it while it reads.
    static PackageReader openUnchecked(std::span<const std::uint8_t> package);
    // Throws "Invalid Construct - checksum mismatch" unless the digest line of a package that
    // openUnchecked accepted holds the SHA-256 of the bytes after it.
    static void checkDigest(std::span<const std::uint8_t> package);

    std::span<const std::uint8_t> take(std::size_t count);
    void expect(std::string_view literal);

    // Content of the next entry, which must carry this name.
    std::vector<std::uint8_t> entry(std::string_view name, std::size_t maxSize);

    // The same without a copy: a raw entry is a view of the package, a compressed one is
    // unpacked into scratch. Valid while the package bytes and scratch are.
    std::span<const std::uint8_t> entryView(std::string_view name, std::size_t maxSize,
                                            std::vector<std::uint8_t>& scratch);

    // The next entry cut into records copied byte for byte.
    template <class Record>
    std::vector<Record> readRecords(std::string_view name, std::size_t maxCount);
};

// Reads "models/" + name: checks every Shape, counts its vertices and charges them to the
// budget (which must also stay within the limit).
ShapeList readShapeList(PackageReader& reader, const std::string& name, std::size_t& vertexBudget, std::size_t limit);

template <class Record>
std::vector<Record> PackageReader::readRecords(std::string_view name, std::size_t maxCount)
{
    static_assert(std::is_trivially_copyable_v<Record>, "records are copied byte for byte");
    std::vector<std::uint8_t> scratch;
    const std::span<const std::uint8_t> bytes = entryView(name, maxCount * sizeof(Record), scratch);
    constructCheck(bytes.size() % sizeof(Record) == 0, "malformed " + std::string(name));
    std::vector<Record> records(bytes.size() / sizeof(Record));
    if (!bytes.empty())
        std::memcpy(records.data(), bytes.data(), bytes.size());
    return records;
}

} // namespace talq
