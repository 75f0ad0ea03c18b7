#pragma once
// How the kit wraps a text, for those that must know its lines.

#include <string>
#include <vector>

#include "platform/ui/ui_types.h"

namespace DuiLib {

class CPaintManagerUI;

// The lines CRenderEngine::DrawText with DT_WORDBREAK shows the text in at `width` pixels. A text
// whose last line would hold one character alone (with the punctuation closing it) is wrapped
// narrower, as narrow as keeps its number of lines.
std::vector<std::wstring> WrappedLines(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, int width);

}  // namespace DuiLib
