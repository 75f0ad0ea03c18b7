#pragma once
// Puts one set of desktop services behind everything that opens things on the desktop: the
// platform's Desktop(), the exported files that the media pages open, and the passport pages the
// login opens in the browser. The start-up calls it once on the UI thread; tests pass a fake.

namespace kesto::platform {
class DesktopServices;
}

namespace kesto::shell {

// Not owned; `desktop` must live until the program ends (or until it is installed again).
void InstallDesktopServices(kesto::platform::DesktopServices& desktop);

}  // namespace kesto::shell
