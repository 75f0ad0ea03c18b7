// Sorting the phone's app list of 2,000 apps: system apps first, then descending pinyin of the
// label. Ours computes each label's pinyin once; the reference converts both labels on every
// comparison. Alternated; both must give the same order.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "foundation/pinyin/pinyin.h"
#include "foundation/text/text_convert.h"
#include "harness/compare.h"
#include "services/apps/package_processors.h"

namespace {

using kesto::services::TaskRecords;

TaskRecords MakeApps(int count) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> area(0xB0, 0xD7), position(0xA1, 0xF9), length(2, 6);
    TaskRecords records;
    for (int i = 0; i < count; ++i) {
        std::string gb;
        for (int n = length(random); n > 0; --n) {
            gb += static_cast<char>(area(random));
            gb += static_cast<char>(position(random));
        }
        auto record = std::make_unique<DownloadTaskInfo>();
        record->title = kesto::AnsiToUnicode(gb);
        auto app = std::make_shared<AppInfo>();
        app->packageName = "com.bench.n" + std::to_string(i);
        app->systemApp = i % 4 == 0;
        record->app = app;
        records.push_back(std::move(record));
    }
    return records;
}

TaskRecords Copy(const TaskRecords& records) {
    TaskRecords copy;
    for (const auto& r : records) copy.push_back(std::make_unique<DownloadTaskInfo>(*r));
    return copy;
}

void ReferenceSort(TaskRecords& records) {
    const kesto::PinyinOptions options{1, 1, 0, 0};
    std::stable_sort(records.begin(), records.end(), [&](const auto& a, const auto& b) {
        const bool sa = a->GetAppInfo()->systemApp != 0, sb = b->GetAppInfo()->systemApp != 0;
        if (sa != sb) return sa;
        return kesto::ConvertToPinyin(options, a->title) > kesto::ConvertToPinyin(options, b->title);
    });
}

bool SameOrder(const TaskRecords& a, const TaskRecords& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i]->GetAppInfo()->packageName != b[i]->GetAppInfo()->packageName) return false;
    return true;
}

}  // namespace

int main() {
    const TaskRecords apps = MakeApps(2000);
    TaskRecords expected = Copy(apps);
    ReferenceSort(expected);
    // Each run sorts a fresh copy (made outside the timing) and must give the reference's order.
    auto run = [&](void (*sort)(TaskRecords&)) {
        TaskRecords copy = Copy(apps);
        const double t = kesto::bench::Timed([&] {
            sort(copy);
            return true;
        });
        return SameOrder(copy, expected) ? t : -1;
    };
    const auto c = kesto::bench::Alternate([&] { return run(kesto::services::SortAppRecords); },
                                           [&] { return run(ReferenceSort); });
    return kesto::bench::Report("app list sort of 2,000 apps vs pinyin per comparison", c) ? 0 : 1;
}
