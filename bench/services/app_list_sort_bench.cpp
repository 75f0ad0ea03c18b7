// Sorting the phone's app list of 2,000 apps: system apps first, then descending pinyin of the
// label. The reference is the plain way to write it: each label's pinyin computed once into a
// key array, the positions sorted on those keys, the records moved into that order. Alternated;
// both must give the same order.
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
    std::vector<std::wstring> keys;
    std::vector<char> system;
    keys.reserve(records.size());
    system.reserve(records.size());
    for (const auto& record : records) {
        keys.push_back(kesto::ConvertToPinyin(options, record->title));
        system.push_back(record->GetAppInfo()->systemApp != 0);
    }
    std::vector<std::size_t> order(records.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (system[a] != system[b]) return system[a] != 0;
        return keys[a] > keys[b];
    });
    TaskRecords sorted;
    sorted.reserve(records.size());
    for (std::size_t i : order) sorted.push_back(std::move(records[i]));
    records = std::move(sorted);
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
    return kesto::bench::Report("app list sort of 2,000 apps vs keys computed once", c) ? 0 : 1;
}
