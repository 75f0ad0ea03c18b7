/*
 * Converts wide text to pinyin by way of its CP936 bytes and a table with one syllable pointer per
 * GB2312 code. The compiler builds the table: the level-1 ranges are filled in first, then the
 * explicit entries are laid over them, and static assertions check the data this relies on. At run
 * time ConvertToPinyin walks the bytes, SyllableOf looks up each code and AppendSyllable applies
 * the options. The tables are constant, so calls share no changing state and need no set-up.
 */
#include "foundation/pinyin/pinyin.h"

#include <array>
#include <cstddef>

#include "platform/os/encoding.h"

namespace kesto {
namespace {

// GB2312 code: area * 100 + position, both 1 to 94 (lead byte - 160, trail byte - 160).
constexpr int kPositions = 94;
// 94 * 94 gives 8836 slots, counting those of codes without a syllable.
constexpr int kSlots = kPositions * kPositions;

// The position needs its own check because codes have gaps: 1694 is followed by 1701. Unchecked,
// 1695 would give slot 15 * 94 + 94 = 1504, which belongs to 1701.
constexpr bool IsValidCode(int code) {
    const int area = code / 100;
    const int position = code % 100;
    return code > 0 && area >= 1 && area <= kPositions && position >= 1 && position <= kPositions;
}

// Closes the gaps between areas: 101 gives 0, 1601 gives 15 * 94 = 1410 and 9494 gives 8835, the
// last slot. The code must have passed IsValidCode.
constexpr int SlotOf(int code) { return (code / 100 - 1) * kPositions + code % 100 - 1; }

// Level-1 characters (areas 16 to 55) are in pinyin order: each syllable covers the codes from
// its first one up to the code before the next syllable's; ZUO ends at 5589.
struct RangeStart {
    const char* syllable;
    int first;
};

// Order matters, since a row ends where the next one starts: "A" covers 1601 and 1602. A range may
// run across areas: "BAO" goes from 1690 to 1712, and the invalid codes 1695 to 1700 within it are
// skipped when the table is built.
constexpr RangeStart kLevel1Ranges[] = {
    {"A", 1601},      {"AI", 1603},    {"AN", 1616},    {"ANG", 1625},    {"AO", 1628},    {"BA", 1637},
    {"BAI", 1655},    {"BAN", 1663},   {"BANG", 1678},  {"BAO", 1690},    {"BEI", 1713},   {"BEN", 1728},
    {"BENG", 1732},   {"BI", 1739},    {"BIAN", 1762},  {"BIAO", 1774},   {"BIE", 1778},   {"BIN", 1782},
    {"BING", 1788},   {"BO", 1803},    {"BU", 1822},    {"CA", 1833},     {"CAI", 1834},   {"CAN", 1845},
    {"CANG", 1852},   {"CAO", 1857},   {"CE", 1862},    {"CENG", 1867},   {"CHA", 1869},   {"CHAI", 1880},
    {"CHAN", 1883},   {"CHANG", 1893}, {"CHAO", 1912},  {"CHE", 1921},    {"CHEN", 1927},  {"CHENG", 1937},
    {"CHI", 1952},    {"CHONG", 1968}, {"CHOU", 1973},  {"CHU", 1985},    {"CHUAI", 2007}, {"CHUAN", 2008},
    {"CHUANG", 2015}, {"CHUI", 2021},  {"CHUN", 2026},  {"CHUO", 2033},   {"CI", 2035},    {"CONG", 2047},
    {"CU", 2054},     {"CUAN", 2058},  {"CUI", 2061},   {"CUN", 2069},    {"CUO", 2072},   {"DA", 2078},
    {"DAI", 2084},    {"DAN", 2102},   {"DANG", 2117},  {"DAO", 2122},    {"DE", 2134},    {"DENG", 2137},
    {"DI", 2144},     {"DIAN", 2163},  {"DIAO", 2179},  {"DIE", 2188},    {"DING", 2201},  {"DIU", 2210},
    {"DONG", 2211},   {"DOU", 2221},   {"DU", 2228},    {"DUAN", 2243},   {"DUI", 2249},   {"DUN", 2253},
    {"DUO", 2262},    {"E", 2274},     {"EN", 2287},    {"ER", 2294},     {"FA", 2302},    {"FAN", 2310},
    {"FANG", 2327},   {"FEI", 2338},   {"FEN", 2350},   {"FENG", 2365},   {"FO", 2380},    {"FOU", 2381},
    {"FU", 2382},     {"GAI", 2435},   {"GAN", 2441},   {"GANG", 2452},   {"GAO", 2461},   {"GE", 2471},
    {"GEI", 2488},    {"GEN", 2489},   {"GENG", 2491},  {"GONG", 2504},   {"GOU", 2519},   {"GU", 2528},
    {"GUA", 2546},    {"GUAI", 2552},  {"GUAN", 2555},  {"GUANG", 2566},  {"GUI", 2569},   {"GUN", 2585},
    {"GUO", 2588},    {"HA", 2594},    {"HAI", 2601},   {"HAN", 2608},    {"HANG", 2627},  {"HAO", 2630},
    {"HE", 2639},     {"HEI", 2657},   {"HEN", 2659},   {"HENG", 2663},   {"HONG", 2668},  {"HOU", 2677},
    {"HU", 2684},     {"HUA", 2708},   {"HUAI", 2717},  {"HUAN", 2722},   {"HUANG", 2736}, {"HUI", 2750},
    {"HUN", 2771},    {"HUO", 2777},   {"JI", 2787},    {"JIA", 2846},    {"JIAN", 2863},  {"JIANG", 2909},
    {"JIAO", 2922},   {"JIE", 2950},   {"JIN", 2977},   {"JING", 3003},   {"JIONG", 3028}, {"JIU", 3030},
    {"JU", 3047},     {"JUAN", 3072},  {"JUE", 3079},   {"JUN", 3089},    {"KA", 3106},    {"KAI", 3110},
    {"KAN", 3115},    {"KANG", 3121},  {"KAO", 3128},   {"KE", 3132},     {"KEN", 3147},   {"KENG", 3151},
    {"KONG", 3153},   {"KOU", 3157},   {"KU", 3161},    {"KUA", 3168},    {"KUAI", 3173},  {"KUAN", 3177},
    {"KUANG", 3179},  {"KUI", 3187},   {"KUN", 3204},   {"KUO", 3208},    {"LA", 3212},    {"LAI", 3219},
    {"LAN", 3222},    {"LANG", 3237},  {"LAO", 3244},   {"LE", 3253},     {"LEI", 3255},   {"LENG", 3266},
    {"LI", 3269},     {"LIA", 3309},   {"LIAN", 3310},  {"LIANG", 3324},  {"LIAO", 3335},  {"LIE", 3348},
    {"LIN", 3353},    {"LING", 3364},  {"LIU", 3379},   {"LONG", 3390},   {"LOU", 3405},   {"LU", 3411},
    {"LUAN", 3445},   {"LUE", 3451},   {"LUN", 3453},   {"LUO", 3460},    {"MA", 3472},    {"MAI", 3481},
    {"MAN", 3487},    {"MANG", 3502},  {"MAO", 3508},   {"ME", 3520},     {"MEI", 3521},   {"MEN", 3537},
    {"MENG", 3540},   {"MI", 3548},    {"MIAN", 3562},  {"MIAO", 3571},   {"MIE", 3579},   {"MIN", 3581},
    {"MING", 3587},   {"MIU", 3593},   {"MO", 3594},    {"MOU", 3617},    {"MU", 3620},    {"NA", 3635},
    {"NAI", 3642},    {"NAN", 3647},   {"NANG", 3650},  {"NAO", 3651},    {"NE", 3656},    {"NEI", 3657},
    {"NEN", 3659},    {"NENG", 3660},  {"NI", 3661},    {"NIAN", 3672},   {"NIANG", 3679}, {"NIAO", 3681},
    {"NIE", 3683},    {"NIN", 3690},   {"NING", 3691},  {"NIU", 3703},    {"NONG", 3707},  {"NU", 3711},
    {"NUAN", 3715},   {"NUE", 3716},   {"NUO", 3718},   {"O", 3722},      {"OU", 3723},    {"PA", 3730},
    {"PAI", 3736},    {"PAN", 3742},   {"PANG", 3750},  {"PAO", 3755},    {"PEI", 3762},   {"PEN", 3771},
    {"PENG", 3773},   {"PI", 3787},    {"PIAN", 3810},  {"PIAO", 3814},   {"PIE", 3818},   {"PIN", 3820},
    {"PING", 3825},   {"PO", 3834},    {"POU", 3842},   {"PU", 3843},     {"QI", 3858},    {"QIA", 3894},
    {"QIAN", 3903},   {"QIANG", 3925}, {"QIAO", 3933},  {"QIE", 3948},    {"QIN", 3953},   {"QING", 3964},
    {"QIONG", 3977},  {"QIU", 3979},   {"QU", 3987},    {"QUAN", 4006},   {"QUE", 4017},   {"QUN", 4025},
    {"RAN", 4027},    {"RANG", 4031},  {"RAO", 4036},   {"RE", 4039},     {"REN", 4041},   {"RENG", 4051},
    {"RI", 4053},     {"RONG", 4054},  {"ROU", 4064},   {"RU", 4067},     {"RUAN", 4077},  {"RUI", 4079},
    {"RUN", 4082},    {"RUO", 4084},   {"SA", 4086},    {"SAI", 4089},    {"SAN", 4093},   {"SANG", 4103},
    {"SAO", 4106},    {"SE", 4110},    {"SEN", 4113},   {"SENG", 4114},   {"SHA", 4115},   {"SHAI", 4124},
    {"SHAN", 4126},   {"SHANG", 4142}, {"SHAO", 4150},  {"SHE", 4161},    {"SHEN", 4173},  {"SHENG", 4189},
    {"SHI", 4206},    {"SHOU", 4253},  {"SHU", 4263},   {"SHUA", 4302},   {"SHUAI", 4304}, {"SHUAN", 4308},
    {"SHUANG", 4310}, {"SHUI", 4313},  {"SHUN", 4317},  {"SHUO", 4321},   {"SI", 4325},    {"SONG", 4341},
    {"SOU", 4349},    {"SU", 4353},    {"SUAN", 4365},  {"SUI", 4368},    {"SUN", 4379},   {"SUO", 4382},
    {"TA", 4390},     {"TAI", 4405},   {"TAN", 4414},   {"TANG", 4432},   {"TAO", 4445},   {"TE", 4456},
    {"TENG", 4457},   {"TI", 4461},    {"TIAN", 4476},  {"TIAO", 4484},   {"TIE", 4489},   {"TING", 4492},
    {"TONG", 4508},   {"TOU", 4521},   {"TU", 4525},    {"TUAN", 4536},   {"TUI", 4538},   {"TUN", 4544},
    {"TUO", 4547},    {"WA", 4558},    {"WAI", 4565},   {"WAN", 4567},    {"WANG", 4584},  {"WEI", 4594},
    {"WEN", 4633},    {"WENG", 4643},  {"WO", 4646},    {"WU", 4655},     {"XI", 4684},    {"XIA", 4725},
    {"XIAN", 4738},   {"XIANG", 4764}, {"XIAO", 4784},  {"XIE", 4809},    {"XIN", 4829},   {"XING", 4839},
    {"XIONG", 4854},  {"XIU", 4861},   {"XU", 4870},    {"XUAN", 4889},   {"XUE", 4905},   {"XUN", 4911},
    {"YA", 4925},     {"YAN", 4941},   {"YANG", 4974},  {"YAO", 4991},    {"YE", 5012},    {"YI", 5027},
    {"YIN", 5080},    {"YING", 5102},  {"YO", 5120},    {"YONG", 5121},   {"YOU", 5136},   {"YU", 5156},
    {"YUAN", 5207},   {"YUE", 5227},   {"YUN", 5237},   {"ZA", 5249},     {"ZAI", 5252},   {"ZAN", 5259},
    {"ZANG", 5263},   {"ZAO", 5266},   {"ZE", 5280},    {"ZEI", 5284},    {"ZEN", 5285},   {"ZENG", 5286},
    {"ZHA", 5290},    {"ZHAI", 5310},  {"ZHAN", 5316},  {"ZHANG", 5333},  {"ZHAO", 5348},  {"ZHE", 5358},
    {"ZHEN", 5368},   {"ZHENG", 5384}, {"ZHI", 5405},   {"ZHONG", 5448},  {"ZHOU", 5459},  {"ZHU", 5473},
    {"ZHUA", 5505},   {"ZHUAI", 5507}, {"ZHUAN", 5508}, {"ZHUANG", 5514}, {"ZHUI", 5521},  {"ZHUN", 5527},
    {"ZHUO", 5529},   {"ZI", 5540},    {"ZONG", 5555},  {"ZOU", 5562},    {"ZU", 5566},    {"ZUAN", 5574},
    {"ZUI", 5576},    {"ZUN", 5580},   {"ZUO", 5582},
};
// The last range has no successor to end it, so its end is given here; "ZUO" covers 5582 to 5589.
constexpr int kLevel1Last = 5589;

// Level-1 codes that the ranges leave out; their syllables come with the explicit entries.
constexpr int kBetweenRanges[] = {1738, 2053, 2101, 2288, 2289, 2290, 2291,
                                  2292, 2293, 2301, 2433, 2434, 4808};

// Explicit entries, consulted before the ranges: level-2 characters (areas 56 to 87, ordered by
// radical), code 2294 and the codes above.
struct Entry {
    // The same area * 100 + position form as in the ranges.
    int code;
    const char* syllable;
};

// If a code appears twice, the later entry wins, because the entries are copied into the table in
// order.
constexpr Entry kEntries[] = {
#include "foundation/pinyin/pinyin_entries.inc"
};

// Without this check such a code would take the syllable of the range before it: 1738 lies between
// "BENG" at 1732 and "BI" at 1739 and would read "BENG". The linear search costs nothing at run
// time, as it is used only while the compiler builds the table.
constexpr bool IsBetweenRanges(int code) {
    for (int left_out : kBetweenRanges) {
        if (left_out == code) return true;
    }
    return false;
}

using SyllableTable = std::array<const char*, kSlots>;

// One slot per code, so that a lookup is a single index.
constexpr SyllableTable BuildSyllableTable() {
    // Every slot starts as a null pointer, which SyllableOf takes to mean that the code has no
    // syllable.
    SyllableTable table{};
    constexpr std::size_t kRanges = std::size(kLevel1Ranges);
    for (std::size_t r = 0; r < kRanges; ++r) {
        // The end is exclusive, hence the + 1 for the last range: it stops before 5590.
        const int end = r + 1 < kRanges ? kLevel1Ranges[r + 1].first : kLevel1Last + 1;
        for (int code = kLevel1Ranges[r].first; code < end; ++code) {
            if (IsValidCode(code) && !IsBetweenRanges(code)) table[SlotOf(code)] = kLevel1Ranges[r].syllable;
        }
    }
    // This has to come after the ranges so that an entry overrides them: 2294 is also the first
    // code of "ER", and its entry replaces what the range wrote there.
    for (const Entry& entry : kEntries) table[SlotOf(entry.code)] = entry.syllable;
    return table;
}

// Starts must rise strictly. A start equal to or below the one before it would leave the earlier
// range empty, and its syllable would silently be missing from the table.
constexpr bool RangesAscend() {
    for (std::size_t r = 1; r < std::size(kLevel1Ranges); ++r) {
        if (kLevel1Ranges[r].first <= kLevel1Ranges[r - 1].first) return false;
    }
    return true;
}

// BuildSyllableTable does not check the entries' codes itself, and an invalid one such as 1695
// would overwrite another character's slot. An empty syllable would write no letter at all, where
// a code without a syllable at least leaves a mark.
constexpr bool EntriesValid() {
    for (const Entry& entry : kEntries) {
        if (!IsValidCode(entry.code) || entry.syllable[0] == '\0') return false;
    }
    return true;
}

// The count has to be changed along with the table, so a row lost in an edit stops the build.
static_assert(std::size(kLevel1Ranges) == 393 && RangesAscend());
static_assert(EntriesValid());

// Being constexpr, the table is ready before any code runs and does not depend on the order in
// which static objects are initialised.
constexpr SyllableTable kSyllables = BuildSyllableTable();

constexpr std::string_view kNoSyllable = "?";

// The view points at a string literal, so it stays valid for the whole run. The code is checked
// before the lookup, since an invalid one could index outside the table or hit another character's
// slot.
std::string_view SyllableOf(int code) {
    if (!IsValidCode(code)) return kNoSyllable;
    const char* syllable = kSyllables[static_cast<std::size_t>(SlotOf(code))];
    return syllable != nullptr ? std::string_view(syllable) : kNoSyllable;
}

// With every flag at 0 "ZHANG" is written as "zhang"; upper_first makes it "Zhang", upper_first
// with initials_only "Z", and spaced adds a space after either.
void AppendSyllable(const PinyinOptions& options, std::string_view syllable, std::wstring& out) {
    std::size_t length = syllable.size();
    if (options.initials_only != 0 && length > 0) length = 1;
    // The table holds capitals; +32 makes them small letters (and '?' an underscore).
    for (std::size_t k = 0; k < length; ++k) {
        wchar_t c = static_cast<unsigned char>(syllable[k]);
        // The first letter follows upper_first and the others upper_rest. A "?" has one character,
        // so upper_first decides whether it stays '?' or becomes '_' (63 + 32 = 95).
        if (k == 0 ? options.upper_first == 0 : options.upper_rest == 0) c += 32;
        out.push_back(c);
    }
    if (options.spaced != 0) out.push_back(L' ');
}

constexpr bool IsGbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
// Trail bytes from 0x40 to 0x7E are also ASCII characters, so what a byte means can be told only
// by walking the text from its start.
constexpr bool IsGbkTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

}  // namespace

std::string ToAnsiString(std::wstring_view text) {
    return platform::EncodeFromWide(text, platform::Charset::Cp936);
}

// Gives the syllable in the table's capitals, as no options apply here. Copying byte by byte into
// wide characters is enough for ASCII syllables.
std::wstring LookupPinyinSyllable(int code) {
    const std::string_view syllable = SyllableOf(code);
    return std::wstring(syllable.begin(), syllable.end());
}

// For example, 啊 is encoded as B0 A1, or 176 and 161, which gives (176 - 160) * 100 + (161 - 160)
// = 1601. That is "A", written as "a" when the flags are 0.
std::wstring ConvertToPinyin(const PinyinOptions& options, std::wstring_view text) {
    const std::string bytes = ToAnsiString(text);
    // Where plain char is signed, bytes from 0x80 up would be negative and pass the ASCII test
    // below, hence the unsigned view.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();

    std::wstring out;
    out.reserve(n * 4);  // at most "ZHUANG " per two bytes, two characters per ASCII byte
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = b[i];
        // The case flags and initials_only do not touch ASCII. The '?' that stands for a character
        // outside GBK also takes this branch, so it stays '?' and never becomes '_'.
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            if (options.spaced != 0) out.push_back(L' ');
            ++i;
            continue;
        }
        // A lead byte at the very end has no partner; the length test keeps the read inside the
        // text, and the byte is then skipped as a single one.
        if (i + 1 < n && IsGbkLead(lead) && IsGbkTrail(b[i + 1])) {
            const unsigned char trail = b[i + 1];
            // A GB2312 character has both bytes above 0xA0; any other GBK character is dropped
            // whole, so that its trail byte is never read as a character of its own.
            if (lead > 0xA0 && trail > 0xA0) {
                // Both bytes lie between 0xA1 and 0xFE here, so area and position each fall within
                // 1 to 94 and the code is valid. A symbol still has no syllable and comes out as
                // '?' or '_'.
                AppendSyllable(options, SyllableOf((lead - 160) * 100 + (trail - 160)), out);
            }
            i += 2;
            continue;
        }
        ++i;  // a single byte such as 0x80 (the euro sign): nothing is written
    }
    return out;
}

}  // namespace kesto
