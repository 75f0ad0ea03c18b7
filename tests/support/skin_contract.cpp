/*
 * Builds a skin's control tree from its XML through DuiLib, without any window being created here,
 * and checks that the controls the code relies on exist under their names with the expected
 * interfaces. The constructor builds the tree once; Find and Check only read it. If the build
 * gives no root, Find answers null and Check reports that single problem.
 */
#include "support/skin_contract.h"

#include "support/temp_dirs.h"

namespace kesto::test {

using namespace DuiLib;

class SkinContract::Callback : public IDialogBuilderCallback {
public:
    explicit Callback(Factory factory) : factory_(std::move(factory)) {}
    CControlUI* CreateControl(LPCTSTR tag) override { return factory_ ? factory_(tag) : nullptr; }

private:
    Factory factory_;
};

SkinContract::SkinContract(const std::wstring& file, Factory factory, std::filesystem::path folder)
    : callback_(std::make_unique<Callback>(std::move(factory))), manager_(std::make_unique<CPaintManagerUI>()) {
    if (folder.empty()) folder = StagedProgramDir() / "skins" / "green";
    // The resource path is static, shared by all paint managers in the process, so it is set right
    // before Create, which resolves the file against it.
    CPaintManagerUI::SetResourcePath(Utf8ToWide(folder.string()).c_str());
    CDialogBuilder builder;
    root_ = builder.Create(file, L"xml", callback_.get(), manager_.get());
}

// Deleted in the destructor's body, while manager_ and callback_, which the tree was built with,
// still exist.
SkinContract::~SkinContract() { delete root_; }

CControlUI* SkinContract::Find(const std::wstring& name) const {
    if (!root_) return nullptr;
    auto byName = [](CControlUI* control, void* wanted) -> CControlUI* {
        return control->GetName() == *static_cast<const std::wstring*>(wanted) ? control : nullptr;
    };
    // The cast only fits the void* parameter; the callback reads the name as const.
    return root_->FindControl(byName, const_cast<std::wstring*>(&name), UIFIND_ALL);
}

std::vector<std::string> SkinContract::Check(const std::vector<Entry>& entries) const {
    std::vector<std::string> broken;
    if (!root_) return {"the skin could not be built"};
    for (const Entry& entry : entries) {
        CControlUI* control = Find(entry.name);
        // Collects each broken entry instead of stopping at the first, so an empty result means
        // the contract holds. A missing control gives one message, as its interface can't be asked
        // for.
        if (!control) broken.push_back("no control named " + WideToUtf8(entry.name));
        else if (!control->GetInterface(entry.interfaceName.c_str()))
            broken.push_back(WideToUtf8(entry.name) + " is a " + WideToUtf8(control->GetClass()) + ", not a " +
                             WideToUtf8(entry.interfaceName));
    }
    return broken;
}

}  // namespace kesto::test
