// Stand-ins for a WebKit half that is not this build's: one answers another interface version,
// one has no entry at all.

#include "platform/web/internal/webkit_backend.h"

#ifdef KESTO_FOREIGN_VERSION
namespace {
kesto::web::internal::WebKitBackendEntry g_entry{KESTO_FOREIGN_VERSION, sizeof(kesto::web::internal::WebKitBackendEntry),
                                                 sizeof(kesto::web::internal::Runtime),
                                                 sizeof(kesto::web::internal::BrowserImpl), nullptr};
}  // namespace

extern "C" __attribute__((visibility("default"))) const kesto::web::internal::WebKitBackendEntry*
kesto_web_webkit_entry() {
    return &g_entry;
}
#else
extern "C" __attribute__((visibility("default"))) int kesto_not_a_browser_module() { return 0; }
#endif
