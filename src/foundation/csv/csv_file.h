#pragma once
// The comma-separated files with which contacts and messages are exported and imported.
//
// Written files are UTF-8 with a byte order mark and CR LF line ends. Files are read either as
// such (the mark present) or, without the mark, as narrow "ANSI" (GB18030) text. A line feed
// inside a field travels in the file as a carriage return inside a quoted field, so every row
// stays on one physical line.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Raised when a CSV file cannot be opened, read or written.
class CCSVFileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by ReadRow and ReadLine when a line is longer than the limit set with SetMaxLineBytes.
class CCSVLineTooLong : public CCSVFileException {
public:
    using CCSVFileException::CCSVFileException;
};

class CCSVFile {
public:
    // Opens `path` for writing (created or truncated) when `write` is true, else for reading.
    // Throws CCSVFileException when the file cannot be opened.
    CCSVFile(std::wstring_view path, bool write);
    CCSVFile(const CCSVFile&) = delete;
    CCSVFile& operator=(const CCSVFile&) = delete;
    virtual ~CCSVFile();

    // 1 when the file starts with EF BB BF, 0 when it does not (shorter files included), -1 when
    // it cannot be opened.
    static int HasUtf8Bom(std::wstring_view path);

    // Lines longer than this many bytes (line end not counted) make reading throw CCSVLineTooLong;
    // no limit unless set.
    void SetMaxLineBytes(size_t bytes) { maxLineBytes_ = bytes; }

    // Reads the next row into `fields` (exactly one element per field afterwards); false at the
    // end of the file, `fields` then unchanged.
    bool ReadRow(std::vector<std::wstring>& fields);
    // Writes the fields as one row.
    void WriteRow(const std::vector<std::wstring>& fields);

    // One line of text without its line end; false at the end of the file.
    virtual bool ReadLine(std::wstring& line);
    // Writes the text as it is (a line feed becomes CR LF in the file).
    virtual void WriteLine(std::wstring_view text);

private:
    struct FileCloser {
        void operator()(std::FILE* file) const;
    };

    std::filesystem::path path_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    int bomState_ = -1;
    std::string buffer_;
    size_t maxLineBytes_ = static_cast<size_t>(-1);
};
