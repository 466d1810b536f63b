// Runs the real executable with command lines that end in an error and checks where the
// error went and what the program returned. No display is offered to the program.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What one run left behind. An exit code of -1 means that the program was not run or was ended by
// a signal.
struct Outcome {
    int exitCode = -1;
    std::string log; // build/test.log, empty when absent
    std::string stderrText;
    bool buildFolder = false;
    std::string report; // the file named by the caller, empty when absent
};

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// fullDisk: the program may create files but not write a byte into them, as on a full disk.
// report: a file of the run's folder to read back.
Outcome runProgram(const std::vector<std::string>& args, bool buildIsFile = false, bool fullDisk = false,
                   const fs::path& report = {})
{
    // The process id keeps test processes running side by side apart, since std::rand without a
    // seed repeats the same numbers in each; the random part separates the runs within one
    // process. The folder becomes the program's working folder, so its relative build/ paths land
    // in here.
    fs::path dir =
        fs::temp_directory_path() / ("talq-entry-" + std::to_string(getpid()) + "-" + std::to_string(std::rand()));
    fs::create_directories(dir);
    // Standard error through a pipe, which a limit on file sizes does not touch.
    int errPipe[2] = {-1, -1};
    if (pipe(errPipe) != 0)
        return {};
    // A plain file of that name stops the program from making the folder.
    if (buildIsFile)
        std::ofstream(dir / "build") << "in the way";
    pid_t child = fork();
    if (child == 0) {
        // _exit leaves out the exit handlers and buffered output that the child inherited from the
        // test process. 127 differs from the 1 that the tests expect, so a failed start is not
        // taken for a reported error.
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        close(errPipe[0]);
        // The pipe takes the place of descriptor 2. The spare copy is closed, so the pipe ends
        // when the program's standard error does.
        dup2(errPipe[1], 2);
        close(errPipe[1]);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // Keeps the program's user data inside the run's folder, which is deleted at the end.
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        if (fullDisk) {
            // Ignored signals and resource limits both survive execv, so what is set here still
            // holds in the program. Only the soft limit is lowered to zero.
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the program
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 0;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv;
        std::string program = TALQ_EXECUTABLE;
        argv.push_back(program.data());
        // execv wants writable strings, so the arguments are copied. The copies are complete
        // before pointers to them are taken and must stay alive until the call.
        std::vector<std::string> copies = args;
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv failed, because on success it does not return.
        _exit(127);
    }
    // The parent must give up its own write end, or the read loop below would never see the end of
    // the pipe.
    close(errPipe[1]);
    std::string errText;
    char buffer[4096];
    // Reads to the end before waiting for the child. The other way round, a program that fills the
    // pipe would block on writing while the test waits for it to exit. A read interrupted by a
    // signal is tried again.
    for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        errText.append(buffer, static_cast<std::size_t>(n));
    }
    close(errPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Outcome out;
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // False when build is a plain file, and then no log is looked for.
    out.buildFolder = fs::is_directory(dir / "build");
    if (out.buildFolder && fs::exists(dir / "build" / "test.log"))
        out.log = readAll(dir / "build" / "test.log");
    out.stderrText = errText;
    if (!report.empty() && fs::exists(dir / report))
        out.report = readAll(dir / report);
    fs::remove_all(dir);
    return out;
}

} // namespace

TEST(Entry, ErrorsGoToTheLogOrTheMessageBox)
{
    // Each row expects its error in just one place, the log or the message box. The log is
    // compared in full, so an empty one also proves that nothing was logged; an empty shown text
    // is not checked. The byte \xff is never valid in UTF-8 and stands for an unreadable argument.
    struct Case {
        std::vector<std::string> args;
        std::string log;   // expected build/test.log, empty: none
        std::string shown; // expected in the message box (standard error without a display)
        bool buildFolder;
    } cases[] = {
        {{"--bogus"}, "Error: Unknown option\n", "", true},
        {{"--verify", "extra"}, "Error: Unknown option\n", "", true},
        {{"--second-client", "x"}, "Error: Unknown option\n", "", true},
        {{"--replace-key"}, "", "Unknown option", true},
        {{"a.talq", "b.talq"}, "", "Open one Construct at a time.", false},
        {{"\xff"}, "", "Cannot read the command line.", false},
        {{"--\xff"}, "Error: Cannot read the command line.\n", "", true},
        {{"--verify-room", "\xff.talq"}, "Error: Cannot read the command line.\n", "", true},
        {{}, "", "Could not open TALQ", false},
        {{"me.TALQKEY"}, "", "Open a .talq Construct file.", false},
        {{"missing.talq"}, "", "Cannot read missing.talq", false},
        {{"--verify-room", "missing.talq"}, "Error: Cannot read missing.talq\n", "", true},
        {{"--second-client"}, "", "Could not open TALQ", true},
    };
    for (const Case& c : cases) {
        std::string label = c.args.empty() ? "(none)" : c.args[0];
        Outcome out = runProgram(c.args);
        EXPECT_EQ(out.exitCode, 1) << label;
        EXPECT_EQ(out.log, c.log) << label;
        EXPECT_EQ(out.buildFolder, c.buildFolder) << label;
        if (!c.shown.empty()) {
            EXPECT_NE(out.stderrText.find(c.shown), std::string::npos) << label << ": " << out.stderrText;
        }
    }
}

TEST(Entry, UnwritableBuildFolderIsStillReported)
{
    // With a file in the way, the log has no place to go. The text looked for names the call that
    // failed, not the unknown option.
    Outcome out = runProgram({"--bogus"}, true);
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_NE(out.stderrText.find("create_directories"), std::string::npos) << out.stderrText;
}

TEST(Entry, WorldRunsRefuseAFileOfAnotherWorld)
{
    // Each option gets a package of a different World than the one it checks, so the run has to
    // stop at its first check.
    const std::string generated = TALQ_GENERATED;
    struct Case {
        std::vector<std::string> args;
        fs::path report;
        std::string header;
        std::string check;
        std::string logStart;
    } cases[] = {
        {{"--verify-pier", generated + "/schematic.talq"},
         "build/pier/check/Results.md",
         "# Orbit Pier \u00b7 Native play check\n\n",
         "Direct launch opens the supplied Orbit Pier file",
         "Error: Direct launch opens the supplied Orbit Pier file\n"},
        {{"--verify-hospital", generated + "/timberfall.talq"},
         "build/hospital-external.md",
         "# Zirivivide Vuverada checks\n\n",
         "Opened the requested starting world",
         "Error: Opened the requested starting world (world 2 at "},
    };
    for (const Case& c : cases) {
        Outcome out = runProgram(c.args, false, false, c.report);
        EXPECT_EQ(out.exitCode, 1) << c.args[0];
        // Compared as a whole: the header and one unticked line, with no later check after it.
        EXPECT_EQ(out.report, c.header + "- [ ] " + c.check + "\n") << c.args[0];
        // rfind from position 0 tests for a prefix, since the second message goes on with values
        // that are not fixed here.
        EXPECT_EQ(out.log.rfind(c.logStart, 0), 0u) << c.args[0] << ": " << out.log;
    }
}

TEST(Entry, AReportThatCannotBeWrittenFallsBackToTheMessageBox)
{
    Outcome out = runProgram({"--bogus"}, false, true);
    EXPECT_EQ(out.exitCode, 1);
    // The log may be created but no byte gets into it, so it reads as empty whether or not the
    // file exists.
    EXPECT_EQ(out.log, "");
    EXPECT_NE(out.stderrText.find("Unknown option"), std::string::npos) << out.stderrText;
}

TEST(Entry, RoomCheckOnAFullDiskFailsAndSaysSo)
{
    const std::string package = std::string(TALQ_GENERATED) + "/timberfall.talq";
    Outcome out = runProgram({"--verify-room", package}, false, true);
    EXPECT_EQ(out.exitCode, 1);
    // The failure must name the report that could not be written, and the exit code must not be
    // that of a passed check.
    EXPECT_NE(out.stderrText.find("Cannot write build/room-check.md"), std::string::npos) << out.stderrText;
}
