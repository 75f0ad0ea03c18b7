#pragma once
// The program's version texts: logged at start-up and shown by the main window.

namespace kesto::shell {

inline constexpr const wchar_t* kVersionName = L"V2.3.0.0";
inline constexpr const wchar_t* kVersionCode = L"100217";
inline constexpr const wchar_t* kVersionDate = L"2014.10.28";

}  // namespace kesto::shell
