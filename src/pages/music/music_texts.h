#pragma once
// The texts and numbers the music centre shows: a row's title, the playing song's duration, the
// progress slider's position and where a drag of it seeks to. Pure functions.

#include <cstdint>
#include <string>

#include "phonedata/files/file_list.h"

namespace kesto::pages {

// The song's name cut before its last "." (the whole name when it has none).
std::wstring SongTitle(const std::string& ansiName);
// The row's "song_info" HTML: the title, then " -  " and the artist unless the artist is
// "<unknown>"; white on a selected row, grey shades otherwise. Title and artist come from the
// phone: they are escaped, so that they show as they are and are never read as markup.
std::wstring SongInfoHtml(const kesto::phonedata::MusicFileInfo& song, bool selected);
// "%2d:%02d" of (seconds / 60, seconds % 60): 60 s is " 1:00".
std::wstring DurationText(int64_t seconds);

// The "progress" slider's value (0 to 1000, in steps of 10) for a position in a song.
int ProgressValue(int64_t position, int64_t duration);
// The position a "progress" value (0 to 1000) stands for, at most the duration.
int64_t SeekTarget(int value, int64_t duration);

}  // namespace kesto::pages
