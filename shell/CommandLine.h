#pragma once
// The program's command line: the raw line, the argument vector and the role they choose.

#include <string>
#include <vector>

namespace talq {

enum class Role {
    SecondClient, // "--second-client"
    ReplaceKey,   // "--replace-key" <key file>
    VerifyNext,
    VerifyNetwork,
    Proof,
    VerifyStarberry,
    VerifyHospital, // with an optional Construct file
    VerifyFoundry,
    VerifyMarket, // with a Construct file
    ClientChecks, // "--verify" or "--smoke"
    VerifyPier,
    VerifyPierFile,
    VerifyRoom, // with a Construct file
    UnknownOption,
    TooManyFiles,
    KeyFile,
    ConstructFile,
    Client,
};

struct CommandLine {
    std::string rawLine;           // everything after the program name
    std::vector<std::string> args; // element 0 is the program itself
};

// The raw line: the arguments after the program name joined by single blanks, as given, even
// when they are not valid UTF-8 (it chooses where a failure to read them is reported).
std::string rawCommandLine(int argc, char** argv);

// Builds the raw line (arguments joined by single blanks) and the argument vector; throws
// "Cannot read the command line." when an argument is not valid UTF-8.
CommandLine readCommandLine(int argc, char** argv);

// The first matching row of the role table.
Role chooseRole(const CommandLine& line);

// Failures of a command line starting with "--" go to "build/test.log", except for the two
// interactive options, whose failures are shown in a message box.
bool reportsToLog(const std::string& rawLine);
// Reports an error that ended the program: "Error: " + text + a line feed in "build/test.log"
// (the folder made first, the file rewritten) when reportsToLog holds, else a message box.
// Never throws: it runs while an error is being handled.
void reportEntryError(const std::string& rawLine, const std::string& text) noexcept;

} // namespace talq
