#pragma once
// The contract between a window class and its production skin: every control the class looks up
// by name exists in the skin and is of a class the code can use it as (it answers the interface
// name, e.g. "Button", "Text", "WrapButton"). Each GUI feature adds a table for its skins:
//
//     kesto::test::SkinContract skin(L"PopupDialog.xml");  // tags from the kit's registry
//     EXPECT_THAT(skin.Check({{L"dialogText", L"Text"}, {L"btnYes", L"Button"}}), testing::IsEmpty());

#include "platform/ui/UIlib.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kesto::test {

class SkinContract {
public:
    struct Entry {
        std::wstring name;
        std::wstring interfaceName;
    };
    using Factory = std::function<DuiLib::CControlUI*(DuiLib::LPCTSTR)>;

    // Builds the skin file from the staged program's "skins/green/" (or the given folder); tags the
    // kit's registry does not know go to the factory (a window's own builder callback).
    explicit SkinContract(const std::wstring& file, Factory factory = {}, std::filesystem::path folder = {});
    ~SkinContract();

    bool Built() const { return root_ != nullptr; }
    // The window attributes the skin set (size, caption band, size box).
    DuiLib::CPaintManagerUI& Manager() { return *manager_; }
    DuiLib::CControlUI* Find(const std::wstring& name) const;
    // One line per broken entry; empty when the skin keeps the contract.
    std::vector<std::string> Check(const std::vector<Entry>& entries) const;

private:
    class Callback;
    std::unique_ptr<Callback> callback_;
    std::unique_ptr<DuiLib::CPaintManagerUI> manager_;
    DuiLib::CControlUI* root_ = nullptr;
};

}  // namespace kesto::test
