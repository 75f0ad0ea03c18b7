// The summary page's leftovers over real parts: the simulated phone's storage reply (an SD card
// of 0 blocks and back) read by the link's processor, and the ring-tone choice opening the music
// store's page through the tab-page seam.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../pages/myphone/myphone_test_support.h"
#include "connection/socket/phone_info.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "phonesim/model/phone_model.h"
#include "platform/ui/ui_test_support.h"
#include "shell/app/tab_pages.h"
#include "shell/app/web_origins.h"

using namespace DuiLib;

namespace kesto::test {
namespace {

class SummaryLinks : public MyPhoneTest {
protected:
    pages::MyPhoneSumUI& Page() { return *Find<pages::MyPhoneSumUI>(L"PhoneContentPanelHome"); }
    // The phone's storage reply (the information reply without a meta) as the link hands it to
    // the page.
    void DeliverStorage() {
        connection::PhoneInfoProcessor processor(&Page());
        processor.Process(1, 0x20, 1, 1, "", model_.StorageReply());
        Pump();
    }
    phonesim::PhoneModel model_;
};

TEST_F(SummaryLinks, AnSdCardOfNoBlocksIsHiddenAndReturnsWithTheNextReply) {
    Connect();
    struct Case {
        uint64_t blocks;
        bool shown;
    };
    for (const Case& c : {Case{131072, true}, Case{0, false}, Case{131072, true}}) {
        model_.SetSdCardBlocks(c.blocks);
        DeliverStorage();
        EXPECT_EQ(Find(L"ExternalSDCardStorage")->IsVisible(), c.shown) << c.blocks;
        if (c.shown) {
            EXPECT_EQ(std::wstring(Find(L"ExternalSDCardStorageText")->GetText()), L"SD卡: 256.0M/512.0M");
        }
    }
}

TEST_F(SummaryLinks, TheRingtoneChoiceOpensTheMusicStoresRingtonePageInTheMusicTab) {
    struct Opened {
        CPaintManagerUI* manager;
        std::string key, url;
        bool force, select;
    };
    std::vector<Opened> opened;
    shell::SetTabPageSwitch([&](CPaintManagerUI* manager, const std::string& key, const std::string& url,
                                bool force, bool select) {
        opened.push_back({manager, key, url, force, select});
    });
    COptionUI ringtone;
    ringtone.SetName(L"download_ringtone");
    TNotifyUI choice{};
    choice.sType = DUI_MSGTYPE_SELECTCHANGED;
    choice.pSender = &ringtone;

    shell::SetWebOrigins({});  // no music store configured: nothing opens
    Page().Notify(choice);
    EXPECT_TRUE(opened.empty());

    shell::SetWebOrigins({{}, {"https://music.kesto.test:8443", "https://m2.kesto.test"}, {}});
    Page().Notify(choice);
    shell::SetTabPageSwitch({});
    shell::SetWebOrigins({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].manager, &pm());
    EXPECT_EQ(opened[0].key, "music");
    EXPECT_EQ(opened[0].url, "https://music.kesto.test:8443/music/view-v2/index/ring_tone");
    EXPECT_TRUE(opened[0].force && opened[0].select);
}

}  // namespace
}  // namespace kesto::test
