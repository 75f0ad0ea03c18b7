#pragma once
// What the download manager's panel asks of the pages of its tabs: how many items they list.

#include "platform/ui/UIlib.h"

namespace kesto::pages {

class IDownloadCountedPage {
public:
    static constexpr const wchar_t* kInterfaceName = L"DownloadCountedPage";
    virtual ~IDownloadCountedPage() = default;
    virtual int GetItemCount() const = 0;
};

}  // namespace kesto::pages
