// DrvPkgInstall64 <INF path>
// Installs one driver package and tells the caller whether a restart is needed: standard output is
// exactly "restart:true" or "restart:false" without a line end; the exit status is -1 without an
// argument (and nothing is written), else 0 whatever the outcome. Failures are explained on
// standard error only, so the output stays what the caller parses.

#include <cstdio>
#include <string_view>

#include "platform/driver/driver_package.h"
#include "platform/os/encoding.h"

int main(int argc, char** argv) {
    if (argc < 2) return -1;
    const auto inf = kesto::platform::FsPath(std::string_view(argv[1]));
    namespace driver = kesto::platform::driver;

    const auto pre = driver::PreinstallDriverPackage(inf);
    if (!pre.ok) std::fprintf(stderr, "DrvPkgInstall64: preinstall failed: %s\n", pre.error.c_str());
    bool needRestart = false;
    const auto install = driver::InstallDriverPackage(inf);
    if (install.ok) needRestart = install.needRestart;
    else std::fprintf(stderr, "DrvPkgInstall64: install failed: %s\n", install.error.c_str());

    std::fputs(needRestart ? "restart:true" : "restart:false", stdout);
    std::fflush(stdout);
    return 0;
}
