/*
 * Reads title, artist and album out of a song's bytes and writes them as a tag. ReadSongTags tries
 * the ID3v2 tag at the front: ReadId3v2 walks its frames, FrameText turns a text frame into UTF-8
 * and Take keeps the fields wanted. Only when that yields none of the three is the 128-byte ID3v1
 * block at the end used. Id3v2Tag goes the other way and writes a version 2.4 tag in the form
 * ReadId3v2 reads.
 */
#include "phonesim/media/song_tags.h"

#include <cstdint>
#include <string_view>

namespace kesto::phonesim {
namespace {

// Callers pass no surrogates and nothing above U+10FFFF. U+6674 takes the three-byte branch and
// gives E6 99 B4.
void PutUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\0') break;
        // A Latin-1 byte is its own code point. The cast to uint8_t matters where char is signed:
        // 0xE9 has to arrive as U+00E9, not as 0xFFFFFFE9.
        PutUtf8(out, static_cast<uint8_t>(c));
    }
    return out;
}

// Up to the first NUL code unit; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view text, bool bigEndian) {
    std::string out;
    // Reads two bytes without a check, so callers make sure that i + 1 is inside the text.
    auto unit = [&](size_t i) {
        const auto a = static_cast<uint8_t>(text[i]), b = static_cast<uint8_t>(text[i + 1]);
        return static_cast<uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        uint32_t c = unit(i);
        if (c == 0) break;
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < text.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
            // extra step of i passes over the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        PutUtf8(out, c);
    }
    return out;
}

// A text frame's content: its encoding byte, then the text.
std::string FrameText(std::string_view data) {
    if (data.empty()) return {};
    const auto encoding = static_cast<uint8_t>(data[0]);
    std::string_view text = data.substr(1);
    // Each branch stops at the first NUL, so only the first of several values is kept. An unknown
    // encoding gives an empty text, which leaves the field open for a later frame.
    switch (encoding) {
    case 0: return Latin1ToUtf8(text);
    case 1:
        if (text.size() >= 2 && static_cast<uint8_t>(text[0]) == 0xFE && static_cast<uint8_t>(text[1]) == 0xFF)
            return Utf16ToUtf8(text.substr(2), true);
        if (text.size() >= 2 && static_cast<uint8_t>(text[0]) == 0xFF && static_cast<uint8_t>(text[1]) == 0xFE)
            return Utf16ToUtf8(text.substr(2), false);
        // Without a byte order mark the text is taken as little-endian.
        return Utf16ToUtf8(text, false);
    case 2: return Utf16ToUtf8(text, true);
    case 3: return std::string(text.substr(0, text.find('\0')));
    default: return {};
    }
}

// Drops the zero byte put in after each 0xFF: FF 00 E0 becomes FF E0, and FF 00 00 becomes FF 00.
std::string Unsynchronised(std::string_view data) {
    std::string out;
    for (size_t i = 0; i < data.size(); ++i) {
        out += data[i];
        if (static_cast<uint8_t>(data[i]) == 0xFF && i + 1 < data.size() && data[i + 1] == '\0') ++i;
    }
    return out;
}

// Seven bits count in each byte: 00 00 02 01 is 2 * 128 + 1 = 257.
uint32_t SyncSafe(std::string_view b) {
    uint32_t value = 0;
    for (char c : b) value = (value << 7) | (static_cast<uint8_t>(c) & 0x7F);
    return value;
}

uint32_t BigEndian(std::string_view b) {
    uint32_t value = 0;
    for (char c : b) value = (value << 8) | static_cast<uint8_t>(c);
    return value;
}

// The first frame with text wins; later ones for the same field are ignored.
void Take(SongTags& tags, std::string_view id, std::string text) {
    std::string* field = id == "TIT2" || id == "TT2"   ? &tags.title
                         : id == "TPE1" || id == "TP1" ? &tags.artist
                         : id == "TALB" || id == "TAL" ? &tags.album
                                                        : nullptr;
    if (field && field->empty()) *field = std::move(text);
}

// True means that a header of a known version was found, not that the tag was whole: a damaged tag
// keeps the fields read so far.
bool ReadId3v2(const std::string& bytes, SongTags& tags) {
    if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0) return false;
    const int version = static_cast<uint8_t>(bytes[3]);
    if (version < 2 || version > 4) return false;
    const auto flags = static_cast<uint8_t>(bytes[5]);
    const size_t size = SyncSafe(std::string_view(bytes).substr(6, 4));
    std::string body = bytes.substr(10, size);  // shorter when the size runs past the bytes
    const bool unsync = (flags & 0x80) != 0;
    // Before 2.4 the zero bytes are taken out of the whole body, and only after it is cut, since
    // the tag size counts them. In 2.4 the frame sizes count them too, so there each frame is cut
    // first and cleaned on its own.
    if (unsync && version < 4) body = Unsynchronised(body);
    std::string_view rest(body);
    if ((flags & 0x40) && version >= 3) {  // an extended header
        if (rest.size() < 4) return true;
        // The 2.4 size includes its own four bytes and the 2.3 size does not: a stored 6 skips 6
        // bytes in 2.4 and 10 in 2.3.
        const size_t extended = version == 4 ? SyncSafe(rest.substr(0, 4)) : BigEndian(rest.substr(0, 4)) + 4;
        if (extended > rest.size()) return true;
        rest.remove_prefix(extended);
    }
    const size_t header = version == 2 ? 6 : 10;
    const size_t idSize = version == 2 ? 3 : 4;
    // A zero where a frame id should start is padding and ends the walk.
    while (rest.size() >= header && rest[0] != '\0') {
        const std::string_view id = rest.substr(0, idSize);
        const std::string_view sizeBytes = rest.substr(idSize, version == 2 ? 3 : 4);
        // The bytes 00 00 01 00 mean 128 in 2.4 but 256 in 2.3.
        const size_t frameSize = version == 4 ? SyncSafe(sizeBytes) : BigEndian(sizeBytes);
        // The loop condition guarantees at least `header` bytes, so the subtraction cannot wrap.
        if (frameSize > rest.size() - header) break;
        std::string data(rest.substr(header, frameSize));
        const auto frameFlags = version == 2 ? 0 : static_cast<uint8_t>(rest[9]);
        if (version == 4 && (unsync || (frameFlags & 0x02))) data = Unsynchronised(data);
        const bool plain = version == 2 || (frameFlags & (version == 4 ? 0x0C : 0xC0)) == 0;  // not compressed or encrypted
        if (plain && id[0] == 'T') Take(tags, id, FrameText(data));
        rest.remove_prefix(header + frameSize);
    }
    return true;
}

std::string Trimmed(std::string_view field) {
    // ID3v1 fields are padded to 30 bytes with NULs or spaces; the conversion stops at the first
    // NUL and the loop removes the spaces.
    std::string text = Latin1ToUtf8(field);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void PutFrame(std::string& out, const char* id, const std::string& text) {
    if (text.empty()) return;
    // The extra byte is the encoding byte. A text of 299 bytes has size 300, written below as 00
    // 00 02 2C.
    const uint32_t size = static_cast<uint32_t>(text.size() + 1);
    out += id;
    for (int shift = 21; shift >= 0; shift -= 7) out += static_cast<char>((size >> shift) & 0x7F);
    out += std::string(2, '\0');
    out += '\x03';
    out += text;
}

}  // namespace

SongTags ReadSongTags(const std::string& bytes) {
    SongTags tags;
    if (ReadId3v2(bytes, tags) && !(tags.title.empty() && tags.artist.empty() && tags.album.empty())) return tags;
    if (bytes.size() >= 128 && bytes.compare(bytes.size() - 128, 3, "TAG") == 0) {
        const std::string_view v1 = std::string_view(bytes).substr(bytes.size() - 128);
        tags.title = Trimmed(v1.substr(3, 30));
        tags.artist = Trimmed(v1.substr(33, 30));
        tags.album = Trimmed(v1.substr(63, 30));
    }
    return tags;
}

std::string Id3v2Tag(const SongTags& tags) {
    std::string frames;
    PutFrame(frames, "TIT2", tags.title);
    PutFrame(frames, "TPE1", tags.artist);
    PutFrame(frames, "TALB", tags.album);
    std::string out = "ID3";
    out += '\x04';
    out += std::string(2, '\0');
    // Counts the frames without the ten header bytes, just as ReadId3v2 cuts the body.
    const auto size = static_cast<uint32_t>(frames.size());
    for (int shift = 21; shift >= 0; shift -= 7) out += static_cast<char>((size >> shift) & 0x7F);
    return out + frames;
}

}  // namespace kesto::phonesim
