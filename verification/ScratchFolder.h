#pragma once
// Tests: runs a test inside a fresh scratch folder, as a run runs in its working folder.

#include <unistd.h>

#include <filesystem>
#include <string>

namespace talq {

struct ScratchFolder {
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::path folder;
    explicit ScratchFolder(const std::string& name)
    {
        folder = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    ~ScratchFolder()
    {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

} // namespace talq
