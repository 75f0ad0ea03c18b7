/*
 * Runs two workloads in turn and reduces their times to one printed line. RunPairs fills both
 * vectors in step, so an index names one pair; Ratios divides by that index, and PrintSummary
 * takes the medians. The callbacks do the timing, and their returned seconds are stored unchanged.
 */
#include "support/paired_runs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace kesto::bench {

std::vector<double> PairedTimes::Ratios() const {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size() && i < reference.size(); ++i) ratios.push_back(Ratio(i));
    // Sorting comes after the division, so a position in the result no longer names a pair.
    std::sort(ratios.begin(), ratios.end());
    return ratios;
}

PairedTimes RunPairs(const std::function<double()>& ours, const std::function<double()>& reference,
                     int pairs) {
    // The warm-up results are dropped, so first-run costs stay out of the samples.
    ours();
    reference();
    PairedTimes times;
    for (int i = 0; i < pairs; ++i) {
        times.ours.push_back(ours());
        times.reference.push_back(reference());
    }
    return times;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // An even count averages the two middle values: 1, 2, 4, 9 gives 3.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(in >> one >> five >> fifteen)) return "?";
    return one + " " + five + " " + fifteen;
}

std::string FormatSeconds(double seconds) {
    char text[32];
    if (seconds < 1) {
        // Three significant digits: 0.01234 s becomes "12.3 ms".
        std::snprintf(text, sizeof text, "%.3g ms", seconds * 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.3f s", seconds);
    }
    return text;
}

void PrintSummary(const std::string& path, const PairedTimes& times) {
    const std::vector<double> ratios = times.Ratios();
    // With no pairs, front() and back() below would be undefined.
    if (ratios.empty()) return;
    std::printf("%s | %s | %s | %.2f/%.2f/%.2f | %s\n", path.c_str(),
                FormatSeconds(Median(times.ours)).c_str(), FormatSeconds(Median(times.reference)).c_str(),
                ratios.front(), Median(ratios), ratios.back(), LoadAverage().c_str());
    std::fflush(stdout);
}

void Require(bool condition, const std::string& what) {
    if (condition) return;
    std::fprintf(stderr, "benchmark check failed: %s\n", what.c_str());
    std::exit(1);
}

}  // namespace kesto::bench
