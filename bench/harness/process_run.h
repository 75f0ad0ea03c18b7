#pragma once
// Whole-process runs for the comparisons a user would make (a fresh process of ours against the
// real tool), with what the kernel counted for the child: time, CPU, minor faults, peak memory.

#include <string>
#include <vector>

namespace kesto::bench {

struct ProcessRun {
    bool started = false;
    int exitCode = -1;
    double seconds = 0;     // wall time from spawn to exit
    double cpuSeconds = 0;  // user + system
    long minorFaults = 0;
    std::string output;  // what it wrote on standard output
};

// Runs the program (found on PATH when the name has no slash), collecting its standard output.
ProcessRun RunProcess(const std::vector<std::string>& argv);

// A child's own peak memory: its resident high-water mark since exec ("VmHWM"), which a driver
// prints as its last output line with PrintOwnPeak(). (The kernel's count for a child also holds
// the parent's memory at the fork.)
void PrintOwnPeak();
long PeakKiBFromOutput(const std::string& output);

// The seconds of a run that exited with 0, else -1 (the form a comparison's run returns).
double SecondsIfOk(const ProcessRun& run);

// CPU seconds (user + system) this process has used so far, every thread counted.
double OwnCpuSeconds();

// This program's own path (for drivers that are a mode of the benchmark itself).
std::string SelfPath();

}  // namespace kesto::bench
