#include "pages/music/album_picture.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "foundation/http/file_download.h"
#include "foundation/ini/download_directory.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "platform/ui/outside_picture.h"
#include "platform/ui/picture_decoder.h"
#include "platform/os/encoding.h"

namespace kesto::pages {

using DuiLib::kMaxPictureFileBytes;
using DuiLib::BoxPictureLimits;
using DuiLib::StoreOutsidePicture;

namespace {

namespace fs = std::filesystem;

// The box an album picture is kept in: larger pictures are scaled down to it.
constexpr int kAlbumBox = 256;

// 64-bit FNV-1a: stable across runs, so a song finds its picture again.
uint64_t HashOf(const std::string& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Ends the download when the album thread is asked to stop; hears nothing else.
class StopWatch : public IDownloadStatusHandler {
public:
    explicit StopWatch(std::stop_token stop) : stop_(std::move(stop)) {}
    bool IsPauseRequested() override { return false; }
    bool IsResumeRequested() override { return false; }
    bool IsCancelRequested() override { return stop_.stop_requested(); }
    void OnDownloadStarted() override {}
    void OnDownloadProgress(std::int64_t, std::int64_t, std::int32_t) override {}
    void OnDownloadSize(std::int64_t) override {}
    void OnDownloadFailed() override {}
    void OnDownloadSuccess() override {}
    void OnDownloadFinished() override {}
    void OnDownloadPause() override {}
    void OnDownloadCancel() override {}

private:
    std::stop_token stop_;
};

std::string WithoutTrailingSpace(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

// Downloads into "<file>.part" (kMaxPictureFileBytes at most) and, when complete and a picture
// within the limits of pictures from outside, makes the file of it; false when the part file
// cannot be written.
bool DownloadPicture(const std::string& address, const fs::path& file, std::stop_token stop) {
    fs::path part = file;
    part += ".part";
    int result = -1;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        StopWatch watch(std::move(stop));
        if (!address.empty())
            result = download(address, out, &watch, 0, nullptr, {}, static_cast<std::int64_t>(kMaxPictureFileBytes));
        out.close();
        if (!out) result = -1;
    }
    if (result == 0 &&
        !StoreOutsidePicture(kesto::platform::WideFromPath(part), kesto::platform::WideFromPath(file), kAlbumBox,
                             kAlbumBox, BoxPictureLimits(kAlbumBox, kAlbumBox))) {
        KLOG_DEBUG("the album picture of a song was refused");
    }
    std::error_code error;
    fs::remove(part, error);
    return true;
}

}  // namespace

std::wstring AlbumPictureFile(const std::wstring& folder, const PlayRequest& request) {
    const std::wstring& key = request.GetPictureName().empty() ? request.GetSongName() : request.GetPictureName();
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.jpeg", static_cast<unsigned long long>(HashOf(UnicodeToUtf8(key))));
    return kesto::platform::WideFromPath(kesto::platform::FsPath(folder) / name);
}

void LoadAlbumImage(PlayRequest& request, const std::wstring& folder, std::stop_token stop) {
    if (!request.GetPictureFile().empty() || !EnsureDownloadDirectory(folder)) return;
    const std::wstring file = AlbumPictureFile(folder, request);
    const fs::path path = kesto::platform::FsPath(file);
    std::error_code error;
    if (!fs::exists(path, error) && !DownloadPicture(WithoutTrailingSpace(request.GetPictureUrl()), path, stop)) return;
    request.SetPictureFile(file);
}

}  // namespace kesto::pages
