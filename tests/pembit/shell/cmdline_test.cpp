/*
 * Checks how arguments, commands and file names become command lines, with tables of inputs and
 * the exact text expected. Three kinds of quoting are kept apart: the standard one for a program's
 * arguments, the one for cmd.exe and the one for a POSIX shell. On Windows the first table is also
 * joined into one line and split again by the system, so a row added there is tested in both
 * directions.
 */
#include "pembit/shell/cmdline.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// shellapi.h builds on windows.h
#include <shellapi.h>
#endif

namespace pembit {
namespace {

struct QuoteCase {
  std::string arg, quoted;
};

// A backslash is special just before a double quote, the closing one included. A blank, a tab or a
// quote makes an argument need quotes, and so does being empty, as it would otherwise vanish from
// the line.
const QuoteCase kQuoteCases[] = {
    {"dir", "dir"},
    {"", "\"\""},
    {"a b", "\"a b\""},
    {"tab\there", "\"tab\there\""},
    {"say \"hi\"", "\"say \\\"hi\\\"\""},
    {"C:\\dir\\", "C:\\dir\\"},              // no blank: as it is
    {"C:\\my dir\\", "\"C:\\my dir\\\\\""},  // doubled before the closing quote
    {"a\\\\b c", "\"a\\\\b c\""},            // not before a quote: kept
    {"a\\\"b", "\"a\\\\\\\"b\""},            // before a quote: doubled, plus one
    {"x\"", "\"x\\\"\""},
    {"grüße \"ü\"", "\"grüße \\\"ü\\\"\""},
};

TEST(CommandLine, StandardQuoting) {
  for (const QuoteCase& c : kQuoteCases) EXPECT_EQ(quoteArg(c.arg), c.quoted) << c.arg;
  EXPECT_EQ(joinArgs({"C:\\Program Files\\x.exe", "/C", "dir"}),
            "\"C:\\Program Files\\x.exe\" /C dir");
}

TEST(CommandLine, InterpreterLines) {
  // cmd.exe is known by the last part of its path, in either case. Its command goes between the
  // outer quotes as typed, since /S makes it strip just the first and the last quote. Another
  // interpreter gets the command as one standard argument.
  const struct {
    std::string interp, command, line;
  } cases[] = {
      {"cmd.exe", "dir", "cmd.exe /S /C \"dir\""},
      {"C:\\Windows\\system32\\CMD.EXE", "echo \"a b\" & exit 3",
       "C:\\Windows\\system32\\CMD.EXE /S /C \"echo \"a b\" & exit 3\""},
      {"C:\\Program Files\\cmd.exe", "x", "\"C:\\Program Files\\cmd.exe\" /S /C \"x\""},
      {"tcc.exe", "echo \"a\"", "tcc.exe /C \"echo \\\"a\\\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(commandLineFor(c.interp, c.command), c.line) << c.command;
  EXPECT_EQ(interactiveLineFor("cmd.exe"), "cmd.exe /Q");
}

// File names of every kind, for both quotings.
struct NameCase {
  std::string name, sh, cmd;
};

// Nothing can be escaped inside single quotes, so for sh the quote in it's closes the word, adds
// \' and opens it again. For cmd a backslash is a plain separator and stays bare, while a slash,
// which can start an option, brings quotes.
const NameCase kNameCases[] = {
    {"main.c", "main.c", "main.c"},
    {"src/a-b_c.d+e,f:g@h", "src/a-b_c.d+e,f:g@h", "\"src/a-b_c.d+e,f:g@h\""},
    {"grüße.txt", "grüße.txt", "grüße.txt"},
    {"my file", "'my file'", "\"my file\""},
    {"it's", "'it'\\''s'", "\"it's\""},
    {"$HOME*?[x]", "'$HOME*?[x]'", "\"$HOME*?[x]\""},
    {"a;b&c|d>e<f", "'a;b&c|d>e<f'", "\"a;b&c|d>e<f\""},
    {"~user", "'~user'", "\"~user\""},
    {"back\\slash", "'back\\slash'", "back\\slash"},
    {"C:\\Program Files\\x.c", "'C:\\Program Files\\x.c'", "\"C:\\Program Files\\x.c\""},
    {"100%", "100%", "\"100%\""},
    {"tab\there\nline", "'tab\there\nline'", "\"tab\there\nline\""},
};

TEST(CommandLine, FileNamesAsWords) {
  for (const NameCase& c : kNameCases) {
    EXPECT_EQ(shQuote(c.name), c.sh) << c.name;
    EXPECT_EQ(cmdQuote(c.name), c.cmd) << c.name;
  }
}

#ifdef _WIN32
// The system's own splitter takes every quoted argument back unchanged.
TEST(CommandLine, SystemSplitsItBack) {
  // The splitter reads the program's name by other rules than the arguments, so a plain name
  // stands first and the comparison starts at index 1.
  std::vector<std::string> args{"prog.exe"};
  for (const QuoteCase& c : kQuoteCases) args.push_back(c.arg);
  const std::string line = joinArgs(args);
  // Given an explicit length, the count leaves out the closing zero; the wstring adds its own.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()), w.data(), n);
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(w.c_str(), &argc);
  ASSERT_NE(argv, nullptr);
  ASSERT_EQ(static_cast<std::size_t>(argc), args.size());
  for (int i = 1; i < argc; ++i) {
    // With -1 the count includes the closing zero, so the string is made one shorter and the zero
    // lands on its own terminator.
    const int m = ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string back(static_cast<std::size_t>(m - 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, back.data(), m, nullptr, nullptr);
    EXPECT_EQ(back, args[static_cast<std::size_t>(i)]);
  }
  ::LocalFree(argv);
}
#endif

}  // namespace
}  // namespace pembit
