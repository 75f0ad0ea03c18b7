/*
 * Converts between an argument list and one command line, with quoting rules under which the
 * reader undoes what the writer did. The first item is the program and follows simpler rules
 * without escapes; later items use backslash escapes and quotes. QuoteProgram therefore pairs with
 * ReadProgram, and QuoteArgument with ReadArgument, so a change to one side needs the same change
 * on the other. OwnCommandLineArguments skips the joined form and only decodes the process's
 * arguments.
 */
#include "shell/app/command_line.h"

#include "platform/os/encoding.h"
#include "platform/os/own_arguments.h"

namespace kesto::shell {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring QuoteProgram(const std::wstring& program) {
    std::wstring text;
    for (wchar_t c : program)
        if (c != L'"') text += c;
    const bool needsQuotes = text.empty() || text.find_first_of(L" \t") != std::wstring::npos;
    return needsQuotes ? L'"' + text + L'"' : text;
}

std::wstring QuoteArgument(const std::wstring& argument) {
    // An empty argument must be written as "" or it would vanish between the blanks.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            // Held back until the next character shows whether the run stands before a quote.
            ++backslashes;
            continue;
        }
        // Backslashes count double only where a quote follows them.
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        text += c;
        backslashes = 0;
    }
    text.append(2 * backslashes, L'\\');  // before the closing quote
    return text + L'"';
}

// The program: up to the next blank, or between quotes; no escapes. `at` moves past it.
std::wstring ReadProgram(std::wstring_view line, std::size_t& at) {
    // Needs a non-empty line, which CommandLineToArgv ensures. A line that starts with a blank
    // yields an empty program.
    const bool quoted = line[at] == L'"';
    const std::size_t start = quoted ? at + 1 : at;
    std::size_t end = start;
    while (end < line.size() && (quoted ? line[end] != L'"' : !IsBlank(line[end]))) ++end;
    // Steps over the closing quote; without one the program runs to the end of the line.
    at = quoted && end < line.size() ? end + 1 : end;
    return std::wstring(line.substr(start, end - start));
}

// One later argument starting at `at` (not a blank); `at` moves past it.
std::wstring ReadArgument(std::wstring_view line, std::size_t& at) {
    std::wstring argument;
    bool quoted = false;
    while (at < line.size() && (quoted || !IsBlank(line[at]))) {
        const wchar_t c = line[at];
        if (c == L'\\') {
            std::size_t run = 0;
            while (at < line.size() && line[at] == L'\\') ++run, ++at;
            const bool beforeQuote = at < line.size() && line[at] == L'"';
            // Three backslashes before a quote give one backslash and a literal quote; two give
            // one backslash and leave the quote to open or close quoting. Elsewhere a run is kept
            // whole, as in \\server.
            argument.append(beforeQuote ? run / 2 : run, L'\\');
            if (beforeQuote && run % 2 == 1) argument += line[at++];
        } else if (c == L'"') {
            // A doubled quote inside quotes gives one literal quote and ends the quoting: "a""b c"
            // reads as a"b and then c.
            if (quoted && at + 1 < line.size() && line[at + 1] == L'"') {
                argument += L'"';
                quoted = false;
                at += 2;
            } else {
                quoted = !quoted;
                ++at;
            }
        } else {
            argument += c;
            ++at;
        }
    }
    return argument;
}

}  // namespace

std::wstring ArgvToCommandLine(const std::vector<std::wstring>& arguments) {
    std::wstring line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) line += L' ';
        line += i == 0 ? QuoteProgram(arguments[i]) : QuoteArgument(arguments[i]);
    }
    return line;
}

std::vector<std::wstring> CommandLineToArgv(std::wstring_view commandLine) {
    std::vector<std::wstring> arguments;
    if (commandLine.empty()) return arguments;
    std::size_t at = 0;
    arguments.push_back(ReadProgram(commandLine, at));
    for (;;) {
        while (at < commandLine.size() && IsBlank(commandLine[at])) ++at;
        // Trailing blanks add no argument.
        if (at >= commandLine.size()) return arguments;
        arguments.push_back(ReadArgument(commandLine, at));
    }
}

std::vector<std::wstring> OwnCommandLineArguments() {
    std::vector<std::wstring> arguments;
    for (const std::string& bytes : platform::OwnArguments())
        arguments.push_back(platform::DecodeToWide(bytes, platform::Charset::Utf8));
    return arguments;
}

}  // namespace kesto::shell
