#pragma once
// A stand-in for the adb tool in a private program folder (with the staged skins and aapt copy):
// "devices" prints devices.out; an install prints install.out, or never ends while "hang" exists.

#include <filesystem>
#include <fstream>
#include <string>

#include "support/program_copy.h"

namespace kesto::apkutils {

class ToolDouble {
public:
    ToolDouble() {
        std::ofstream(tools() / "kestotool") << R"(#!/bin/sh
dir=$(dirname "$0")
{ printf '%s\n' "$@"; echo --; } >> "$dir/args.log"
if [ "$3" = devices ]; then cat "$dir/devices.out"; exit 0; fi
[ -f "$dir/hang" ] && exec sleep 600
cat "$dir/install.out"
)";
        std::filesystem::permissions(tools() / "kestotool", std::filesystem::perms::owner_all);
        SetDevices({});
        Put("install.out", "Success\n");
    }
    std::filesystem::path tools() const { return program / "AndroidInterface"; }
    const std::filesystem::path& folder() const { return program.path(); }
    void Put(const std::string& name, const std::string& text) const { std::ofstream(tools() / name) << text; }
    void SetDevices(std::initializer_list<std::string> serials) const {
        std::string text = "List of devices attached\n";
        for (const std::string& serial : serials) text += serial + "\tdevice\n";
        Put("devices.out", text + "\n");
    }

private:
    test::ProgramDirCopy program{"skins", "AndroidInterface", "log4cpp.properties"};
};

}  // namespace kesto::apkutils
