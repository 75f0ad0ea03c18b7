/*
 * Turns the counters of a running import into the numbers and texts a window shows; the only state
 * changed is the caller's `shown`. Row sums are formed in 64 bits, so adding the parts cannot
 * overflow. SMS cuts the percentage down and completes on the row count, while contacts rounds it
 * and completes on 100 percent.
 */
#include "pages/csv/import_progress_view.h"

#include <algorithm>

namespace kesto::pages {

namespace {

std::wstring Fraction(int64_t done, int32_t all) { return std::to_wstring(done) + L"/" + std::to_wstring(all); }

// done ÷ all in single precision (1 when nothing was announced).
float Ratio(int64_t done, int32_t all) { return all > 0 ? static_cast<float>(done) / static_cast<float>(all) : 1.0f; }

int32_t Clamp(float percent) { return static_cast<int32_t>(std::clamp(percent, 0.0f, 100.0f)); }

std::wstring SmsSummary(const RestoreProgress& progress) {
    if (progress.count <= 0) return L"已为您导入" + std::to_wstring(progress.total) + L"条短信";
    return L"已导入" + std::to_wstring(progress.total) + L"条短信，为您忽略" + std::to_wstring(progress.count) +
           L"条重复短信";
}

std::wstring ContactsSummary(int32_t rowCount, int32_t duplicates, int32_t skipped) {
    // What remains of the announced rows counts as imported: 100 rows with 3 duplicates and 2
    // skipped give 95.
    const int64_t imported = int64_t{rowCount} - duplicates - skipped;
    std::wstring text = L"已为您导入" + std::to_wstring(imported) + L"个联系人";
    if (duplicates != 0) text += L", 忽略" + std::to_wstring(duplicates) + L"条重复联系人";
    if (skipped > 0) text += L",跳过" + std::to_wstring(skipped) + L"条联系人";
    return text;
}

}  // namespace

ImportProgressView SmsImportView(const RestoreProgress& progress, int32_t rowCount, int32_t skipped) {
    const int64_t done = int64_t{progress.start} + skipped;
    ImportProgressView view;
    // Cut down, not rounded: 299 of 300 shows 99. With no rows announced Ratio gives 1, and 0 of 0
    // is complete at once.
    view.percent = Clamp(Ratio(done, rowCount) * 100.0f);
    view.progressText = Fraction(done, rowCount);
    if (done >= rowCount) {
        view.complete = true;
        view.status = L"导入短信完成";
        view.summary = SmsSummary(progress);
    }
    return view;
}

ImportProgressView ContactsImportView(int32_t start, int32_t rowCount, int32_t duplicates, int32_t skipped,
                                      int32_t& shown) {
    const int64_t value = int64_t{start} + duplicates + skipped;
    // A smaller value than before leaves the maximum in place: 40 after 55 keeps 55.
    shown = static_cast<int32_t>(std::clamp<int64_t>(std::max<int64_t>(shown, value), INT32_MIN, INT32_MAX));
    ImportProgressView view;
    // The added half rounds to the nearest percent: 299 of 300 is 99.67, becomes 100.17 and is
    // clamped to 100. The import then counts as complete, and `shown` moves up to 300 before the
    // fraction is written.
    view.percent = Clamp(Ratio(shown, rowCount) * 100.0f + 0.5f);
    if (view.percent == 100) shown = rowCount;
    view.progressText = Fraction(shown, rowCount);
    if (view.percent == 100) {
        view.complete = true;
        view.status = L"导入联系人完成";
        view.summary = ContactsSummary(rowCount, duplicates, skipped);
    }
    return view;
}

}  // namespace kesto::pages
