// phonesim's file tree answers the file manager's requests as the file processor reads them:
// listings, a new folder, paste with its progress and end, delete, and the failures on request.

#include <gtest/gtest.h>

#include "connection/bus/window_message_ids.h"
#include "pages/filemanager/file_requests.h"
#include "phonedata/files/file_list.h"
#include "phonesim/files/file_tree_phone.h"

namespace kesto::test {
namespace {

// The processor's side: what the page would receive.
struct Updater : phonedata::IFileListUpdater {
    // Only the code is kept; the message number and the payload are dropped. Codes add up over
    // several requests, so their order can be checked.
    void PostWindowMessage(uint32_t, int32_t wParam, intptr_t) override { codes.push_back(wParam); }
    void PostWindowMessage(uint32_t, int32_t wParam, connection::WindowPayload) override { codes.push_back(wParam); }
    // Each reply replaces the names, so they show the last listing alone. A trailing slash marks a
    // folder.
    void OnFileListResponse(const phonedata::CFileListResponse& response) override {
        names.clear();
        for (const auto& f : response.files) names.push_back(f->name + (f->isDir ? "/" : ""));
    }
    std::string GetUpdaterName() override { return "FileManagerUI"; }
    void NotifyEvent(const std::string&) override {}
    void UpdateProgress(phonedata::FileTransferProgress) override {}
    std::vector<int32_t> codes;
    std::vector<std::string> names;
};

class FileTree : public ::testing::Test {
protected:
    void SetUp() override {
        // b.jpg is added before a.jpg on purpose: the listing test expects them by name, not in
        // the order they were added.
        phone_.AddFile("/mnt/sdcard/DCIM/b.jpg", 2048, "image/jpeg");
        phone_.AddFile("/mnt/sdcard/DCIM/a.jpg", 1024, "image/jpeg");
        phone_.AddFolder("/mnt/sdcard/Music");
    }
    // Sends the request through phonesim's hook and hands every reply to a processor of its subcmd.
    void Ask(int subcmd, const std::string& meta, const std::string& content) {
        const phonesim::LinkServer::RequestHook hook = phone_.Hook();
        phonesim::ReceivedPacket request{"file_channel", phonesim::LinkPacket{0x50, subcmd, 1, 1, meta, content}, content.size()};
        // Each request gets a fresh processor and all its replies go to that one, so nothing is
        // carried over from one request to the next.
        phonedata::CFileListProcessor processor(&updater_);
        processor.SetSubCmd(subcmd);
        // A hook that gives no answer counts as an empty list of replies, so the updater then
        // keeps what it had.
        for (const phonesim::LinkPacket& reply : hook(request).value_or(std::vector<phonesim::LinkPacket>{}))
            processor.Process(reply.cmd, reply.subcmd, reply.mimetype, reply.version, reply.meta, reply.content);
    }
    phonesim::FileTreePhone phone_;
    Updater updater_;
};

TEST_F(FileTree, ListingsNewFolderPasteAndDelete) {
    Ask(0x50, "", "/mnt/sdcard/DCIM");
    EXPECT_EQ(updater_.names, (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(updater_.codes, std::vector<int32_t>{FILE_LIST_META});

    // The request names only the parent folder. The phone chooses the new folder's name, and the
    // reply lists the parent with it.
    Ask(0x20, "/mnt/sdcard/Music", "/mnt/sdcard/Music");
    EXPECT_EQ(updater_.names, std::vector<std::string>{"新建文件夹/"});

    // Being a cut, the paste must move the file: it appears in Music and is gone from DCIM. The
    // updater ends up with the target folder's listing.
    Ask(0x140, pages::PasteMeta("cut", "/mnt/sdcard/Music"), pages::PathArrayJson({"/mnt/sdcard/DCIM/a.jpg"}));
    EXPECT_EQ(updater_.names, (std::vector<std::string>{"a.jpg", "新建文件夹/"}));
    EXPECT_FALSE(phone_.Exists("/mnt/sdcard/DCIM/a.jpg"));

    // Deleting Music must take along the a.jpg moved into it, while b.jpg in the other folder
    // stays.
    Ask(0x30, "file", pages::PathArrayJson({"/mnt/sdcard/Music"}));
    EXPECT_FALSE(phone_.Exists("/mnt/sdcard/Music/a.jpg"));
    EXPECT_TRUE(phone_.Exists("/mnt/sdcard/DCIM/b.jpg"));
}

TEST_F(FileTree, FailuresOnRequestReachThePageAsTheirCodes) {
    // Each call arms one failure for the next request of its kind, so the three requests below
    // fail independently of one another.
    phone_.FailNextNewFolder();
    phone_.FailNextPaste();
    phone_.FailNextDelete();
    updater_.codes.clear();
    Ask(0x20, "/mnt/sdcard", "/mnt/sdcard");
    Ask(0x140, "copy:/mnt/sdcard", pages::PathArrayJson({"/mnt/sdcard/DCIM/a.jpg"}));
    Ask(0x30, "file", pages::PathArrayJson({"/mnt/sdcard/DCIM"}));
    // The codes match the order of the requests, with exactly one for each, so a failed request
    // reports nothing else beside its failure.
    EXPECT_EQ(updater_.codes, (std::vector<int32_t>{FILE_NEW_FOLDER_FAILED, FILE_PASTE_FAILED, FILE_DELETE_FAILED}));
    // The refused delete named the whole DCIM folder, so the file inside it shows that nothing was
    // removed.
    EXPECT_TRUE(phone_.Exists("/mnt/sdcard/DCIM/a.jpg"));
}

TEST_F(FileTree, AnEmptyOrLargeFolder) {
    phone_.AddManyFiles("/mnt/sdcard/big", 10000);
    Ask(0x50, "", "/mnt/sdcard/big");
    ASSERT_EQ(updater_.names.size(), 10000u);
    // The numbers run from 0 to 9999 and are padded to five digits, so sorting by name keeps them
    // in number order and the last is 09999.
    EXPECT_EQ(updater_.names.back(), "file09999.txt");
    // This path was never added. The names still hold 10000 entries from the request before, so
    // finding them empty proves that a reply did arrive.
    Ask(0x50, "", "/mnt/sdcard/nothing");
    EXPECT_TRUE(updater_.names.empty());  // an empty folder answers the "none" list
}

}  // namespace
}  // namespace kesto::test
