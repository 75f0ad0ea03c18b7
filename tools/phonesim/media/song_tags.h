#pragma once
// The title, artist and album tags of an MP3, read as a phone's media scanner reads them: an ID3v2
// tag (versions 2.2 to 2.4) in front of the audio, else an ID3v1 tag in its last 128 bytes. Texts
// come out in UTF-8 (ISO-8859-1, UTF-16 with or without a byte-order mark, and UTF-8 frames are
// read; a frame of several values gives its first). The tag is outside input: sizes that run past
// the bytes end the reading, never the reader.

#include <string>

namespace kesto::phonesim {

struct SongTags {
    std::string title;
    std::string artist;
    std::string album;
};

// Empty members where the bytes carry no such tag.
SongTags ReadSongTags(const std::string& bytes);
// An ID3v2.4 tag with a UTF-8 text frame for each non-empty member, to go in front of an MP3.
std::string Id3v2Tag(const SongTags& tags);

}  // namespace kesto::phonesim
