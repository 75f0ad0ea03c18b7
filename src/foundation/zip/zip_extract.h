#pragma once
// Reading zip archives: unpacking a whole archive into a folder (driver packages) and copying one
// named entry into a file (an application's icon out of its package).
//
// Entry names are taken as UTF-8 when the archive marks them so, else as narrow "ANSI" (GB18030)
// text; "\" in a name separates folders like "/". An archive with an entry that could leave the
// target folder (an absolute name, a drive letter, a ".." component) or with a symbolic link
// entry is refused as a whole. Files are created 0600, folders 0700.
//
// What one call may write is limited, against archives that expand without bound: all bytes
// written together, and their ratio to the size of the archive file. The limits are checked while
// writing; going over fails the call like a damaged entry (the file being written is removed).

#include <cstdint>
#include <string_view>

struct ZipLimits {
    uint64_t maxBytes = uint64_t{512} << 20;
    uint32_t maxRatio = 200;  // bytes written per byte of archive
};

// Unpacks every entry of `archive` below `folder` (created when missing), creating the folders
// entries need. False when the archive is missing, does not open, is refused, or an entry cannot
// be unpacked whole; entries unpacked before such a failure stay.
bool UnzipToFolder(std::wstring_view archive, std::wstring_view folder, const ZipLimits& limits = {});

// Copies the entry named `entryName` (ASCII case ignored) into the file `target`. When `target`
// already exists nothing is done and the result is true. False when the archive does not open,
// the entry is missing or is a symbolic link, or the copy fails (no partial file is left).
bool ExtractZipEntry(std::wstring_view archive, std::wstring_view entryName, std::wstring_view target,
                     const ZipLimits& limits = {});
