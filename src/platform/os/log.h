#pragma once
// The program's log as every layer reaches it, the platform layers included: one log4cpp
// category, "kestocategory", configured at start-up by the foundation's InitLogger from
// "log4cpp.properties" in the program folder; until then (and in programs that never configure
// it) it writes nothing. Texts are printf-style English lines. Never log message bodies, contact
// data, tokens or passwords. foundation/log.h is this header for the layers above.

#include <log4cpp/Category.hh>

namespace kesto {

inline log4cpp::Category& Log() {
    static log4cpp::Category& category = log4cpp::Category::getInstance("kestocategory");
    return category;
}

}  // namespace kesto

#define KLOG_DEBUG(...)                                                        \
    do {                                                                       \
        auto& kesto_log_ = ::kesto::Log();                                     \
        if (kesto_log_.isDebugEnabled()) kesto_log_.debug(__VA_ARGS__);        \
    } while (0)
#define KLOG_INFO(...)                                                         \
    do {                                                                       \
        auto& kesto_log_ = ::kesto::Log();                                     \
        if (kesto_log_.isInfoEnabled()) kesto_log_.info(__VA_ARGS__);          \
    } while (0)
#define KLOG_ERROR(...)                                                        \
    do {                                                                       \
        auto& kesto_log_ = ::kesto::Log();                                     \
        if (kesto_log_.isErrorEnabled()) kesto_log_.error(__VA_ARGS__);        \
    } while (0)
