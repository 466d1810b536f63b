/*
 * Runs readRegularFile over a temporary folder holding each kind of entry, plus two devices, and
 * compares the answer and the resulting size. A last read checks the content itself.
 */
#include "geometry/FileBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace talq;
namespace fs = std::filesystem;

TEST(ReadRegularFile, ReadsOnlyRegularFilesWithinTheLimit)
{
    // The process id keeps parallel runs apart; the removal that follows clears leftovers from an
    // earlier process with the same id.
    const fs::path folder = fs::temp_directory_path() / ("talq-filebytes-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "folder");
    // The temporary stream closes at the end of the statement, so the ten bytes are written before
    // they are read.
    std::ofstream(folder / "ten") << "0123456789";
    std::ofstream(folder / "empty");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    fs::create_symlink(folder / "ten", folder / "link");

    // The ten-byte file is tried with limits 10 and 9, just on and just past the boundary.
    struct Case {
        fs::path path;
        std::size_t limit;
        FileRead result;
        std::size_t size;
    } cases[] = {
        {folder / "ten", 10, FileRead::ok, 10},           {folder / "ten", 9, FileRead::tooLarge, 0},
        {folder / "empty", 10, FileRead::ok, 0},          {folder / "link", 10, FileRead::ok, 10},
        {folder / "fifo", 10, FileRead::notRegular, 0}, // returns at once, no writer needed
        {folder / "folder", 10, FileRead::notRegular, 0}, {"/dev/zero", 10, FileRead::notRegular, 0},
        {"/dev/null", 10, FileRead::notRegular, 0},       {folder / "missing", 10, FileRead::cannotOpen, 0},
    };
    for (const Case& c : cases) {
        // Starts with three bytes, so a refused read that left the buffer alone would give size 3
        // instead of 0.
        std::vector<std::uint8_t> bytes = {1, 2, 3};
        EXPECT_EQ(readRegularFile(c.path, c.limit, bytes), c.result) << c.path;
        EXPECT_EQ(bytes.size(), c.size) << c.path;
    }
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(readRegularFile(folder / "ten", 100, bytes), FileRead::ok);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
    fs::remove_all(folder);
}
