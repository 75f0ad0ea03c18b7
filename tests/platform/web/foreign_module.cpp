// Stand-ins for a WebKit half that is not this build's: one answers another interface version,
// one has no entry at all.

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
#else
extern "C" __attribute__((visibility("default"))) int kesto_not_a_browser_module() { return 0; }
#endif
