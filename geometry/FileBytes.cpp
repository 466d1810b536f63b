#include "geometry/FileBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talq {
namespace {

void wipe(std::vector<std::uint8_t>& bytes)
{
    // volatile stores the compiler may not drop: the buffer can hold a key.
    volatile std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        p[i] = 0;
    bytes.clear();
}

} // namespace

FileRead readRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes)
{
    wipe(bytes);
    // Non-blocking, so opening a FIFO with no writer returns at once; the type is checked next.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return FileRead::cannotOpen;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return FileRead::notRegular;
    }
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return FileRead::tooLarge;
    }
    // The size may change while reading: read up to one byte past the limit to notice growth.
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t filled = 0;
    FileRead result = FileRead::ok;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxBytes) {
                result = FileRead::tooLarge;
                break;
            }
            bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result = FileRead::failed;
            break;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (result == FileRead::ok && filled > maxBytes)
        result = FileRead::tooLarge;
    if (result != FileRead::ok) {
        wipe(bytes);
        return result;
    }
    bytes.resize(filled);
    return FileRead::ok;
}

} // namespace talq
