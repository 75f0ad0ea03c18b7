// Stand-ins for a WebKit half that is not this build's: one answers another interface version,
// one has no entry at all, one takes a second to load (its constructor then marks the file named
// by KESTO_SLOW_MODULE_MARK) and has no entry either.

#include "platform/web/internal/webkit_backend.h"

#ifdef KESTO_FOREIGN_VERSION
namespace {
int g_opened = 0;
kesto::web::internal::WebKitBackend* Open(kesto::web::internal::LayerServices*) {
    ++g_opened;
    return nullptr;
}
kesto::web::internal::WebKitBackendEntry g_entry{KESTO_FOREIGN_VERSION, sizeof(kesto::web::internal::WebKitBackendEntry),
                                                 sizeof(kesto::web::internal::Runtime),
                                                 sizeof(kesto::web::internal::BrowserImpl), &Open};
}  // namespace

// How often the layer opened it (it must not: its version is not the layer's).
extern "C" __attribute__((visibility("default"))) int kesto_foreign_module_opened() { return g_opened; }

extern "C" __attribute__((visibility("default"))) const kesto::web::internal::WebKitBackendEntry*
kesto_web_webkit_entry() {
    return &g_entry;
}
#elif defined(KESTO_SLOW_MODULE)
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {
__attribute__((constructor)) void LoadSlowly() {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (const char* mark = std::getenv("KESTO_SLOW_MODULE_MARK")) std::ofstream(mark) << "loaded\n";
}
}  // namespace
#else
extern "C" __attribute__((visibility("default"))) int kesto_not_a_browser_module() { return 0; }
#endif
