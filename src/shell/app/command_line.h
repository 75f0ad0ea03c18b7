#pragma once
// The program's command line as one text, in the form starters and the hand-over block use: the
// arguments joined by blanks and quoted by the rules the other side splits them with.
//
// Splitting: blanks and tabs separate arguments. The first argument (the program) runs to the next
// blank, or, when it begins with a quote, to the next quote; nothing in it is escaped. In the
// others, a quote switches quoting on and off, two quotes inside a quoted run give one literal
// quote and end the run, 2n backslashes before a quote give n backslashes, 2n+1 give n and a
// literal quote, and backslashes before anything else stay as they are.

#include <string>
#include <string_view>
#include <vector>

namespace kesto::shell {

// Joins `arguments` so that CommandLineToArgv gives them back. The program (the first) cannot
// carry a quote: its quotes are left out.
std::wstring ArgvToCommandLine(const std::vector<std::wstring>& arguments);

// Splits a command line into its arguments: none for an empty text; a text that begins with a
// blank has an empty program.
std::vector<std::wstring> CommandLineToArgv(std::wstring_view commandLine);

// This process's arguments as wide text (argv[0] first); bytes that are not UTF-8 become '?'.
std::vector<std::wstring> OwnCommandLineArguments();

}  // namespace kesto::shell
