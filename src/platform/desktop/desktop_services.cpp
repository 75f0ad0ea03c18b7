/*
 * Hands out the installed desktop services, or a GTK set built on the first call that finds none
 * installed; the atomic pointer may change between calls.
 */
#include "platform/desktop/desktop_services.h"

#include "platform/desktop/gtk_desktop_services.h"

#include <atomic>

namespace kesto::platform {

namespace {
std::atomic<DesktopServices*> g_installed{nullptr};
}  // namespace

DesktopServices& Desktop() {
    if (DesktopServices* installed = g_installed.load()) return *installed;
    static GtkDesktopServices desktop;
    return desktop;
}

void SetDesktopServices(DesktopServices* services) { g_installed.store(services); }

}  // namespace kesto::platform
