#pragma once
// Temporary folders and a temporary per-user home for tests.

#include <filesystem>
#include <optional>
#include <string>

namespace kesto::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "kesto-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Points XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME (and HOME) at a temporary folder for
// the lifetime of the object, restoring the previous values afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path dataHome() const { return dir_.path() / "data"; }
    std::filesystem::path configHome() const { return dir_.path() / "config"; }

private:
    TempDir dir_;
    struct Saved {
        std::string name;
        std::optional<std::string> value;
    };
    Saved saved_[4];
};

// The program folder staged by the build (resources and built programs).
std::filesystem::path StagedProgramDir();

// The source tree's tests/ folder (fixtures live below it).
std::filesystem::path TestsSourceDir();

}  // namespace kesto::test
