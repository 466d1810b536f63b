#pragma once
// Reading a named file whole, safely: only a regular file is read (a FIFO, device or folder is
// refused before any read could block or run without end), and never more than a limit.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace talq {

enum class FileRead {
    ok,
    cannotOpen, // missing or unreadable
    notRegular, // a folder, FIFO, socket or device
    tooLarge,   // more than the limit
    failed,     // a read error
};

// Replaces `bytes` with the file's content when it is a regular file of at most maxBytes.
// On any other answer `bytes` is left empty (what was read is wiped first).
FileRead readRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes);

} // namespace talq
