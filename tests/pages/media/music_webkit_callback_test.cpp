// The music centre's builder callback makes the music web view, whatever the web layer registered
// under "MusicWebKit", and nothing for other tags.
#include "pages/media/music_webkit_callback.h"

#include <gtest/gtest.h>

#include <memory>

namespace kesto::test {
namespace {

class StandInWebView : public DuiLib::CControlUI {};

TEST(MusicWebKitCallbackTest, OnlyTheMusicWebKitTagMakesAControl) {
    kesto::pages::CMusicWebKitDialogBuilderCallback callback;
    DuiLib::CControlFactory::Instance().Register<StandInWebView>(L"MusicWebKit");
    std::unique_ptr<DuiLib::CControlUI> made(callback.CreateControl(L"MusicWebKit"));
    EXPECT_NE(dynamic_cast<StandInWebView*>(made.get()), nullptr);
    for (const wchar_t* other : {L"WebKit", L"musicwebkit", L"Button"})
        EXPECT_EQ(callback.CreateControl(other), nullptr) << DuiLib::WideToUtf8(other);
    EXPECT_EQ(callback.CreateControl(nullptr), nullptr);
}

}  // namespace
}  // namespace kesto::test
