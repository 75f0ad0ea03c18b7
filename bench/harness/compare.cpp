/*
 * Runs two callables in alternation, keeps their times in two vectors matched by index, and
 * reduces them to medians and per-pair ratios for printing. A negative time signals failure:
 * Alternate turns it into verified = false, and Report then prints a failed line instead of
 * figures. Report indexes both vectors with one counter, so they must have equal length, which
 * Alternate ensures by storing both times of a pair together.
 */
#include "harness/compare.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace kesto::bench {

namespace {

// One second is the switch point: 1.5 prints as "1.500 s", 0.25 as "250.00 ms".
std::string Duration(double seconds) {
    char text[32];
    if (seconds >= 1) {
        std::snprintf(text, sizeof text, "%.3f s", seconds);
    } else {
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    }
    return text;
}

}  // namespace

double Timed(const std::function<bool()>& work) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? seconds : -1;
}

void Require(bool condition, const std::string& what) {
    if (condition) return;
    std::printf("benchmark check failed: %s\n", what.c_str());
    std::exit(1);
}

Comparison Alternate(const Run& ours, const Run& reference, int pairs) {
    Comparison result;
    // The warm-up times are dropped. If ours fails, the reference is not run at all.
    if (ours() < 0 || reference() < 0) {  // the warm-up, verified like every other run
        result.verified = false;
        return result;
    }
    for (int pair = 0; pair < pairs; ++pair) {
        // Even pairs start with ours, odd ones with the reference, so an advantage of running
        // second is shared out: with 5 pairs ours leads in pairs 0, 2 and 4.
        const bool oursFirst = pair % 2 == 0;
        const double first = oursFirst ? ours() : reference();
        const double second = first < 0 ? -1 : (oursFirst ? reference() : ours());
        if (first < 0 || second < 0) {
            result.verified = false;
            return result;
        }
        // Maps run order back to sides, and only after both runs passed, so index i means the same
        // pair in both vectors.
        result.ours.push_back(oursFirst ? first : second);
        result.reference.push_back(oursFirst ? second : first);
    }
    return result;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    // For 1, 2, 4, 9 mid is 2, giving (2 + 4) / 2 = 3; the empty case has returned already, so mid
    // - 1 cannot wrap.
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double LoadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

bool Report(const std::string& path, const Comparison& c, Reference kind) {
    const double load = LoadAverage();
    // The empty check also protects the dereferenced min_element and max_element below, for
    // instance when no pairs were asked for.
    if (!c.verified || c.ours.empty()) {
        std::printf("%s: FAILED (a run did not produce the expected result)\n", path.c_str());
        std::printf("SUMMARY|%s|failed|failed|-|-|-|%.2f\n", path.c_str(), load);
        return false;
    }
    std::vector<double> ratios;
    for (std::size_t i = 0; i < c.ours.size(); ++i) ratios.push_back(c.reference[i] / c.ours[i]);
    const double low = *std::min_element(ratios.begin(), ratios.end());
    const double high = *std::max_element(ratios.begin(), ratios.end());
    const double median = Median(ratios);
    const std::string ours = Duration(Median(c.ours)), reference = Duration(Median(c.reference));
    std::printf("%s: ours %s, %s %s (medians of %zu alternated pairs); ratio %s/ours min %.2f median %.2f "
                "max %.2f; load %.2f\n",
                path.c_str(), ours.c_str(), kind == Reference::Floor ? "floor" : "reference", reference.c_str(),
                ratios.size(), kind == Reference::Floor ? "floor" : "reference", low, median, high, load);
    std::printf("SUMMARY|%s|%s|%s%s|%.2f|%.2f|%.2f|%.2f\n", path.c_str(), ours.c_str(),
                kind == Reference::Floor ? "floor " : "", reference.c_str(), low, median, high, load);
    // The 5 % margin absorbs noise: a median of 1.04 passes, 1.06 fails. The summary line is
    // already printed by then.
    if (kind == Reference::Floor && median > 1.05) {
        std::printf("%s: ours beats its floor, so the floor does not measure the same work\n", path.c_str());
        return false;
    }
    return true;
}

void ReportFigure(const std::string& path, const std::string& ours, const std::string& reference) {
    const double load = LoadAverage();
    std::printf("%s: ours %s, reference %s; load %.2f\n", path.c_str(), ours.c_str(), reference.c_str(), load);
    std::printf("SUMMARY|%s|%s|%s|-|-|-|%.2f\n", path.c_str(), ours.c_str(), reference.c_str(), load);
}

}  // namespace kesto::bench
