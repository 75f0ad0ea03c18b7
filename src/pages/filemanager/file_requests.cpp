/*
 * Builds the request texts by joining strings, with JSON paths passing through Quoted for
 * conversion and escaping.
 */
#include "pages/filemanager/file_requests.h"

#include "connection/socket/link_json.h"
#include "foundation/text/text_convert.h"

namespace kesto::pages {

namespace {
std::string Quoted(const std::string& ansi) { return connection::JsonQuote(AnsiToUtf8(ansi)); }
}  // namespace

std::string PathArrayJson(const std::vector<std::string>& ansiPaths) {
    std::string json = "[";
    for (const std::string& path : ansiPaths) {
        // A length of 1 means only the bracket is there, so the first path gets no comma.
        if (json.size() > 1) json += ',';
        json += Quoted(path);
    }
    return json + "]";
}

std::string ExportListJson(const std::vector<std::string>& ansiPaths, const std::string& ansiFolder) {
    std::string json = "[";
    // The trailing comma is valid because the curr_path entry follows, even when there are no
    // paths.
    for (const std::string& path : ansiPaths) json += "{\"backup_path\":" + Quoted(path) + "},";
    return json + "{\"curr_path\":" + Quoted(ansiFolder) + "}]";
}

std::string PasteMeta(const std::string& mode, const std::string& ansiFolder) { return mode + ":" + AnsiToUtf8(ansiFolder); }

std::string ParentFolder(const std::string& folder) {
    // A name without a slash comes back unchanged, and "/mnt" gives an empty string.
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(0, slash);
}

}  // namespace kesto::pages
