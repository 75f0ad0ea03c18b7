#pragma once
// The comparison every benchmark makes. Ours and a reference doing the same work run alternated
// (A B A B ...) after one warm-up run of each, for at least five pairs; each run verifies its own
// result. The report gives the ratio of each pair (reference time / our time: above 1 means ours
// is faster) as min / median / max, with the load average, and one summary line
//   SUMMARY|<path>|<our median>|<reference median>|<min>|<median>|<max>|<load>
// that scripts/bench.sh gathers into its table.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kesto::bench {

inline constexpr int kDefaultPairs = 5;

// One run: its seconds, or a negative number when its result did not verify.
using Run = std::function<double()>;

// Times the work, which returns false when its result is wrong: seconds, or -1.
double Timed(const std::function<bool()>& work);

// The seconds `work` takes, for a run whose result is checked apart (with Require).
template <typename Work>
double Seconds(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ends the benchmark (exit status 1) with the check's name when a result is wrong.
void Require(bool condition, const std::string& what);

struct Comparison {
    std::vector<double> ours;       // seconds of the timed runs, pair by pair
    std::vector<double> reference;  // the same for the reference
    bool verified = true;           // every run, warm-up included, checked its result
};

// Warm-up, then `pairs` pairs; the order within a pair alternates (AB, BA, AB, ...). Stops at the
// first run that fails its check.
Comparison Alternate(const Run& ours, const Run& reference, int pairs = kDefaultPairs);

// What the reference is to ours: the same work done by another program or library, or a floor
// (the least that work can cost), which ours should never beat.
enum class Reference { Peer, Floor };

// Prints the comparison (the human line and the summary line). False when a run failed its check
// or, for a floor, when ours beat it (then the floor is not one and the benchmark is wrong).
bool Report(const std::string& path, const Comparison& comparison, Reference kind = Reference::Peer);

// Prints a figure that has no reference (a memory size, a count), as a summary line too.
void ReportFigure(const std::string& path, const std::string& ours, const std::string& reference);

// The one-minute load average.
double LoadAverage();
double Median(std::vector<double> values);

}  // namespace kesto::bench
