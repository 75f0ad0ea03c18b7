/*
 * Decides whether a file is a picture, video or song by comparing what its name claims with what
 * its first bytes show. IsMediaFile looks up the extension in one table, reads a short head,
 * matches it against a table of signatures and accepts the file if the two kinds agree or may
 * share a container. The tables are constant and no state is kept between calls.
 */
#include "phonedata/export/media_content.h"

#include <array>
#include <string>

#include "platform/os/files.h"

namespace kesto::phonedata {

namespace {

struct NamedKind {
    const char* extension;
    MediaContentKind kind;
};

// Entries must be lower case and include the dot, because MediaKindOfName lowers the extension
// before comparing.
constexpr NamedKind kExtensions[] = {
    {".jpg", MediaContentKind::Image},  {".jpeg", MediaContentKind::Image}, {".png", MediaContentKind::Image},
    {".gif", MediaContentKind::Image},  {".bmp", MediaContentKind::Image},  {".webp", MediaContentKind::Image},
    {".mp4", MediaContentKind::Video},  {".m4v", MediaContentKind::Video},  {".3gp", MediaContentKind::Video},
    {".avi", MediaContentKind::Video},  {".mkv", MediaContentKind::Video},  {".webm", MediaContentKind::Video},
    {".mpg", MediaContentKind::Video},  {".mpeg", MediaContentKind::Video}, {".flv", MediaContentKind::Video},
    {".wmv", MediaContentKind::Video},  {".mov", MediaContentKind::Video},  {".mp3", MediaContentKind::Audio},
    {".wav", MediaContentKind::Audio},  {".ogg", MediaContentKind::Audio},  {".oga", MediaContentKind::Audio},
    {".flac", MediaContentKind::Audio}, {".amr", MediaContentKind::Audio},  {".aac", MediaContentKind::Audio},
    {".m4a", MediaContentKind::Audio},  {".wma", MediaContentKind::Audio},
};

struct Signature {
    size_t offset;
    // A view with an explicit length, since some signatures contain zero bytes; a plain C string
    // would end at the first one.
    std::string_view bytes;
    MediaContentKind kind;
};

using namespace std::string_view_literals;

// The first match wins, so "ftypM4A" must stand before the shorter "ftyp", or such audio would be
// reported as video. The furthest entry ends at byte 12, within the 16 bytes IsMediaFile reads; a
// longer one would need a longer read.
constexpr Signature kSignatures[] = {
    {0, "\xFF\xD8\xFF"sv, MediaContentKind::Image},
    {0, "\x89PNG\r\n\x1A\n"sv, MediaContentKind::Image},
    {0, "GIF8"sv, MediaContentKind::Image},
    {0, "BM"sv, MediaContentKind::Image},
    {8, "WEBP"sv, MediaContentKind::Image},
    {4, "ftypM4A"sv, MediaContentKind::Audio},
    {4, "ftyp"sv, MediaContentKind::Video},
    {8, "AVI "sv, MediaContentKind::Video},
    {0, "\x1A\x45\xDF\xA3"sv, MediaContentKind::Video},
    {0, "\x00\x00\x01\xBA"sv, MediaContentKind::Video},
    {0, "\x00\x00\x01\xB3"sv, MediaContentKind::Video},
    {0, "FLV"sv, MediaContentKind::Video},
    {0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"sv, MediaContentKind::Video},
    {0, "ID3"sv, MediaContentKind::Audio},
    {8, "WAVE"sv, MediaContentKind::Audio},
    {0, "OggS"sv, MediaContentKind::Audio},
    {0, "fLaC"sv, MediaContentKind::Audio},
    {0, "#!AMR"sv, MediaContentKind::Audio},
};

// Tests for eleven set bits: a first byte of FF and the top three bits of the second. FF FB
// passes, since FB & E0 is E0; FF D8 does not, since D8 & E0 is C0. The casts matter where char is
// signed.
bool IsMpegAudioFrame(std::string_view head) {
    return head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
           (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0;
}

// Changes ASCII letters only, so the result does not depend on the locale and other bytes stay as
// they are.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

MediaContentKind MediaKindOfName(const std::filesystem::path& name) {
    // Only the last extension counts: "a.jpg.exe" is looked up as ".exe" and gives None.
    const std::string extension = Lower(name.extension().string());
    for (const NamedKind& entry : kExtensions)
        if (extension == entry.extension) return entry.kind;
    return MediaContentKind::None;
}

MediaContentKind MediaKindOfBytes(std::string_view head) {
    // The size is checked before substr, which throws when the offset lies beyond the end. A short
    // or empty head therefore just fails to match.
    for (const Signature& s : kSignatures)
        if (head.size() >= s.offset + s.bytes.size() && head.substr(s.offset, s.bytes.size()) == s.bytes) return s.kind;
    // An MP3 without a tag, or ADTS AAC: a frame sync where the file begins.
    return IsMpegAudioFrame(head) ? MediaContentKind::Audio : MediaContentKind::None;
}

bool IsMediaFile(const std::filesystem::path& path) {
    const MediaContentKind named = MediaKindOfName(path.filename());
    // Leaves before the file is read, and ensures that the final comparison cannot succeed with
    // None on both sides.
    if (named == MediaContentKind::None) return false;
    const std::string head = platform::ReadRegularFileHead(path, 16).value_or(std::string());
    MediaContentKind found = MediaKindOfBytes(head);
    // Containers that carry either kind (MP4 audio, Ogg video, Matroska audio) agree with the name.
    const bool sharedContainer = found == MediaContentKind::Video || found == MediaContentKind::Audio;
    // A ".mp3" whose bytes say video is accepted here; a ".jpg" with "OggS" bytes is not, and
    // fails the comparison below as well.
    if (sharedContainer && named != MediaContentKind::Image) return true;
    return found == named;
}

}  // namespace kesto::phonedata
