// A small child program for the process runner tests. The first argument names what it does.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

void Write(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(1, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Lists the open descriptors above standard error, one per line.
void ListExtraDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return;
    const int own = dirfd(dir);
    std::string out;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        int fd = std::atoi(entry->d_name);
        if (fd > 2 && fd != own) out += std::to_string(fd) + "\n";
    }
    closedir(dir);
    Write(out);
}

int Hex(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 100;
    std::string mode = argv[1];
    if (mode == "args") {  // every further argument on a line of its own
        for (int i = 2; i < argc; ++i) Write(std::string(argv[i]) + "\n");
        return 0;
    }
    if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
    if (mode == "fds") {
        ListExtraDescriptors();
        return 0;
    }
    if (mode == "late" && argc > 3) {  // sleep, then print
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
        Write(argv[3]);
        return 0;
    }
    if (mode == "hex" && argc > 2) {  // raw bytes given in hexadecimal
        std::string bytes;
        for (const char* p = argv[2]; p[0] && p[1]; p += 2) bytes.push_back(static_cast<char>(Hex(p[0]) * 16 + Hex(p[1])));
        Write(bytes);
        return 0;
    }
    if (mode == "stdin") {  // how many bytes standard input holds
        char buffer[256];
        size_t total = 0;
        ssize_t n;
        while ((n = read(0, buffer, sizeof buffer)) > 0) total += static_cast<size_t>(n);
        Write(std::to_string(total) + (n < 0 ? " error" : ""));
        return 0;
    }
    if (mode == "stderr") {
        (void)!write(2, "to stderr", 9);
        return 0;
    }
    if (mode == "big" && argc > 2) {  // many bytes, more than a pipe holds
        Write(std::string(static_cast<size_t>(std::atol(argv[2])), 'x'));
        return 0;
    }
    if (mode == "sleep" && argc > 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
        return 0;
    }
    return 101;
}
