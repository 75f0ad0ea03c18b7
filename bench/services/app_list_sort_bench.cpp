// Sorting the phone's app list of 2,000 apps: system apps first, then descending pinyin of the
// label. Ours computes each label's pinyin once; the reference converts both labels on every
// comparison. Prints both times in ms and the ratio (reference / ours).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "foundation/pinyin/pinyin.h"
#include "foundation/text/text_convert.h"
#include "services/apps/package_processors.h"

namespace {

using Clock = std::chrono::steady_clock;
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

template <typename Sort>
double BestMs(const TaskRecords& apps, Sort sort, TaskRecords& result) {
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        TaskRecords copy = Copy(apps);
        const auto start = Clock::now();
        sort(copy);
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        result = std::move(copy);
    }
    return best;
}

}  // namespace

int main() {
    const TaskRecords apps = MakeApps(2000);
    TaskRecords ours, reference;
    const double oursMs = BestMs(apps, kesto::services::SortAppRecords, ours);
    const double referenceMs = BestMs(apps, ReferenceSort, reference);
    bool same = ours.size() == reference.size();
    for (size_t i = 0; same && i < ours.size(); ++i) same = ours[i]->GetAppInfo()->packageName == reference[i]->GetAppInfo()->packageName;
    std::printf("app list sort of 2000 apps (best of 5): keys once %.2f ms   pinyin per comparison %.2f ms   ratio %.1f\n",
                oursMs, referenceMs, oursMs > 0 ? referenceMs / oursMs : 0.0);
    if (!same) {
        std::printf("the two sorts disagree\n");
        return 1;
    }
    return 0;
}
