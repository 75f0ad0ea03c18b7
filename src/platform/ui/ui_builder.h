#pragma once
// Builds control trees from skin XML (files are parsed once and reused).

#include "platform/ui/ui_control.h"
#include "platform/ui/ui_markup.h"

#include <memory>

namespace DuiLib {

class CPaintManagerUI;

class CDialogBuilder {
public:
    CDialogBuilder() = default;
    // xml: a skin file name (resolved against the resource path) or XML text starting with '<'.
    // Works without a manager and without a parent; unknown tags go to the callback; answers the
    // first control built, or null when the skin cannot be read.
    CControlUI* Create(STRINGorID xml, STRINGorID type = STRINGorID(L"xml"), IDialogBuilderCallback* pCallback = nullptr,
                       CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr);
    // Builds again from the tree read by the last Create.
    CControlUI* Create(IDialogBuilderCallback* pCallback = nullptr, CPaintManagerUI* pManager = nullptr,
                       CControlUI* pParent = nullptr);
    const std::string& GetLastError() const { return m_error; }

    // A control for a registered tag (the kit's own, "Button", "List", ..., and those the program
    // registered with CControlFactory); null for other names, which go to the callback.
    static CControlUI* CreateStandardControl(LPCTSTR tag);

private:
    CControlUI* Parse(const XmlNode& parent, CControlUI* pParent, CPaintManagerUI* pManager);
    CControlUI* ParseNode(const XmlNode& node, CControlUI* pParent, CPaintManagerUI* pManager);
    void ApplyWindow(const XmlNode& window, CPaintManagerUI* pManager);

    std::shared_ptr<const XmlNode> m_xml;
    IDialogBuilderCallback* m_pCallback = nullptr;
    std::string m_error;
    int m_depth = 0;
};

}  // namespace DuiLib
