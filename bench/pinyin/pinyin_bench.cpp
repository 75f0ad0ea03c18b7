// Pinyin conversion of 20,000 contact names, against two references measured in the same run:
// the plain CP936 encoding of the same names (the floor the conversion stands on), and the same
// conversion written plainly from the public pieces: each name encoded once, then one syllable
// lookup per character appended to one reserved result. Each is alternated with ours and checked
// by the total length of its output.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/pinyin/pinyin.h"
#include "harness/compare.h"

namespace {

constexpr int kNames = 20000;
constexpr int kPasses = 10;

std::vector<std::wstring> MakeNames() {
    const std::wstring surnames =
        L"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾萧田董潘袁蔡蒋余于杜叶程魏苏吕丁任"
        L"沈姚卢姜崔钟谭陆汪范金石廖贾夏韦邝岑闫郗翟蔺";
    const std::wstring given =
        L"伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉萍红娥玲芬燕彬鑫琪昊婷瑶琦璐薇骞晗钰珂炜祺子"
        L"涵浩宇欣怡梓轩一诺雨晨思博文俊嘉";
    const std::wstring latin[] = {L"Tom", L"Lee", L"Anna", L"Mike", L"Office", L"10086"};
    std::uint32_t state = 12345;
    auto next = [&state](std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    std::vector<std::wstring> names;
    names.reserve(kNames);
    for (int i = 0; i < kNames; ++i) {
        std::wstring name;
        if (next(10) == 0) {
            name = latin[next(6)];
            if (next(2) == 0) name += L' ' + latin[next(6)];
        } else {
            name += surnames[next(static_cast<std::uint32_t>(surnames.size()))];
            const std::uint32_t length = 1 + next(2);
            for (std::uint32_t k = 0; k < length; ++k)
                name += given[next(static_cast<std::uint32_t>(given.size()))];
        }
        names.push_back(std::move(name));
    }
    return names;
}

// The same conversion written from the public pieces: the name encoded once, each two-byte
// character looked up, cased in place and appended.
std::wstring PlainConvert(const kesto::PinyinOptions& options, const std::wstring& text) {
    const std::string bytes = kesto::ToAnsiString(text);
    std::wstring result;
    result.reserve(bytes.size() * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            result += static_cast<wchar_t>(lead);
            if (options.spaced) result += L' ';
            continue;
        }
        if (i + 1 >= bytes.size()) break;
        const auto trail = static_cast<unsigned char>(bytes[++i]);
        if (lead <= 0xA0 || trail <= 0xA0) continue;
        std::wstring syllable = kesto::LookupPinyinSyllable((lead - 160) * 100 + (trail - 160));
        if (syllable.empty()) continue;
        const std::size_t length = options.initials_only ? 1 : syllable.size();
        if (!options.upper_first) syllable[0] = static_cast<wchar_t>(syllable[0] + 32);
        if (!options.upper_rest) {
            for (std::size_t k = 1; k < length; ++k) syllable[k] = static_cast<wchar_t>(syllable[k] + 32);
        }
        result.append(syllable, 0, length);
        if (options.spaced) result += L' ';
    }
    return result;
}

}  // namespace

int main() {
    const std::vector<std::wstring> names = MakeNames();
    const kesto::PinyinOptions options{1, 1, 0, 0};

    // The plain variant must agree with the real one, or the comparison means nothing; each run
    // then checks the total length of what it produced.
    std::size_t pinyinChars = 0, encodedBytes = 0;
    for (const auto& name : names) {
        const std::wstring pinyin = kesto::ConvertToPinyin(options, name);
        if (PlainConvert(options, name) != pinyin) {
            std::fprintf(stderr, "plain and real conversions differ\n");
            return 1;
        }
        pinyinChars += pinyin.size();
        encodedBytes += kesto::ToAnsiString(name).size();
    }
    // Each run converts the names kPasses times: one pass takes a few milliseconds, too little to
    // time on a busy machine.
    auto run = [&](std::size_t expected, auto convert) {
        std::size_t total = 0;
        const double t = kesto::bench::Timed([&] {
            for (int pass = 0; pass < kPasses; ++pass)
                for (const auto& name : names) total += convert(name).size();
            return true;
        });
        return total == expected * kPasses ? t : -1;
    };
    auto pinyin = [&] { return run(pinyinChars, [&](const std::wstring& n) { return kesto::ConvertToPinyin(options, n); }); };
    const auto floor = kesto::bench::Alternate(
        pinyin, [&] { return run(encodedBytes, [](const std::wstring& n) { return kesto::ToAnsiString(n); }); });
    const auto plain = kesto::bench::Alternate(
        pinyin, [&] { return run(pinyinChars, [&](const std::wstring& n) { return PlainConvert(options, n); }); });
    const bool a = kesto::bench::Report("pinyin of 20,000 names x 10 vs CP936 encoding floor", floor, kesto::bench::Reference::Floor);
    const bool b = kesto::bench::Report("pinyin of 20,000 names x 10 vs plain per-character lookup", plain);
    return a && b ? 0 : 1;
}
