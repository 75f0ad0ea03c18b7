/*
 * Keeps the program and resource folders and turns skin file names into UTF-8 paths, trying the
 * resource folder first and the program folder second. Names that led to an existing file are
 * cached; setting either folder or reloading the skin empties that cache, since its entries depend
 * on both.
 */
#include "platform/ui/ui_manager.h"

#include "platform/os/folders.h"
#include "platform/ui/ui_manager_internal.h"
#include "platform/ui/ui_markup.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

namespace DuiLib {

namespace {
CDuiString& InstancePath() {
    static CDuiString* path = [] {
        const std::filesystem::path folder = kesto::platform::ProgramDirectory();
        return new CDuiString(Utf8ToWide(folder.empty() ? std::string("./") : folder.string() + "/"));
    }();
    return *path;
}

CDuiString& ResourcePath() {
    // Starts as a copy of the program folder as it stands at first use; a later SetInstancePath
    // does not move it.
    static CDuiString* path = new CDuiString(InstancePath());
    return *path;
}

// Callers append file names directly, so a non-empty folder must end in a slash: 'skin\a' becomes
// 'skin/a/'. Null or empty stays empty.
CDuiString NormalizeFolder(LPCTSTR p) {
    CDuiString s = p ? p : L"";
    std::replace(s.begin(), s.end(), L'\\', L'/');
    if (!s.empty() && s.back() != L'/') s += L'/';
    return s;
}

// Resolved names of files that exist, per resource folder; cleared when the folders change.
std::map<std::wstring, std::string>& ResolvedPaths() {
    static auto* cache = new std::map<std::wstring, std::string>();
    return *cache;
}
}  // namespace

// ----- the program and resource folders, and skin files in them -----

CDuiString CPaintManagerUI::GetInstancePath() { return InstancePath(); }
void CPaintManagerUI::SetInstancePath(LPCTSTR path) {
    InstancePath() = NormalizeFolder(path);
    ResolvedPaths().clear();
}
CDuiString CPaintManagerUI::GetResourcePath() { return ResourcePath(); }
void CPaintManagerUI::SetResourcePath(LPCTSTR pStrPath) {
    ResourcePath() = NormalizeFolder(pStrPath);
    ResolvedPaths().clear();
}

std::string CPaintManagerUI::ResolvePath(LPCTSTR name) {
    // The newline keeps folder and name apart, so 'a/' with 'b/c' and 'a/b/' with 'c' get
    // different keys.
    std::wstring key = ResourcePath() + L'\n' + (name ? name : L"");
    auto cached = ResolvedPaths().find(key);
    if (cached != ResolvedPaths().end()) return cached->second;
    std::string found = ResolvePathUncached(name);
    std::error_code ec;
    // A missing file is not remembered, so it is found once it appears. At 4096 entries new names
    // are still resolved, just not stored.
    if (std::filesystem::exists(found, ec) && ResolvedPaths().size() < 4096) ResolvedPaths()[key] = found;
    return found;
}

std::string CPaintManagerUI::ResolvePathUncached(LPCTSTR name) {
    CDuiString n = name ? name : L"";
    std::replace(n.begin(), n.end(), L'\\', L'/');
    // A leading slash, tested after backslashes are converted, marks an absolute path that skips
    // both folders.
    if (!n.empty() && n[0] == L'/') return WideToUtf8(n);
    std::string inRes = WideToUtf8(ResourcePath() + n);
    std::error_code ec;
    if (std::filesystem::exists(inRes, ec)) return inRes;
    std::string inInst = WideToUtf8(InstancePath() + n);
    if (std::filesystem::exists(inInst, ec)) return inInst;
    // Found in neither folder: the caller still gets the path in the resource folder, not an empty
    // string.
    return inRes;
}

void CPaintManagerUI::ReloadSkin() {
    CMarkupCache::Clear();
    ResolvedPaths().clear();
    for (CPaintManagerUI* pm : kit::Managers()) {
        if (pm->m_pRoot) pm->m_pRoot->NeedUpdate();
        pm->Invalidate();
    }
}

}  // namespace DuiLib
