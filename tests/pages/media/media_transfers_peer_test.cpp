// Export, import and delete from the picture page against the simulated phone: the progress
// window and its end, a failed export's notice only while the window is open, cancelling, the
// import's reload, a second import refused, 64-bit totals, and delete requests and their answers.
#include "media_test_support.h"

#include "pages/media/picture_grid_element.h"
#include "shell/app/closing_note.h"
#include "shell/controls/end_popups.h"
#include "shell/controls/grid_layout.h"
#include "shell/controls/group_by_date_list.h"
#include "shell/controls/picture_list_item.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "phonedata/files/file_restore.h"
#include "support/gate.h"
#include "support/modal_answers.h"

#include <atomic>
#include <fstream>
#include <thread>

namespace kesto::test {
namespace {

using namespace DuiLib;
using kesto::pages::PictureGridElementUI;
using kesto::phonesim::MediaItem;
using kesto::platform::FolderChoice;

class MediaTransfersTest : public MediaPageTest {
protected:
    kesto::shell::GridLayoutUI* Grid() {
        auto* list = ControlAs<kesto::shell::GroupByDateListUI>(pictures->FindSubControl(L"PictureList"), L"list");
        return ControlAs<kesto::shell::PictureListItemUI>(list->GetItemAt(0), L"day")->GetGrid();
    }
    void LoadItems(std::vector<MediaItem> items, bool withFiles = true) {
        for (const MediaItem& item : items)
            if (withFiles) model.AddFile(item.path, std::string(static_cast<size_t>(item.size), 'p'));
        media.SetPictureBatches({items});
        LoadPictures();
    }
    void SelectAll() {
        for (int i = 0; i < Grid()->GetCount(); ++i) Grid()->SelectItem(i, true, false);
    }
    void Click(const wchar_t* name) { host->pm().SendNotify(pictures->FindSubControl(name), DUI_MSGTYPE_CLICK); }
    void Post(UINT message, WPARAM wParam, LPARAM lParam) { PostMessage(host->GetHWND(), message, wParam, lParam); }
    // The phone takes a while with every answer, so that a transfer's window shows for a while.
    void SlowReplies(std::chrono::milliseconds delay = std::chrono::milliseconds(100)) {
        auto script = server->Script();
        script.replyDelay = delay;
        server->SetScript(script);
    }
    // A picture on the PC, the answer of the next file chooser.
    void ChooseAPicture() {
        const std::filesystem::path pc = folder / "new.jpg";
        std::ofstream(pc, std::ios::binary) << kesto::phonesim::MediaPhone::Jpeg(0x445566);
        desktop.openAnswers.push_back({Utf8ToWide(pc.string())});
    }
    TempDir folder;
};

TEST_F(MediaTransfersTest, AnExportCopiesTheSelectedFilesUnderItsProgressWindow) {
    LoadItems({{"2026-12-02", "one.jpg", "/sdcard/DCIM/one.jpg", 3000}, {"2026-12-02", "none.jpg", "/sdcard/DCIM/none.jpg", 0},
               {"2026-12-02", "two.jpg", "/sdcard/DCIM/two.jpg", 5000}});
    SelectAll();
    desktop.folderAnswers.push_back({FolderChoice::kChosen, Utf8ToWide(folder.path().string())});
    SlowReplies();
    ProgressWatch watch;
    Click(L"menu_backup_picture");
    ASSERT_TRUE(PumpUntil([&] { return !watch.titles.empty() && !pictures->Transfers().IsProgressOpen(); }));
    EXPECT_EQ(watch.titles, (std::vector<std::wstring>{L"正在导出"}));
    EXPECT_TRUE(messages.Saw(WM_PICTURE_EVENT, ASYNC_UM_MEDIA_PROGRESS));  // the worker's progress reached the window
    EXPECT_EQ(std::filesystem::file_size(folder / "one.jpg"), 3000u);
    EXPECT_EQ(std::filesystem::file_size(folder / "two.jpg"), 5000u);
    EXPECT_FALSE(std::filesystem::exists(folder / "none.jpg"));
    EXPECT_EQ(pictures->Transfers().GetKind(), kesto::pages::MediaTransfers::kNone);
}

TEST_F(MediaTransfersTest, AFailedExportIsToldOnlyWhileItsWindowIsOpen) {
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    Post(ASYNC_UM_TRANSFER_FINISHED, 0, TRANSFER_FAILED);  // no window: nothing to tell
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(answers.PopupTexts().empty());
    ProgressWatch watch([&](HWND) { Post(ASYNC_UM_TRANSFER_FINISHED, 0, TRANSFER_FAILED); });
    Post(WM_PICTURE_EVENT, ASYNC_UM_EXPORT_STARTED, 0);
    ASSERT_TRUE(PumpUntil([&] { return !answers.PopupTexts().empty(); }));
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"文件导出失败，请重试！"}));
    EXPECT_FALSE(pictures->Transfers().IsProgressOpen());
}

TEST_F(MediaTransfersTest, CancellingClosesTheWindowAndTellsNothing) {
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    ProgressWatch watch([&](HWND window) {
        CControlUI* cancel = CWindowWnd::FromHandle(window)->GetPaintManager()->FindControl(L"button_cancel");
        const RECT r = cancel->GetPos();
        const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        InjectButtonPress(window, centre, false);
        InjectInput(window, WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
    });
    Post(WM_PICTURE_EVENT, ASYNC_UM_EXPORT_STARTED, 0);
    ASSERT_TRUE(PumpUntil([&] { return !watch.titles.empty() && !pictures->Transfers().IsProgressOpen(); }));
    Post(ASYNC_UM_TRANSFER_FINISHED, 0, TRANSFER_FAILED);  // the cancelled export's end
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(answers.PopupTexts().empty());
    EXPECT_EQ(pictures->Transfers().GetKind(), kesto::pages::MediaTransfers::kNone);
}

TEST_F(MediaTransfersTest, AnImportReachesThePhoneReloadsTheListAndASecondOneIsRefused) {
    LoadItems({{"2026-12-03", "old.jpg", "/sdcard/DCIM/old.jpg", 10}});
    const std::filesystem::path pc = folder / "new.jpg";
    std::ofstream(pc, std::ios::binary) << kesto::phonesim::MediaPhone::Jpeg(0x778899);
    desktop.openAnswers.push_back({Utf8ToWide(pc.string())});
    desktop.openAnswers.push_back({Utf8ToWide(pc.string())});
    const size_t requests = SentCount(0x60, "");
    // The import's answer waits long enough for its window to be seen on a busy machine; the
    // answers after it (the reload) come at once.
    SlowReplies(std::chrono::seconds(2));
    ProgressWatch watch([&](HWND) {
        Click(L"menu_restore_picture");  // while the first one runs
        SlowReplies(std::chrono::milliseconds(0));
    });
    Click(L"menu_restore_picture");
    ASSERT_TRUE(PumpUntil([&] { return SentCount(0x60, "") == requests + 1 && !pictures->IsRequestPending(); }));
    EXPECT_EQ(watch.titles, (std::vector<std::wstring>{L"正在导入"}));
    EXPECT_EQ(files.RestoredFiles().at("picture/new.jpg"), kesto::phonesim::MediaPhone::Jpeg(0x778899));
    EXPECT_EQ(desktop.Calls().size(), 1u);  // the second import asked for no file
}

// An import whose worker ends with TRANSFER_FAILED (the phone left a chunk unanswered for the
// link's request time) closes the progress window and says so.
TEST_F(MediaTransfersTest, AnImportThePhoneStopsAnsweringEndsWithTheNotice) {
    const std::filesystem::path pc = folder / "new.jpg";
    std::ofstream(pc, std::ios::binary) << kesto::phonesim::MediaPhone::Jpeg(0x112233);
    desktop.openAnswers.push_back({Utf8ToWide(pc.string())});
    auto script = server->Script();
    script.replyDelay = std::chrono::seconds(3);  // the real answer comes after the test's end
    server->SetScript(script);
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    ProgressWatch watch([&](HWND) { Post(WM_PICTURE_EVENT, 2, TRANSFER_FAILED); });
    Click(L"menu_restore_picture");
    ASSERT_TRUE(PumpUntil([&] { return !answers.PopupTexts().empty(); }));
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"文件导入失败，请重试！"}));
    EXPECT_FALSE(pictures->Transfers().IsProgressOpen());
    EXPECT_EQ(pictures->Transfers().GetKind(), kesto::pages::MediaTransfers::kNone);
}

// The phone going during an import closes its progress window (as every popup closes then): the
// user learns the import failed.
TEST_F(MediaTransfersTest, AnImportThePhonesGoingCutsOffEndsWithTheNotice) {
    const std::filesystem::path pc = folder / "new.jpg";
    std::ofstream(pc, std::ios::binary) << kesto::phonesim::MediaPhone::Jpeg(0x445566);
    desktop.openAnswers.push_back({Utf8ToWide(pc.string())});
    auto script = server->Script();
    script.replyDelay = std::chrono::seconds(3);  // the import still runs when the phone goes
    server->SetScript(script);
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    ProgressWatch watch([&](HWND) { kesto::shell::PopupDialogImplBase::CloseAllPopups(); });
    Click(L"menu_restore_picture");
    ASSERT_TRUE(PumpUntil([&] { return !answers.PopupTexts().empty(); }));
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"文件导入失败，请重试！"}));
    EXPECT_FALSE(pictures->Transfers().IsProgressOpen());
}

// Without the phone an import's chunks go nowhere: its worker ends with the phone's going, not a
// request time later with the page (by then the link, and the processor it waits on, are gone).
TEST_F(MediaTransfersTest, ThePhonesGoingEndsAnImportsWorkerAtOnce) {
    const std::filesystem::path pc = folder / "new.jpg";
    std::ofstream(pc, std::ios::binary) << kesto::phonesim::MediaPhone::Jpeg(0x445566);
    desktop.openAnswers.push_back({Utf8ToWide(pc.string())});
    auto script = server->Script();
    script.replyDelay = std::chrono::seconds(8);  // the answer would end the worker later than the bound below
    server->SetScript(script);
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    ProgressWatch watch([&](HWND) {
        kesto::shell::PopupDialogImplBase::CloseAllPopups();
        host->pm().SendNotify(pictures, DUI_MSGTYPE_USER_DISCONNECTED);
    });
    Click(L"menu_restore_picture");
    EXPECT_TRUE(PumpUntil([&] { return messages.Saw(WM_PICTURE_EVENT, 2); }, std::chrono::seconds(6)))
        << "the import's worker did not end with the phone";
}

// The main window's close ends the progress window, whose end reaches the page only as a posted
// message, and shuts the link down (deleting the page's restore processor) once the window's modal
// loop has returned, which may well come before that message is handled. The close tells the
// pages first: the import's worker has ended, and told its end to the page, before the link goes.
TEST_F(MediaTransfersTest, TheClosesLinkShutdownComesOnlyAfterTheImportsWorkerHasEnded) {
    ChooseAPicture();
    SlowReplies(std::chrono::seconds(8));  // the worker waits for the phone through the close
    // The close, from inside the window's loop so that no posted message comes between: the
    // window is ended (its end is posted later), the pages are told, the link goes.
    std::chrono::steady_clock::duration took{};
    ProgressWatch watch([&](HWND) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the chunk went: the worker waits
        kesto::shell::EndAllPopups();
        host->pm().SendNotify(host->pm().GetRoot(), kesto::shell::DUI_MSGTYPE_USER_CLOSING);
        const auto start = std::chrono::steady_clock::now();
        manager->Shutdown();
        took = std::chrono::steady_clock::now() - start;
    });
    Click(L"menu_restore_picture");
    ASSERT_EQ(watch.titles.size(), 1u);
    EXPECT_LT(took, std::chrono::seconds(2)) << "the shutdown waited for the worker";
    EXPECT_TRUE(PumpUntil([&] { return messages.Saw(WM_PICTURE_EVENT, 2); }, std::chrono::seconds(1)))
        << "the import's worker was still under way when the link went";
}

// The phone goes while the user chooses the files of an import or the folder of an export: the
// transfer is not started (no progress window waits over a phone that is gone) and the user is told
// it failed.
TEST_F(MediaTransfersTest, ATransferWhoseChoiceOutlivedThePhoneIsToldFailedAndNotStarted) {
    struct Case {
        const char* what;
        const wchar_t* button;
        std::wstring told;
    };
    LoadItems({{"2026-12-02", "one.jpg", "/sdcard/DCIM/one.jpg", 3000}});
    const std::filesystem::path pc = folder / "new.jpg";
    std::ofstream(pc, std::ios::binary) << kesto::phonesim::MediaPhone::Jpeg(0x445566);
    SelectAll();  // the export's selection (the phone's going clears the list: the export comes first)
    const Case cases[] = {{"export", L"menu_backup_picture", L"文件导出失败，请重试！"},
                          {"import", L"menu_restore_picture", L"文件导入失败，请重试！"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        desktop.openAnswers.push_back({Utf8ToWide(pc.string())});
        desktop.folderAnswers.push_back({FolderChoice::kChosen, Utf8ToWide(folder.path().string())});
        desktop.whileOpen = [&] { host->pm().SendNotify(pictures, DUI_MSGTYPE_USER_DISCONNECTED); };
        ModalAnswers answers;
        answers.PressButton(L"PopupDialog", L"btnYes");
        ProgressWatch watch([&](HWND) { kesto::shell::EndAllPopups(); });  // a window shown is a fault: ended
        Click(c.button);
        PumpUntil([&] { return !answers.PopupTexts().empty(); }, std::chrono::seconds(5));
        EXPECT_EQ(answers.PopupTexts(), std::vector<std::wstring>{c.told});
        EXPECT_TRUE(watch.titles.empty()) << "the transfer started over a phone that had gone";
        desktop.whileOpen = nullptr;
        desktop.openAnswers.clear();
        desktop.folderAnswers.clear();
    }
}

// A restore worker waiting in its processor for the phone's answer when the link is shut down
// under it (the processor goes with the link) is woken and has left the processor before it goes:
// the shutdown returns at once, not blocked on the worker's wait until the phone's silence runs
// out (with the processor freed under the worker after).
TEST_F(MediaTransfersTest, TheLinksShutdownWakesAnImportWaitingInItsProcessor) {
    ChooseAPicture();
    SlowReplies(std::chrono::seconds(8));  // the worker waits for the phone
    std::chrono::steady_clock::duration took{};
    ProgressWatch watch([&](HWND) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the chunk went: the worker waits
        const auto start = std::chrono::steady_clock::now();
        manager->Shutdown();
        took = std::chrono::steady_clock::now() - start;
        kesto::shell::EndAllPopups();
    });
    Click(L"menu_restore_picture");
    ASSERT_EQ(watch.titles.size(), 1u);
    EXPECT_LT(took, std::chrono::seconds(2)) << "the shutdown waited for the worker";
}

// A page whose import worker's first progress report stops at a gate until the test opens it.
class ProgressHeldPage : public kesto::phonedata::IFileListUpdater {
public:
    explicit ProgressHeldPage(Gate& gate) : gate_(gate) {}
    void PostWindowMessage(uint32_t, int32_t, intptr_t) override {}
    void PostWindowMessage(uint32_t, int32_t, kesto::connection::WindowPayload) override {}
    void OnFileListResponse(const kesto::phonedata::CFileListResponse&) override {}
    std::string GetUpdaterName() override { return "PictureManagerUI"; }
    void NotifyEvent(const std::string&) override {}
    void UpdateProgress(kesto::phonedata::FileTransferProgress) override { gate_.Pass(); }

private:
    Gate& gate_;
};

// Stop returns only once the import's worker has ended (the page and its restore processor go
// right after it), though the worker, busy reporting, reaches no point where it sees the interrupt
// until later.
TEST_F(MediaTransfersTest, StopReturnsOnlyOnceTheImportsWorkerHasEnded) {
    ChooseAPicture();
    Gate gate(std::chrono::seconds(5));
    ProgressHeldPage page(gate);
    kesto::phonedata::CFileRestoreProcessor processor(&page, manager.get());
    kesto::pages::MediaTransfers transfers(page, {static_cast<int32_t>(WM_PICTURE_EVENT), L"All Files (*.*)|*.*||", "picture"});
    transfers.SetRestoreProcessor(&processor);
    std::atomic<bool> opened{false};
    bool reported = false;
    bool stoppedAfterTheWorker = false;
    ProgressWatch watch([&](HWND) {
        reported = gate.WaitForCalls(1);
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            opened = true;
            gate.Open();
        });
        transfers.Stop();
        stoppedAfterTheWorker = opened;
        opener.join();
    });
    transfers.Import(host->GetHWND());
    ASSERT_EQ(watch.titles.size(), 1u);
    ASSERT_TRUE(reported);
    EXPECT_TRUE(stoppedAfterTheWorker) << "Stop returned with the import's worker still under way";
    gate.Open();
    processor.Detach();  // waits for a worker Stop left running
}

TEST_F(MediaTransfersTest, TheProgressWindowsEndArrivingTwiceChangesNothingMore) {
    Post(WM_PICTURE_EVENT, 4, 0);
    Post(WM_PICTURE_EVENT, 4, 0);
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(pictures->Transfers().IsProgressOpen());
    EXPECT_EQ(pictures->Transfers().GetKind(), kesto::pages::MediaTransfers::kNone);
}

TEST_F(MediaTransfersTest, SelectedTotalsPast4GiBKeepTheirSize) {
    constexpr double kGiB = 1073741824.0;
    LoadItems({{"2026-12-04", "big1.mp4", "/sdcard/DCIM/big1.mp4", 2 * kGiB}, {"2026-12-04", "big2.mp4", "/sdcard/DCIM/big2.mp4", kGiB}},
              false);
    SelectAll();
    EXPECT_EQ(pictures->GetSelectedTotalSize(), 3ull * 1073741824ull);
}

TEST_F(MediaTransfersTest, ADeleteSendsEveryPathQuotedAndTheAnswerReloadsTheList) {
    const std::string odd = "/sdcard/DCIM/a\"b\\c\",\"/sdcard/x.jpg";
    LoadItems({{"2026-12-05", "odd.jpg", odd, 10}, {"2026-12-05", "plain.jpg", "/sdcard/DCIM/plain.jpg", 10}}, false);
    SelectAll();
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    const size_t requests = SentCount(0x60, "");
    Click(L"menu_delete_picture");
    ASSERT_TRUE(Eventually([&] { return media.Deletions().size() == 1; }));
    const auto deletion = media.Deletions()[0];
    EXPECT_EQ(deletion.paths, (std::vector<std::string>{odd, "/sdcard/DCIM/plain.jpg"}));
    EXPECT_EQ(deletion.meta, "picture");
    EXPECT_EQ(deletion.channel, "file_image_channel");
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"是否确认删除选中选项？"}));
    ASSERT_TRUE(PumpUntil([&] { return SentCount(0x60, "") == requests + 1 && !pictures->IsRequestPending(); }));
    EXPECT_TRUE(ShownDays(*pictures).empty());
}

TEST_F(MediaTransfersTest, AFailedDeleteIsPostedToTheFileManager) {
    LoadItems({{"2026-12-06", "keep.jpg", "/sdcard/DCIM/keep.jpg", 10}}, false);
    SelectAll();
    media.FailDeletes(true);
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    Click(L"menu_delete_picture");
    ASSERT_TRUE(PumpUntil([&] { return messages.Saw(WM_FILE_MANAGER_EVENT, FILE_DELETE_FAILED); }));
    ASSERT_TRUE(PumpUntil([&] { return !pictures->IsRequestPending() && ShownDays(*pictures).size() == 1; }));
}

TEST_F(MediaTransfersTest, AnsweringNoSendsNoDelete) {
    LoadItems({{"2026-12-07", "stay.jpg", "/sdcard/DCIM/stay.jpg", 10}}, false);
    SelectAll();
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnNo");
    Click(L"menu_delete_picture");
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(media.Deletions().empty());
}

}  // namespace
}  // namespace kesto::test
