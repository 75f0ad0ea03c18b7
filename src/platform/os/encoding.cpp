#include "platform/os/encoding.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <type_traits>

namespace kesto::platform {
namespace {

constexpr char32_t kReplacementChar = 0xFFFD;

bool IsScalar(char32_t c) { return c < 0x110000 && (c < 0xD800 || c > 0xDFFF); }

// ---- UTF-8 (hand-written: it is on every hot path) ----

void AppendUtf8(std::string& out, char32_t c) {
    if (!IsScalar(c)) c = kReplacementChar;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Units are gathered in a small buffer and appended a buffer at a time: no push_back per unit
// and no filling of room that is written right after.
template <typename Unit>
class UnitAppender {
public:
    explicit UnitAppender(std::basic_string<Unit>& out) : out_(out) {}
    ~UnitAppender() { Flush(); }
    UnitAppender(const UnitAppender&) = delete;
    UnitAppender& operator=(const UnitAppender&) = delete;
    void Put(Unit unit) {
        if (count_ == kSize) Flush();
        buffer_[count_++] = unit;
    }
    void Flush() {
        out_.append(buffer_, count_);
        count_ = 0;
    }

private:
    static constexpr std::size_t kSize = 256;
    std::basic_string<Unit>& out_;
    Unit buffer_[kSize];
    std::size_t count_ = 0;
};

// Appends the ASCII bytes from `p` up to the first other byte (or `end`) to `out`, each as one
// unit; returns where it stopped.
template <typename Unit>
const unsigned char* AppendAsciiRun(std::basic_string<Unit>& out, const unsigned char* p,
                                    const unsigned char* end) {
    UnitAppender<Unit> appender(out);
    for (; p < end && *p < 0x80; ++p) appender.Put(static_cast<Unit>(*p));
    return p;
}

// A path's bytes that are no UTF-8 are each kept as one unit U+DC80..U+DCFF (a lone surrogate, no
// character of any text), so that the path comes back byte for byte (EncodePathUtf8).
constexpr wchar_t kEscapedByteBase = 0xDC00;

std::wstring DecodeUtf8(std::string_view in, bool escapeBytes = false) {
    std::wstring out;
    out.reserve(in.size());
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = p + in.size();
    while (p < end) {
        unsigned char b = *p;
        if (b < 0x80) {
            p = AppendAsciiRun(out, p, end);
            continue;
        }
        int extra = 0;
        char32_t c = 0;
        char32_t min = 0;
        if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, min = 0x10000;
        } else {
            out.push_back(escapeBytes ? static_cast<wchar_t>(kEscapedByteBase + b) : L'?');
            ++p;
            continue;
        }
        if (end - p <= extra) {
            out.push_back(escapeBytes ? static_cast<wchar_t>(kEscapedByteBase + b) : L'?');
            ++p;
            continue;
        }
        bool ok = true;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (p[i] & 0x3F);
        }
        if (!ok || c < min || !IsScalar(c)) {
            out.push_back(escapeBytes ? static_cast<wchar_t>(kEscapedByteBase + b) : L'?');
            ++p;
            continue;
        }
        out.push_back(static_cast<wchar_t>(c));
        p += extra + 1;
    }
    return out;
}

std::string EncodeUtf8(std::wstring_view in) {
    std::string out;
    out.reserve(in.size() + in.size() / 2);
    for (wchar_t w : in) AppendUtf8(out, static_cast<char32_t>(w));
    return out;
}

std::string EncodePathUtf8(std::wstring_view in) {
    std::string out;
    out.reserve(in.size() + in.size() / 2);
    for (wchar_t w : in) {
        if (w >= kEscapedByteBase + 0x80 && w <= kEscapedByteBase + 0xFF)
            out.push_back(static_cast<char>(w - kEscapedByteBase));
        else
            AppendUtf8(out, static_cast<char32_t>(w));
    }
    return out;
}

// ---- iconv for the Chinese code pages, one descriptor per direction and thread ----

const char* IconvName(Charset charset) {
    switch (charset) {
        case Charset::Gb18030: return "GB18030";
        case Charset::Cp936: return "CP936";
        case Charset::Utf8: return "UTF-8";
    }
    return "UTF-8";
}

class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (ok()) iconv_close(cd_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }
    void reset() const { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t cd_;
};

constexpr std::size_t kCharsets = 3;

const IconvHandle& Decoder(Charset charset) {
    thread_local std::array<std::unique_ptr<IconvHandle>, kCharsets> cache;
    auto& slot = cache[static_cast<std::size_t>(charset)];
    if (!slot) slot = std::make_unique<IconvHandle>("UTF-32LE", IconvName(charset));
    slot->reset();
    return *slot;
}

const IconvHandle& Encoder(Charset charset) {
    thread_local std::array<std::unique_ptr<IconvHandle>, kCharsets> cache;
    auto& slot = cache[static_cast<std::size_t>(charset)];
    if (!slot) slot = std::make_unique<IconvHandle>(IconvName(charset), "UTF-32LE");
    slot->reset();
    return *slot;
}

// ---- runs: ASCII is the same byte in every charset here, so only the rest goes through iconv ----

bool IsAscii(unsigned char b) { return b < 0x80; }

// The end of the non-ASCII run of UTF-8 starting at `from`: the first ASCII byte. An ASCII byte is
// never part of a multi-byte sequence, so a run decodes exactly as it does inside the whole text.
std::size_t Utf8RunEnd(std::string_view in, std::size_t from) {
    while (from < in.size() && !IsAscii(static_cast<unsigned char>(in[from]))) ++from;
    return from;
}

// The end of the run of GB18030/GBK text starting at the non-ASCII byte `from`: just before the
// first ASCII byte that follows an ASCII byte. Trail bytes of two- and four-byte characters may be
// ASCII, but no character holds two ASCII bytes in a row, and iconv steps over what it cannot
// decode one byte at a time, so that byte always starts a character of the whole text as well.
std::size_t GbRunEnd(std::string_view in, std::size_t from) {
    std::size_t at = from + 1;
    while (at < in.size() &&
           !(IsAscii(static_cast<unsigned char>(in[at])) && IsAscii(static_cast<unsigned char>(in[at - 1]))))
        ++at;
    return at;
}

// Appends the characters of a run of `charset` bytes to `out` ('?' for what cannot be decoded).
void DecodeRunWithIconv(std::string_view in, Charset charset, std::wstring& out) {
    const IconvHandle& cd = Decoder(charset);
    // Every input byte yields at most one character: one pass into room of that size.
    const std::size_t base = out.size();
    out.resize(base + in.size());
    static_assert(sizeof(wchar_t) == sizeof(char32_t), "wide text is UTF-32");
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    char* dst = reinterpret_cast<char*>(out.data() + base);
    std::size_t dst_left = in.size() * sizeof(char32_t);
    while (src_left > 0) {
        if (iconv(cd.get(), &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1)) break;
        // EILSEQ (invalid) or EINVAL (cut short at the end): one byte becomes '?'.
        if (dst_left < sizeof(char32_t)) break;
        char32_t question = U'?';
        std::memcpy(dst, &question, sizeof(question));
        dst += sizeof(char32_t);
        dst_left -= sizeof(char32_t);
        ++src;
        --src_left;
        cd.reset();
    }
    out.resize(out.size() - dst_left / sizeof(char32_t));
}

// Appends a run of characters in `charset` to `out` ('?' for what the charset cannot take).
void EncodeRunWithIconv(std::wstring_view in, Charset charset, std::string& out) {
    const IconvHandle& cd = Encoder(charset);
    std::u32string chunk;
    chunk.reserve(in.size());
    for (wchar_t w : in) {
        char32_t c = static_cast<char32_t>(w);
        chunk.push_back(IsScalar(c) ? c : U'?');
    }
    // GB18030 takes at most four bytes per character.
    const std::size_t base = out.size();
    out.resize(base + chunk.size() * 4);
    char* src = reinterpret_cast<char*>(chunk.data());
    std::size_t src_left = chunk.size() * sizeof(char32_t);
    char* dst = out.data() + base;
    std::size_t dst_left = chunk.size() * 4;
    while (src_left > 0) {
        if (iconv(cd.get(), &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG || dst_left == 0) break;
        // A character the charset cannot take becomes '?'.
        *dst++ = '?';
        --dst_left;
        src += sizeof(char32_t);
        src_left -= sizeof(char32_t);
        cd.reset();
    }
    out.resize(out.size() - dst_left);
}

std::wstring DecodeWithIconv(std::string_view in, Charset charset) {
    std::wstring out;
    out.reserve(in.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
    for (std::size_t at = 0; at < in.size();) {
        if (IsAscii(bytes[at])) {
            at = static_cast<std::size_t>(AppendAsciiRun(out, bytes + at, bytes + in.size()) - bytes);
            continue;
        }
        const std::size_t end = GbRunEnd(in, at);
        DecodeRunWithIconv(in.substr(at, end - at), charset, out);
        at = end;
    }
    return out;
}

std::string EncodeWithIconv(std::wstring_view in, Charset charset) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t at = 0; at < in.size();) {
        if (static_cast<std::make_unsigned_t<wchar_t>>(in[at]) < 0x80) {
            UnitAppender<char> appender(out);
            for (; at < in.size() && static_cast<std::make_unsigned_t<wchar_t>>(in[at]) < 0x80; ++at)
                appender.Put(static_cast<char>(in[at]));
            continue;
        }
        std::size_t end = at + 1;
        while (end < in.size() && static_cast<std::make_unsigned_t<wchar_t>>(in[end]) >= 0x80) ++end;
        EncodeRunWithIconv(in.substr(at, end - at), charset, out);
        at = end;
    }
    return out;
}

// UTF-8 to GB18030 or CP936 without widening the whole text: ASCII is copied, each non-ASCII
// run is decoded and encoded on its own.
std::string TranscodeFromUtf8(std::string_view in, Charset to) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t at = 0; at < in.size();) {
        const std::size_t ascii = at;
        while (at < in.size() && IsAscii(static_cast<unsigned char>(in[at]))) ++at;
        out.append(in.data() + ascii, at - ascii);
        if (at == in.size()) break;
        const std::size_t end = Utf8RunEnd(in, at);
        EncodeRunWithIconv(DecodeUtf8(in.substr(at, end - at)), to, out);
        at = end;
    }
    return out;
}

}  // namespace

std::wstring DecodeToWide(std::string_view bytes, Charset charset) {
    if (charset == Charset::Utf8) return DecodeUtf8(bytes);
    return DecodeWithIconv(bytes, charset);
}

std::string Utf8(std::wstring_view text) { return EncodeFromWide(text, Charset::Utf8); }

std::string EncodeFromWide(std::wstring_view text, Charset charset) {
    if (charset == Charset::Utf8) return EncodeUtf8(text);
    return EncodeWithIconv(text, charset);
}

std::string Transcode(std::string_view bytes, Charset from, Charset to) {
    if (from == to) return std::string(bytes);
    if (from == Charset::Utf8) return TranscodeFromUtf8(bytes, to);
    return EncodeFromWide(DecodeToWide(bytes, from), to);
}

std::u16string DecodeToU16(std::string_view bytes, Charset charset) {
    std::u16string out;
    out.reserve(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size();) {
        if (IsAscii(data[at])) {
            at = static_cast<std::size_t>(AppendAsciiRun(out, data + at, data + bytes.size()) - data);
            continue;
        }
        const std::size_t end = charset == Charset::Utf8 ? Utf8RunEnd(bytes, at) : GbRunEnd(bytes, at);
        const std::string_view run = bytes.substr(at, end - at);
        std::wstring wide;
        if (charset == Charset::Utf8) {
            wide = DecodeUtf8(run);
        } else {
            DecodeRunWithIconv(run, charset, wide);
        }
        out += WideToU16(wide);
        at = end;
    }
    return out;
}

std::u16string WideToU16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    UnitAppender<char16_t> appender(out);
    for (wchar_t w : text) {
        char32_t c = static_cast<char32_t>(w);
        if (!IsScalar(c)) c = kReplacementChar;
        if (c < 0x10000) {
            appender.Put(static_cast<char16_t>(c));
        } else {
            c -= 0x10000;
            appender.Put(static_cast<char16_t>(0xD800 + (c >> 10)));
            appender.Put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
    }
    appender.Flush();
    return out;
}

std::wstring U16ToWide(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    UnitAppender<wchar_t> appender(out);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            appender.Put(static_cast<wchar_t>(c));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appender.Put(static_cast<wchar_t>(kReplacementChar));
        } else {
            appender.Put(static_cast<wchar_t>(u));
        }
    }
    appender.Flush();
    return out;
}

std::filesystem::path FsPath(std::wstring_view text) { return std::filesystem::path(EncodePathUtf8(text)); }

std::filesystem::path FsPath(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

std::wstring WideFromPath(const std::filesystem::path& path) { return DecodeUtf8(path.native(), true); }

std::string PathBytes(std::wstring_view text) { return EncodePathUtf8(text); }

}  // namespace kesto::platform
