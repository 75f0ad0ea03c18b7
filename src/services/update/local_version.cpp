/*
 * Fills a VersionInfo with wide copies of the header's version constants; change both together.
 */
#include "services/update/local_version.h"

namespace kesto::services {

void LocalVersion::GetVersionInfo(VersionInfo& info) {
    info.SetVersionCode(L"100217");
    info.SetVersionName(L"V2.3.0.0");
    info.SetReleaseDate(L"2014.10.28");
}

}  // namespace kesto::services
