// The client's first start timed from outside, as a player meets it: `talq --verify-room` on The
// Schematic's file starts in test mode (the GL context, the programs, the seven Worlds), enters the
// World, renders its first frame and exits. ColdStart gives every start an empty shader cache of
// its own; WarmStart reuses one that an unmeasured start filled. A start counts only when the
// client exited 0 and reported the World rendered. The client is the one built with this program,
// or the one TALQ_START_CLIENT names (to compare two builds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder.
fs::path freshFolder(const char* stem)
{
    std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

// Runs the client in `folder` with the shader cache in `cache`; true when it exited 0 and wrote
// its room check.
bool startClient(const fs::path& folder, const fs::path& cache)
{
    const fs::path report = folder / "build" / "room-check.md";
    std::error_code ignored;
    fs::remove(report, ignored);
    std::vector<std::string> variables{"MESA_SHADER_CACHE_DIR=" + cache.string()};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("MESA_SHADER_CACHE", 0) != 0)
            variables.emplace_back(*e);
    std::vector<char*> env;
    for (std::string& v : variables)
        env.push_back(v.data());
    env.push_back(nullptr);
    const char* other = std::getenv("TALQ_START_CLIENT");
    std::string program = other != nullptr ? other : TALQ_EXECUTABLE;
    std::string option = "--verify-room";
    std::string file = TALQ_GENERATED "/schematic.talq";
    char* argv[] = {program.data(), option.data(), file.data(), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) == 0)
            execve(argv[0], argv, env.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    std::ifstream in(report);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return text.find("Opened and rendered The Schematic") != std::string::npos;
}

void timeStarts(benchmark::State& run, bool cold)
{
    const fs::path folder = freshFolder("talq-start");
    const fs::path warmCache = folder / "cache";
    if (folder.empty() || (!cold && !startClient(folder, warmCache))) {
        run.SkipWithError("cannot prepare the client's folder");
        return;
    }
    double seconds = 0.0;
    for (auto _ : run) {
        run.PauseTiming();
        const fs::path cache = cold ? freshFolder("talq-cold-cache") : warmCache;
        run.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const bool rendered = startClient(folder, cache);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.PauseTiming();
        if (cold)
            fs::remove_all(cache);
        if (!rendered) {
            run.SkipWithError("the client did not render its first World frame");
            break;
        }
        seconds += elapsed;
        run.ResumeTiming();
    }
    fs::remove_all(folder);
    run.counters["first_frame_s"] =
        seconds / static_cast<double>(std::max<benchmark::IterationCount>(run.iterations(), 1));
}

void ColdStart(benchmark::State& run) { timeStarts(run, true); }
void WarmStart(benchmark::State& run) { timeStarts(run, false); }
BENCHMARK(ColdStart)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WarmStart)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
