// What the engine's benchmark programs share: aligned pixel buffers, the
// timed loop that restores a destination outside the timing, a reporter
// that keeps every figure for the summary tables, and the ratio lines the
// summaries print. A program is made of suites: each file of a program adds
// one with a SuiteAdder, and the program's main runs them all, then prints
// every suite's summary in the order they were added.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace benchcommon {

// A 64-byte aligned pixel buffer.
struct Buffer {
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> bytes;
    size_t size = 0;
    explicit Buffer(size_t n) : bytes(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64))), size(n) {}
    uint8_t* data() const { return bytes.get(); }
};

// Times one call of draw per iteration, restore() run untimed before each
// (when given); reports millions of destination pixels a second ("Mpix/s").
inline void Measure(benchmark::State& state, double pixels, const std::function<void()>& restore,
                    const std::function<void()>& draw) {
    draw();  // warm-up: blit maps, run-length encodings, caches
    for (auto _ : state) {
        if (restore) restore();
        const auto start = std::chrono::steady_clock::now();
        draw();
        const auto stop = std::chrono::steady_clock::now();
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.counters["Mpix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Registers name as a manually timed benchmark of Measure.
inline void Register(const std::string& name, double pixels, std::function<void()> restore,
                     std::function<void()> draw) {
    benchmark::RegisterBenchmark(name.c_str(), [pixels, restore, draw](benchmark::State& state) {
        Measure(state, pixels, restore, draw);
    })->UseManualTime();
}

// Keeps every run's "Mpix/s" figure under the run's name (with repetitions:
// the best of them, and the framework's own aggregates left out); colours
// only on a terminal, plain text into a file or a pipe.
class Collector : public benchmark::ConsoleReporter {
public:
    Collector() : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_Defaults : OO_Tabular) {}
    std::map<std::string, double> figures;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto it = run.counters.find("Mpix/s");
            if (it == run.counters.end() || run.run_type == Run::RT_Aggregate) continue;
            std::string name = run.run_name.str();
            const size_t at = name.find("/manual_time");  // the framework's suffix
            if (at != std::string::npos) name.erase(at);
            double& best = figures[name];
            if (it->second.value > best) best = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The figure of name, 0 when it did not run.
    double Figure(const std::string& name) const {
        const auto it = figures.find(name);
        return it != figures.end() ? it->second : 0.0;
    }
};

// One line "what: ours / peer peerName = ratio met|MISSED extra"; a figure
// that did not run (a filter) says so instead.
inline void PrintRatio(const char* what, double ours, double peer, const char* peerName, double target,
                       const std::string& extra = "") {
    if (ours <= 0 || peer <= 0) {
        std::printf("  %-48s not measured (filtered out)\n", what);
        return;
    }
    const double r = ours / peer;
    std::printf("  %-48s %8.0f / %8.0f %-14s = %5.2fx  %s%s\n", what, ours, peer, peerName, r,
                r >= target ? "met" : "MISSED", extra.c_str());
}

// A part of a benchmark program: registers its benchmarks, prints its
// summary from the collected figures, frees what it made.
struct Suite {
    const char* name;
    void (*registerAll)();
    void (*summary)(const Collector&);
    void (*release)();
};
inline std::vector<Suite>& Suites() {
    static std::vector<Suite> suites;
    return suites;
}
struct SuiteAdder {
    explicit SuiteAdder(const Suite& suite) { Suites().push_back(suite); }
};

// The body of a program's main: every suite registered, run, summarised and
// released.
inline int RunSuites(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (const Suite& suite : Suites()) suite.registerAll();
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    for (const Suite& suite : Suites()) {
        std::printf("\n== %s\n", suite.name);
        suite.summary(collector);
    }
    benchmark::Shutdown();
    for (const Suite& suite : Suites())
        if (suite.release != nullptr) suite.release();
    return 0;
}

}  // namespace benchcommon
