// Importing a CSV file of 20,000 messages into the simulated phone through the import window
// (reading, conversion, 2,000 restore requests, the progress messages shown), against the floor:
// the same 2,000 requests with their contents built beforehand, sent by a bare DoRequest loop.
// Also the file read alone (CCSVFile rows), in MB/s.
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "connection/socket/device_connection_manager.h"
#include "foundation/csv/csv_file.h"
#include "harness/compare.h"
#include "pages/csv/batched_import.h"
#include "pages/csv/import_progress_wnd.h"
#include "pages/csv/sms_csv_row.h"
#include "phonesim/link/link_server.h"
#include "phonesim/model/phone_model.h"
#include "phonesim/sms/sms_phone.h"
#include "platform/ui/UIlib.h"
#include "shell/app/ui_poster.h"
#include "shell/controls/shell_controls.h"
#include "support/temp_dirs.h"

namespace {

using namespace kesto;
constexpr int kMessages = 20000;

// The index goes into the number, the time and the text, so no two rows are alike: for 7 they hold
// +86138007 and 140000007. The text mixes Chinese and ASCII, so the conversion meets both.
std::vector<std::wstring> Row(int i) {
    const std::wstring n = std::to_wstring(i);
    return {n,    L"\t+8613800" + n, L"0", L"\t14000000" + n, L"0", L"1", L"-1", L"1", L"0", L"",
            L"您的验证码是 " + n + L"，请在十分钟内输入。Meeting moved to 4pm.", L"\t+8613800100500", L"0"};
}

void WriteFile(const std::filesystem::path& path) {
    CCSVFile file(path.wstring(), true);
    // The header has 15 cells, the last holding the message count as text, while a message row has
    // 13.
    std::vector<std::wstring> header(14, L"column");
    header.push_back(std::to_wstring(kMessages));
    file.WriteRow(header);
    for (int i = 1; i <= kMessages; ++i) file.WriteRow(Row(i));
}

// The 2,000 request contents as the import builds them.
std::vector<std::string> Contents(const std::filesystem::path& path) {
    CCSVFile file(path.wstring(), false);
    std::vector<std::wstring> row;
    // Reads the header and drops it; it must not become a message.
    file.ReadRow(row);
    std::vector<std::string> contents;
    json::Array batch;
    while (file.ReadRow(row)) {
        batch.Insert(pages::SmsRestoreRecord(row));
        // A content is stored only when its batch is full, so kMessages has to be a multiple of
        // kSmsRowsPerRequest. With 20,000 messages in 2,000 requests a batch holds ten rows; a
        // shorter last batch would be left out and the floor's count check would fail.
        if (batch.Size() == pages::kSmsRowsPerRequest) {
            contents.push_back(pages::ArrayText(batch));
            batch = json::Array();
        }
    }
    return contents;
}

// Keeps what both measurements share: one CSV file, one simulated phone server and one connection.
// The constructor needs the listening port before it can set the address, and the written file
// before it can build the floor's contents.
class Bench {
public:
    Bench() : server_(model_) {
        const uint16_t port = server_.Listen();
        manager_ = std::make_unique<connection::DeviceConnectionManager>(names_);
        manager_->SetAddress("127.0.0.1", port);
        WriteFile(file_);
        contents_ = Contents(file_);
        shell::SetWindowPoster(&poster_);
    }
    // Clears the global pointer before poster_ is destroyed with the other members, so nothing is
    // left pointing at a dead poster.
    ~Bench() { shell::SetWindowPoster(nullptr); }

    // A fresh phone for every run, so that each one stores exactly the file's messages.
    phonesim::SmsPhone& FreshPhone() {
        // Earlier phones stay in phones_ until the end, so replacing the hook never leaves it tied
        // to a destroyed phone. Holding them by pointer keeps the returned reference valid when
        // the vector grows.
        phones_.emplace_back(std::make_unique<phonesim::SmsPhone>());
        server_.SetRequestHook(phones_.back()->Hook());
        return *phones_.back();
    }

    // The time covers the whole life of the window, from creation through the import to its
    // destruction, with the UI loop turning on this thread.
    double Ours() {
        phonesim::SmsPhone& phone = FreshPhone();
        const double seconds = bench::Seconds([&] {
            auto* window = new pages::ImportProgressWnd(pages::ImportProgressWnd::kSms, file_.wstring(), manager_.get());
            const DuiLib::HWND h = window->Create(0, L"导入短信", DuiLib::WS_POPUP, 0, 0, 0, 0, 0);
            DuiLib::CControlUI* text = window->GetPaintManager()->FindControl(L"text_import_progress");
            // The import counts as finished when the progress text reads 20000/20000, so a change
            // to that text's format would leave the loop waiting forever.
            const std::wstring done = std::to_wstring(kMessages) + L"/" + std::to_wstring(kMessages);
            while (text->GetText() != done.c_str()) DuiLib::RunLoopIteration(true);
            DuiLib::DestroyWindow(h);
        });
        // The count must match exactly, so lost messages and surplus ones both fail the run.
        bench::Require(phone.Count() == kMessages, "the window's import stored every message");
        return seconds;
    }

    double Floor() {
        phonesim::SmsPhone& phone = FreshPhone();
        // Every request carries the total number of requests as text, here 2000, not its own
        // index.
        const std::string meta = std::to_string(contents_.size());
        const double seconds = bench::Seconds([&] {
            for (const std::string& content : contents_) {
                phonedata::CSmsRestoreCommand command(meta, content);
                phonedata::SmsRestoreProcessor processor(nullptr);
                manager_->DoRequest(&command, &processor);
                // Checked after each request, so a failure stops at the request that caused it
                // rather than showing up later as a wrong count.
                bench::Require(processor.GetErrorCode() == 0, "a floor request succeeded");
            }
        });
        bench::Require(phone.Count() == kMessages, "the floor stored every message");
        return seconds;
    }

    double ReadAlone() const {
        return bench::Seconds([&] {
            CCSVFile file(file_.wstring(), false);
            std::vector<std::wstring> row;
            size_t rows = 0;
            while (file.ReadRow(row)) ++rows;
            // The header is counted as well, so 20,001 rows are expected.
            bench::Require(rows == kMessages + 1, "every row read");
        });
    }
    double FileBytes() const { return static_cast<double>(std::filesystem::file_size(file_)); }

private:
    // Members are initialised in this order: file_ takes its path from dir_, and server_ is built
    // on model_, so neither pair can be swapped.
    test::TempDir dir_{"kesto-csv-bench"};
    std::filesystem::path file_ = dir_.path() / "sms.csv";
    phonesim::PhoneModel model_;
    phonesim::LinkServer server_;
    std::deque<std::string> names_;
    std::unique_ptr<connection::DeviceConnectionManager> manager_;
    std::vector<std::string> contents_;
    std::vector<std::unique_ptr<phonesim::SmsPhone>> phones_;
    shell::UiWindowPoster poster_;
};

}  // namespace

int main() {
    shell::RegisterShellControls();
    DuiLib::UseHeadlessBackend();
    DuiLib::CPaintManagerUI::SetInstancePath(DuiLib::Utf8ToWide(test::StagedProgramDir().string()).c_str());
    // The variable doesn't get in the way of the bench:: calls below, as a name before :: is
    // looked up only among namespaces, types and templates.
    Bench bench;
    const bench::Comparison comparison =
        bench::Alternate([&] { return bench.Ours(); }, [&] { return bench.Floor(); });
    std::vector<double> reads;
    for (int i = 0; i < 5; ++i) reads.push_back(bench.ReadAlone());
    const double seconds = bench::Median(reads);
    char figure[64];
    // Uses the median of the five reads, with a megabyte of 1,000,000 bytes.
    std::snprintf(figure, sizeof figure, "%.1f MB/s", bench.FileBytes() / seconds / 1e6);
    bench::ReportFigure("CSV file read alone, 20,000 messages", figure, "-");
    const double ours = bench::Median(comparison.ours);
    // A median import of 4 s would print 5000 messages/s.
    std::snprintf(figure, sizeof figure, "%.0f messages/s", kMessages / ours);
    bench::ReportFigure("CSV import of 20,000 messages through the window", figure, "-");
    // The exit code depends on the ratio to the floor alone; the two figures above are
    // informative.
    return bench::Report("CSV import of 20,000 messages vs bare DoRequest loop (floor)", comparison,
                         bench::Reference::Floor)
               ? 0
               : 1;
}
