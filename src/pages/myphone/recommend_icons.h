#pragma once
// The recommended apps' icons, kept in the per-user "thumbnail/" folder and fetched once per app.
// The server's app id names the file only when it is a plain name ([A-Za-z0-9_-], 1 to 64
// characters); any other id is named by its hex SHA-1, so no id can lead outside the folder.
// Paths here are UTF-8.

#include <string>

namespace kesto::pages {

// "<app id or its SHA-1>.jpg".
std::string IconFileName(const std::string& appId);
// The icon file of an app in the data root's "thumbnail/" folder (created when missing).
std::string GetAppIconPath(const std::string& appId);
// True when the icon file at `path` (UTF-8) is there and passes the limits of pictures from
// outside, checked on the calling thread (never the UI thread); a file that does not is removed.
bool KeptIconShowable(const std::string& path);
// Sets `path` to the app's icon file and fetches it unless it is there already and passes the
// limits of pictures from outside (an icon that does not is removed and fetched again). An http or https
// address is downloaded to a private ".part" file (1 MiB at most); only a picture that passes the
// limits of pictures from outside (platform/ui/outside_picture.h) becomes the icon, so a failed download
// or a refused picture leaves nothing and the next start tries again. 0 when the file is there, -1
// otherwise.
int DownloadAppIcon(const std::string& iconUrl, const std::string& appId, std::string& path);

}  // namespace kesto::pages
