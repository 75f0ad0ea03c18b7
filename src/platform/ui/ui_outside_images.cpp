#include "platform/ui/ui_outside_images.h"

#include "platform/os/encoding.h"
#include "platform/os/log.h"
#include "platform/ui/ui_bus.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_manager_internal.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace DuiLib {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A copy drawn this recently is taken to be on show: the budget never drops it, since a window
// that still draws it would only queue it again at its next paint.
constexpr Clock::duration kOnShow = std::chrono::seconds(2);

struct Stamp {
    fs::file_time_type modified;
    std::uintmax_t size = 0;
    bool operator==(const Stamp&) const = default;
};

struct Key {
    std::wstring path;
    int boxWidth = 0, boxHeight = 0;
    std::uintmax_t maxBytes = 0;
    int maxWidth = 0, maxHeight = 0;
    bool operator<(const Key& o) const {
        return std::tie(path, boxWidth, boxHeight, maxBytes, maxWidth, maxHeight) <
               std::tie(o.path, o.boxWidth, o.boxHeight, o.maxBytes, o.maxWidth, o.maxHeight);
    }
};

struct Entry {
    Stamp stamp;
    OutsideImageState state = OutsideImageState::kPending;
    std::shared_ptr<TImageInfo> image;
    std::vector<HWND> waiting;  // windows to repaint when the check ends
    Clock::time_point lastDrawn;  // when a caller last asked for it
    bool refusalUntold = false;   // refused; logged by the next caller to see it
};

struct Job {
    Key key;
    Stamp stamp;
};

// Shared by the UI thread and the worker, under `mutex`. Never freed: a worker the program did not
// stop outlives every static destructor. The worker itself touches nothing exit destroys (it does
// not log: its refusals are logged by the caller that sees them).
struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::map<Key, Entry> entries;
    std::deque<Job> jobs;
    std::size_t copyBytes = 0;
    std::thread worker;  // started by the first picture asked for
    bool stopping = false;
    OutsidePictureDecoder decoder;
};

Shared& State() {
    static auto* shared = new Shared();
    return *shared;
}

std::size_t BytesOf(const std::shared_ptr<TImageInfo>& image) {
    return image ? static_cast<std::size_t>(image->nX) * static_cast<std::size_t>(image->nY) * 4 : 0;
}

std::optional<Stamp> StampOf(const std::wstring& path) {
    std::error_code error;
    const fs::path file = kesto::platform::FsPath(path);
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    Stamp stamp{fs::last_write_time(file, error), 0};
    if (error) return std::nullopt;
    stamp.size = fs::file_size(file, error);
    if (error) return std::nullopt;
    return stamp;
}

// The worker's check (the caller's limits held to by DecodePicture, from the file's header): the
// copy, or null when the picture is refused.
std::shared_ptr<TImageInfo> Check(const Job& job, const OutsidePictureDecoder& decoder) {
    const ImageLimits limits{job.key.maxBytes, job.key.maxWidth, job.key.maxHeight};
    const DecodedPicture picture = decoder ? decoder(job.key.path, job.key.boxWidth, job.key.boxHeight, limits)
                                           : DecodePicture(job.key.path, job.key.boxWidth, job.key.boxHeight, limits);
    if (!picture.pixels) return nullptr;
    const int width = gdk_pixbuf_get_width(picture.pixels.get()), height = gdk_pixbuf_get_height(picture.pixels.get());
    if (width > job.key.boxWidth || height > job.key.boxHeight) return nullptr;  // a decoder that did not fit it
    auto copy = std::make_shared<TImageInfo>();
    copy->surface = CRenderEngine::SurfaceFromPixbuf(picture.pixels.get());
    if (!copy->surface) return nullptr;
    copy->nX = width;
    copy->nY = height;
    copy->alphaChannel = gdk_pixbuf_get_has_alpha(picture.pixels.get());
    return copy;
}

// Drops the least recently drawn copies (and refusals) until the copies fit their budget. Pending
// entries stay, and so do those drawn since `onShowSince`: what windows draw together is kept
// whole even beyond the budget. Called with the lock held.
void Trim(Shared& shared, Clock::time_point onShowSince) {
    constexpr std::size_t kMaxEntries = 8192;
    while (shared.copyBytes > kOutsideCopyBytes || shared.entries.size() > kMaxEntries) {
        auto oldest = shared.entries.end();
        for (auto it = shared.entries.begin(); it != shared.entries.end(); ++it)
            if (it->second.state != OutsideImageState::kPending && it->second.lastDrawn < onShowSince &&
                (oldest == shared.entries.end() || it->second.lastDrawn < oldest->second.lastDrawn))
                oldest = it;
        if (oldest == shared.entries.end()) return;
        shared.copyBytes -= BytesOf(oldest->second.image);
        shared.entries.erase(oldest);
    }
}

void Work() {
    Shared& shared = State();
    for (;;) {
        Job job;
        OutsidePictureDecoder decoder;
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            shared.wake.wait(lock, [&] { return !shared.jobs.empty() || shared.stopping; });
            if (shared.stopping) return;
            job = std::move(shared.jobs.front());
            shared.jobs.pop_front();
            decoder = shared.decoder;
        }
        // A copy drawn shortly before this check began is still on show, however long it takes.
        const Clock::time_point onShowSince = Clock::now() - kOnShow;
        std::shared_ptr<TImageInfo> copy = Check(job, decoder);
        std::vector<HWND> waiting;
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            auto it = shared.entries.find(job.key);
            if (it == shared.entries.end() || !(it->second.stamp == job.stamp)) continue;  // replaced meanwhile
            it->second.state = copy ? OutsideImageState::kReady : OutsideImageState::kRefused;
            it->second.refusalUntold = !copy;
            shared.copyBytes += BytesOf(copy);
            it->second.image = std::move(copy);
            it->second.lastDrawn = Clock::now();  // the windows that asked are repainted to draw it
            waiting.swap(it->second.waiting);
            Trim(shared, onShowSince);
        }
        for (HWND window : waiting) PostMessage(window, kit::kMsgPicturesChecked, 0, 0);
    }
}

}  // namespace

bool IsOutsideProgramFolder(const std::wstring& path) {
    if (path.empty() || (path[0] != L'/' && path[0] != L'\\')) return false;  // resolved in the program's folders
    const fs::path file = kesto::platform::FsPath(path).lexically_normal();
    const auto within = [&](const std::wstring& folder) {
        if (folder.empty()) return false;
        const fs::path root = kesto::platform::FsPath(folder).lexically_normal();
        const fs::path relative = file.lexically_relative(root);
        return !relative.empty() && *relative.begin() != "..";
    };
    return !within(CPaintManagerUI::GetInstancePath()) && !within(CPaintManagerUI::GetResourcePath());
}

OutsideImage LoadOutsideImage(HWND window, const std::wstring& path, const ImageLimits& limits, SIZE box) {
    const std::optional<Stamp> stamp = StampOf(path);
    if (!stamp) return OutsideImage{OutsideImageState::kRefused, nullptr};
    Key key{path, std::max<int>(1, box.cx), std::max<int>(1, box.cy), limits.maxBytes, limits.maxWidth, limits.maxHeight};
    Shared& shared = State();
    std::unique_lock<std::mutex> lock(shared.mutex);
    auto [found, fresh] = shared.entries.try_emplace(std::move(key));
    Entry& entry = found->second;
    entry.lastDrawn = Clock::now();
    if (!fresh && entry.stamp == *stamp) {
        if (entry.state != OutsideImageState::kPending) {
            const bool tell = std::exchange(entry.refusalUntold, false);
            OutsideImage known{entry.state, entry.image};
            lock.unlock();
            if (tell) KLOG_DEBUG("UI: a picture from outside was refused: not a raster picture within the limits");
            return known;
        }
    } else {  // new, or replaced since it was checked: checked (again) on the worker
        shared.copyBytes -= BytesOf(entry.image);
        entry.image.reset();
        entry.stamp = *stamp;
        entry.state = OutsideImageState::kPending;
        entry.refusalUntold = false;
        shared.jobs.push_back(Job{found->first, *stamp});
        if (!shared.worker.joinable()) shared.worker = std::thread(Work);
        shared.wake.notify_one();
    }
    if (window && std::find(entry.waiting.begin(), entry.waiting.end(), window) == entry.waiting.end())
        entry.waiting.push_back(window);
    return OutsideImage{};
}

void StopOutsidePictureWorker() {
    Shared& shared = State();
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        worker = std::move(shared.worker);
        shared.stopping = true;
    }
    shared.wake.notify_all();
    if (worker.joinable()) worker.join();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.stopping = false;
    // What was still to be checked is asked for again by the next paint that draws it.
    shared.jobs.clear();
    std::erase_if(shared.entries, [](const auto& item) { return item.second.state == OutsideImageState::kPending; });
}

void SetOutsidePictureDecoderForTest(OutsidePictureDecoder decoder) {
    Shared& shared = State();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.decoder = std::move(decoder);
    // What was checked is forgotten; a job still queued or in flight finds its entry again.
    std::erase_if(shared.entries, [](const auto& item) { return item.second.state != OutsideImageState::kPending; });
    shared.copyBytes = 0;
}

}  // namespace DuiLib
