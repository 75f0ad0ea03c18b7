/*
 * Stands in for the desktop: calls that would show a dialog or open something are logged as one
 * line each, and dialogs take their answer from queues the test fills. The mutex guards the log
 * and the saved requests, but not the answer queues.
 */
#include "support/fake_desktop_services.h"

#include <utility>

namespace kesto::test {

using kesto::platform::FolderChoice;

namespace {
// Each answer serves once; an empty queue gives `none`, which callers pass as the cancelled
// result.
template <class Answer>
Answer TakeFront(std::deque<Answer>& answers, Answer none) {
    if (answers.empty()) return none;
    Answer answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}
}  // namespace

FakeDesktopServices::FakeDesktopServices() { kesto::platform::SetDesktopServices(this); }
// Leaves no desktop installed and does not bring back an earlier one, so fakes should not overlap.
FakeDesktopServices::~FakeDesktopServices() { kesto::platform::SetDesktopServices(nullptr); }

std::vector<std::wstring> FakeDesktopServices::OpenFiles(DuiLib::HWND, const kesto::platform::OpenFileRequest& request) {
    Record(L"open-files " + request.title);
    // Runs before the answer is taken, so the callback can still queue it, and without the lock,
    // so it may call Calls().
    if (whileOpen) whileOpen();
    return TakeFront(openAnswers, std::vector<std::wstring>{});
}

std::optional<std::wstring> FakeDesktopServices::SaveFile(DuiLib::HWND, const kesto::platform::SaveFileRequest& request) {
    Record(L"save " + request.defaultName);
    {
        // Record() takes this same mutex, so it must stay outside the block.
        std::lock_guard<std::mutex> guard(mutex_);
        saveRequests.push_back(request);
    }
    return TakeFront(saveAnswers, std::optional<std::wstring>{});
}

FolderChoice FakeDesktopServices::PickFolder(DuiLib::HWND, const std::wstring& title) {
    Record(L"pick-folder " + title);
    if (whileOpen) whileOpen();
    return TakeFront(folderAnswers, FolderChoice{});
}

// Folder lookups are not logged.
std::wstring FakeDesktopServices::DesktopFolder() { return desktopFolder; }
std::wstring FakeDesktopServices::PicturesFolder() { return picturesFolder; }

bool FakeDesktopServices::Open(const std::wstring& uriOrPath) {
    Record(L"open " + uriOrPath);
    return true;
}

bool FakeDesktopServices::OpenWith(DuiLib::HWND, const std::wstring& path) {
    Record(L"open-with " + path);
    return true;
}

bool FakeDesktopServices::RevealInFolder(const std::wstring& path) {
    Record(L"reveal " + path);
    return true;
}

std::vector<std::wstring> FakeDesktopServices::Calls() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return calls_;
}

void FakeDesktopServices::Record(std::wstring call) {
    std::lock_guard<std::mutex> guard(mutex_);
    calls_.push_back(std::move(call));
}

}  // namespace kesto::test
