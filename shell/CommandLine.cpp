/*
 * Turns the arguments of main into one raw line and one checked vector, then picks from them the
 * role the program runs in. The raw line is built without any encoding check, so it exists even
 * when readCommandLine throws. reportEntryError later uses that line to decide between the log
 * file and an error box.
 */
#include "shell/CommandLine.h"

#include "platform/Window.h"

#include <cstdio>
#include <fstream>

#include <filesystem>
#include <stdexcept>

namespace talq {
namespace {

// Reads the sequence length from each lead byte, then requires that many bytes of the form
// 10xxxxxx. For C3 A9, C3 >> 5 is 6, so one continuation byte must follow. A stray continuation
// byte such as 80 matches no lead pattern and gives -1.
bool validUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        // Rejects a sequence cut off by the end of the text, which keeps the loop below inside the
        // string: a two-byte lead in last place leaves 1 <= 1.
        if (extra < 0 || text.size() - i <= static_cast<std::size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80)
                return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

std::string rawCommandLine(int argc, char** argv)
{
    std::string raw;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            raw += ' ';
        raw += argv[i] ? argv[i] : "";
    }
    return raw;
}

CommandLine readCommandLine(int argc, char** argv)
{
    CommandLine line;
    line.rawLine = rawCommandLine(argc, argv);
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        if (!validUtf8(arg))
            throw std::runtime_error("Cannot read the command line.");
        line.args.push_back(std::move(arg));
    }
    if (line.args.empty())
        line.args.emplace_back("talq");
    return line;
}

// The order of the rows matters, because the first match wins. count includes the program name, so
// 3 means an option and one value.
Role chooseRole(const CommandLine& line)
{
    const std::string& raw = line.rawLine;
    const std::size_t count = line.args.size();
    const std::string first = count > 1 ? line.args[1] : std::string();

    if (raw == "--second-client")
        return Role::SecondClient;
    if (count == 3 && first == "--replace-key")
        return Role::ReplaceKey;
    if (raw == "--verify-next")
        return Role::VerifyNext;
    if (raw == "--verify-network")
        return Role::VerifyNetwork;
    if (raw == "--proof")
        return Role::Proof;
    if (raw == "--verify-starberry")
        return Role::VerifyStarberry;
    if ((count == 2 || count == 3) && first == "--verify-hospital")
        return Role::VerifyHospital;
    if (raw == "--verify-foundry")
        return Role::VerifyFoundry;
    if (count == 3 && first == "--verify-market")
        return Role::VerifyMarket;
    if (raw == "--verify" || raw == "--smoke")
        return Role::ClientChecks;
    if (raw == "--verify-pier")
        return Role::VerifyPier;
    if (count == 3 && first == "--verify-pier")
        return Role::VerifyPierFile;
    if (count == 3 && first == "--verify-room")
        return Role::VerifyRoom;
    // Must stay below the exact options. It also catches a known option with the wrong number of
    // values, such as "--verify-market" alone.
    if (raw.size() > 1 && startsWith(raw, "--"))
        return Role::UnknownOption;
    if (count > 2)
        return Role::TooManyFiles;
    if (count == 2 && std::filesystem::path(first).extension() == ".talqkey")
        return Role::KeyFile;
    if (count == 2)
        return Role::ConstructFile;
    return Role::Client;
}

bool reportsToLog(const std::string& rawLine)
{
    // "--replace-key" is matched as a prefix because a file path follows it.
    return startsWith(rawLine, "--") && rawLine != "--second-client" && !startsWith(rawLine, "--replace-key");
}

void reportEntryError(const std::string& rawLine, const std::string& text) noexcept
try {
    if (reportsToLog(rawLine)) {
        std::error_code ignored;
        std::filesystem::create_directories("build", ignored);
        std::ofstream log("build/test.log", std::ios::out | std::ios::trunc | std::ios::binary);
        log << "Error: " << text << "\n";
        log.close(); // the text reaches the disk (or fails) here, not in the buffer
        // A failed open, write or close leaves the stream's fail state set, so this one test
        // covers them all.
        if (!log.fail())
            return;
    }
    showErrorBox(text); // the log could not be written: the box, or standard error without a display
} catch (...) {
    std::fputs("TALQ: could not report an error\n", stderr);
}

} // namespace talq
