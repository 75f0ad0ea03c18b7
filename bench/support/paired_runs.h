#pragma once
// Paired timing for the benchmarks. Ours and a reference that does the same work run alternately
// (A B A B ...) after a warm-up of each, so both see the same machine; the summary gives the
// median times, the min/median/max of the per-pair ratio (reference time / our time: above 1,
// ours is faster) and the load average, in one line that scripts/bench.sh gathers:
//   path | ours | reference | min/median/max ratio | load
//
//   const auto times = kesto::bench::RunPairs([&] { return Seconds(ours); },
//                                             [&] { return Seconds(reference); });
//   kesto::bench::PrintSummary("json read, 5,000 contacts, file", times);
//
// Each side returns the seconds of the part it measures, so set-up between runs stays untimed.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kesto::bench {

inline constexpr int kPairs = 5;

struct PairedTimes {
    std::vector<double> ours;       // seconds, one per pair
    std::vector<double> reference;  // seconds, one per pair

    double Ratio(std::size_t pair) const { return reference[pair] / ours[pair]; }
    // The per-pair ratios, sorted.
    std::vector<double> Ratios() const;
};

// One warm-up run of each side, then `pairs` pairs: ours, reference, ours, reference, ...
PairedTimes RunPairs(const std::function<double()>& ours, const std::function<double()>& reference,
                     int pairs = kPairs);

// The seconds `work` takes.
template <typename Work>
double Seconds(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values);
// The three load averages of /proc/loadavg ("?" when it cannot be read).
std::string LoadAverage();
// Seconds as "12.3 ms" or "1.234 s".
std::string FormatSeconds(double seconds);

// The summary line of one comparison, on standard output.
void PrintSummary(const std::string& path, const PairedTimes& times);

// Stops the program with a message on standard error when a check of the work fails: a
// comparison of results that differ means nothing.
void Require(bool condition, const std::string& what);

}  // namespace kesto::bench
