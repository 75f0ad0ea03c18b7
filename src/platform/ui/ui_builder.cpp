/*
 * Turns skin markup into a tree of controls. The first Create reads the XML into m_xml and hands
 * over to the second, which applies a Window root's settings to the manager and builds its
 * children, or builds any other root as a control itself. Parse and ParseNode call each other down
 * the tree, and an Include runs a nested builder one level deeper. A tag that neither the standard
 * controls nor the callback know gives null, and its subtree is skipped.
 */
#include "platform/ui/ui_builder.h"

#include "platform/ui/ui_layouts.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_window_limits.h"

#include <algorithm>
#include <cwchar>

namespace DuiLib {

namespace {
constexpr int kMaxIncludeDepth = 16;
}

CControlUI* CDialogBuilder::Create(STRINGorID xml, STRINGorID type, IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager, CControlUI* pParent) {
    (void)type;
    m_error.clear();
    const std::wstring& src = xml.m_lpstr;
    // Only the very first character tells text from a file name: markup with a blank before its
    // '<' is looked up as a file.
    if (!src.empty() && src[0] == L'<') {
        m_xml = ParseXml(WideToUtf8(src), &m_error);
    } else if (!src.empty()) {
        m_xml = CMarkupCache::Load(CPaintManagerUI::ResolvePath(src.c_str()), &m_error);
    } else {
        // Drops the tree of an earlier call, so a later rebuild answers null instead of the old
        // skin.
        m_xml.reset();
        m_error = "no skin given";
    }
    if (!m_xml) return nullptr;
    return Create(pCallback, pManager, pParent);
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* pCallback, CPaintManagerUI* pManager, CControlUI* pParent) {
    m_pCallback = pCallback;
    if (!m_xml) return nullptr;
    const XmlNode& root = *m_xml;
    if (EqualsNoCase(root.name, L"Window")) {
        // Must come before Parse: ParseNode asks the manager for the default attributes that this
        // registers. Without a manager the settings are skipped and the children still built.
        if (pManager) ApplyWindow(root, pManager);
        return Parse(root, pParent, pManager);
    }
    return ParseNode(root, pParent, pManager);  // the root is itself a control
}

// Attribute names must match in exact case, while the Font and Default tags match in any case.
// Unknown names are passed over.
void CDialogBuilder::ApplyWindow(const XmlNode& window, CPaintManagerUI* pm) {
    for (const auto& [name, value] : window.attributes) {
        const wchar_t* v = value.c_str();
        if (name == L"size") {
            SIZE sz = ParseSize(v);
            pm->SetInitSize(sz.cx, sz.cy);
        } else if (name == L"sizebox") {
            pm->SetSizeBox(ParseRect(v));
        } else if (name == L"caption") {
            pm->SetCaptionRect(ParseRect(v));
        } else if (name == L"roundcorner") {
            SIZE sz = ParseSize(v);
            pm->SetRoundCorner(sz.cx, sz.cy);
        } else if (name == L"mininfo") {
            SIZE sz = ParseSize(v);
            pm->SetMinInfo(sz.cx, sz.cy);
        } else if (name == L"title") {
            if (pm->GetPaintWindow()) SetWindowManagerTitle(pm->GetPaintWindow(), value);
        } else if (name == L"maxinfo") {
            SIZE sz = ParseSize(v);
            pm->SetMaxInfo(sz.cx, sz.cy);
        } else if (name == L"bktrans") {
            pm->SetBackgroundTransparent(ParseBool(v));
        } else if (name == L"alpha") {
            pm->SetTransparent(static_cast<int>(std::wcstol(v, nullptr, 10)));
        } else if (name == L"defaultfontcolor") {
            pm->SetDefaultFontColor(ParseColor(v));
        } else if (name == L"disabledfontcolor") {
            pm->SetDefaultDisabledColor(ParseColor(v));
        } else if (name == L"linkfontcolor") {
            pm->SetDefaultLinkFontColor(ParseColor(v));
        } else if (name == L"linkhoverfontcolor") {
            pm->SetDefaultLinkHoverFontColor(ParseColor(v));
        } else if (name == L"selectedcolor") {
            pm->SetDefaultSelectedBkColor(ParseColor(v));
        }
    }
    for (const XmlNode& n : window.children) {
        if (EqualsNoCase(n.name, L"Font")) {
            // What the node leaves out keeps these values: a Font with only a size of 14 gets this
            // face at 14, plain, and is not made the default.
            std::wstring face = L"WenQuanYi Micro Hei";
            int size = 12;
            bool bold = false, underline = false, italic = false, isDefault = false;
            for (const auto& [k, v] : n.attributes) {
                if (k == L"name") face = v;
                else if (k == L"size") size = static_cast<int>(std::wcstol(v.c_str(), nullptr, 10));
                else if (k == L"bold") bold = ParseBool(v.c_str());
                else if (k == L"underline") underline = ParseBool(v.c_str());
                else if (k == L"italic") italic = ParseBool(v.c_str());
                else if (k == L"default") isDefault = ParseBool(v.c_str());
            }
            pm->AddFont(face.c_str(), size, bold, underline, italic);
            if (isDefault) pm->SetDefaultFont(face.c_str(), size, bold, underline, italic);
        } else if (EqualsNoCase(n.name, L"Default")) {
            const std::wstring* name = n.Attribute(L"name");
            const std::wstring* value = n.Attribute(L"value");
            if (name && value) pm->AddDefaultAttributeList(name->c_str(), value->c_str());
        }
    }
}

// Builds all the children but answers only the first that gave a control; the others are reached
// through pParent, to which ParseNode adds them when it is a container.
CControlUI* CDialogBuilder::Parse(const XmlNode& parentNode, CControlUI* pParent, CPaintManagerUI* pManager) {
    CControlUI* first = nullptr;
    for (const XmlNode& node : parentNode.children) {
        CControlUI* c = ParseNode(node, pParent, pManager);
        if (!first) first = c;
    }
    return first;
}

CControlUI* CDialogBuilder::ParseNode(const XmlNode& node, CControlUI* pParent, CPaintManagerUI* pManager) {
    const std::wstring& tag = node.name;
    // Settings rather than controls: neither the standard controls nor the callback are asked for
    // these tags.
    if (EqualsNoCase(tag, L"Image") || EqualsNoCase(tag, L"Font") || EqualsNoCase(tag, L"Default")) return nullptr;
    if (tag == L"Include") {
        const std::wstring* source = node.Attribute(L"source");
        // The depth limit ends a skin that includes itself: the outermost builder has depth 0, and
        // one at depth 16 includes nothing more.
        if (!source || m_depth >= kMaxIncludeDepth) return nullptr;
        int count = 1;
        // A count of 0, a negative one or text that is no number gives one copy; the loop below
        // stops at 1000.
        if (const std::wstring* c = node.Attribute(L"count")) count = std::max(1, static_cast<int>(std::wcstol(c->c_str(), nullptr, 10)));
        CControlUI* first = nullptr;
        for (int i = 0; i < count && i < 1000; ++i) {
            // A builder of its own, because Create replaces m_xml, and `node` belongs to the tree
            // being walked here.
            CDialogBuilder sub;
            sub.m_depth = m_depth + 1;
            CControlUI* c = sub.Create(source->c_str(), L"xml", m_pCallback, pManager, pParent);
            if (!first) first = c;
        }
        return first;
    }
    CControlUI* control = CreateStandardControl(tag.c_str());
    if (!control && m_pCallback) control = m_pCallback->CreateControl(tag.c_str());
    if (!control) return nullptr;
    // The children go in before the control gets its own attributes, so those are set on a filled
    // control.
    if (!node.children.empty()) Parse(node, control, pManager);
    if (pManager) {
        // Defaults come before the node's own attributes, so where both name the same one, the
        // node's value is set last.
        if (LPCTSTR def = pManager->GetDefaultAttributeList(tag.c_str())) control->ApplyAttributeList(def);
    }
    for (const auto& [name, value] : node.attributes) control->SetAttribute(name.c_str(), value.c_str());
    auto* container = pParent ? static_cast<IContainerUI*>(pParent->GetInterface(L"IContainer")) : nullptr;
    // Joins its parent last, complete with children and attributes. Without a parent it is just
    // returned, for the caller to place.
    if (container) container->Add(control);
    return control;
}

}  // namespace DuiLib
