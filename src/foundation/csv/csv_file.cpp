#include "foundation/csv/csv_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "foundation/log.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"

namespace {

using kesto::platform::Charset;

constexpr char kBom[] = "\xEF\xBB\xBF";

std::string Describe(const char* what, const std::filesystem::path& path, int error) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

void StoreField(std::wstring&& field, size_t index, std::vector<std::wstring>& fields) {
    for (auto& c : field) {
        if (c == L'\r') c = L'\n';
    }
    if (index < fields.size()) {
        fields[index] = std::move(field);
    } else {
        fields.push_back(std::move(field));
    }
}

// Fields are separated by commas. A field that starts with a double quote runs to the next single
// double quote (two in a row stand for one) and the character after it is skipped; the quotes of
// other fields are ordinary characters. A comma at the very end of the line is followed by an
// empty field. Carriage returns inside fields become line feeds.
void SplitLine(std::wstring_view line, std::vector<std::wstring>& fields) {
    size_t count = 0;
    size_t pos = 0;
    const size_t end = line.size();
    while (pos < end) {
        std::wstring field;
        bool endedByComma = false;
        if (line[pos] == L'"') {
            ++pos;
            while (pos < end) {
                const wchar_t c = line[pos];
                if (c != L'"') {
                    field.push_back(c);
                    ++pos;
                } else if (pos + 1 < end && line[pos + 1] == L'"') {
                    field.push_back(L'"');
                    pos += 2;
                } else {
                    ++pos;  // the closing quote
                    if (pos < end) endedByComma = line[pos++] == L',';
                    break;
                }
            }
        } else {
            const size_t comma = line.find(L',', pos);
            if (comma == std::wstring_view::npos) {
                field.assign(line.substr(pos));
                pos = end;
            } else {
                field.assign(line.substr(pos, comma - pos));
                pos = comma + 1;
                endedByComma = true;
            }
        }
        StoreField(std::move(field), count++, fields);
        if (endedByComma && pos == end) StoreField(std::wstring(), count++, fields);
    }
    fields.resize(count);
}

bool NeedsQuotes(const std::wstring& field) { return field.find_first_of(L",\"\n\r") != std::wstring::npos; }

// The text of one row, ending with a line feed. Fields holding a comma, a double quote, a line
// feed or a carriage return are quoted, their quotes doubled and their line feeds written as
// carriage returns, so the row stays on one physical line.
std::wstring JoinRow(const std::vector<std::wstring>& fields) {
    std::wstring row;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) row.push_back(L',');
        const std::wstring& field = fields[i];
        if (!NeedsQuotes(field)) {
            row += field;
            continue;
        }
        bool lineFeedReplaced = false;
        row.push_back(L'"');
        for (const wchar_t c : field) {
            if (c == L'"') {
                row += L"\"\"";
            } else if (c == L'\n') {
                row.push_back(L'\r');
                lineFeedReplaced = true;
            } else {
                row.push_back(c);
            }
        }
        row.push_back(L'"');
        if (lineFeedReplaced) {
            KLOG_DEBUG("CSV field %zu: line feeds written as carriage returns.", i);
        }
    }
    row.push_back(L'\n');
    return row;
}

}  // namespace

void CCSVFile::FileCloser::operator()(std::FILE* file) const {
    if (file && std::fclose(file) != 0) KLOG_DEBUG("An exception to close CSV file...");
}

CCSVFile::CCSVFile(std::wstring_view path, bool write) : path_(kesto::platform::FsPath(path)) {
    if (write) {
        file_.reset(std::fopen(path_.c_str(), "wb"));
        if (!file_) throw CCSVFileException(Describe("cannot create", path_, errno));
        if (std::fwrite(kBom, 1, 3, file_.get()) != 3 || std::fflush(file_.get()) != 0) {
            throw CCSVFileException(Describe("cannot write", path_, errno));
        }
        return;
    }
    bomState_ = HasUtf8Bom(path);
    file_.reset(kesto::platform::OpenRegularFileStream(path_, kesto::platform::LinkAtName::kFollow));
    if (!file_) throw CCSVFileException(Describe("cannot open", path_, errno));
    if (bomState_ == 1 && std::fseek(file_.get(), 3, SEEK_SET) != 0) {
        throw CCSVFileException(Describe("cannot read", path_, errno));
    }
}

CCSVFile::~CCSVFile() = default;

int CCSVFile::HasUtf8Bom(std::wstring_view path) {
    const std::optional<std::string> head = kesto::platform::ReadRegularFileHead(
        kesto::platform::FsPath(path), 3, kesto::platform::LinkAtName::kFollow);
    if (!head) return -1;
    return head->size() == 3 && std::memcmp(head->data(), kBom, 3) == 0 ? 1 : 0;
}

bool CCSVFile::ReadLine(std::wstring& line) {
    if (!file_) return false;
    buffer_.clear();
    int c = 0;
    bool any = false;
    while ((c = getc_unlocked(file_.get())) != EOF) {
        any = true;
        if (c == '\n') break;
        // One byte of slack for the CR of a CR LF line end.
        if (buffer_.size() > maxLineBytes_) throw CCSVLineTooLong(Describe("line too long in", path_, EFBIG));
        buffer_.push_back(static_cast<char>(c));
    }
    if (std::ferror(file_.get())) throw CCSVFileException(Describe("cannot read", path_, errno));
    if (!any) return false;
    if (c == '\n' && !buffer_.empty() && buffer_.back() == '\r') buffer_.pop_back();
    if (buffer_.size() > maxLineBytes_) throw CCSVLineTooLong(Describe("line too long in", path_, EFBIG));
    line = kesto::platform::DecodeToWide(buffer_, bomState_ == 1 ? Charset::Utf8 : Charset::Gb18030);
    return true;
}

void CCSVFile::WriteLine(std::wstring_view text) {
    if (!file_) throw CCSVFileException("CSV file not open: " + path_.string());
    std::wstring withLineEnds;
    withLineEnds.reserve(text.size() + 2);
    for (const wchar_t c : text) {
        if (c == L'\n') withLineEnds.push_back(L'\r');
        withLineEnds.push_back(c);
    }
    const std::string bytes = kesto::platform::EncodeFromWide(withLineEnds, Charset::Utf8);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size() ||
        std::fflush(file_.get()) != 0) {
        throw CCSVFileException(Describe("cannot write", path_, errno));
    }
}

bool CCSVFile::ReadRow(std::vector<std::wstring>& fields) {
    std::wstring line;
    if (!ReadLine(line)) return false;
    SplitLine(line, fields);
    return true;
}

void CCSVFile::WriteRow(const std::vector<std::wstring>& fields) { WriteLine(JoinRow(fields)); }
