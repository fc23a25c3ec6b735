// The editor's commands that involve the shell: running a command and
// showing its output, filtering lines through a command, reading a command's
// output and writing lines to a command, and the interactive shell. Line
// numbers from the ex dispatcher are one-based; `count` is the number of
// addresses given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pembit/core/editor.h"
#include "pembit/core/shellio.h"
#include "pembit/text/fileformat.h"

namespace pembit {

// What "%" and "#" stand for when there is no such name, in a command as in
// a file name.
inline constexpr std::string_view kNoFileName = "E499: No file name to substitute for '%'";
inline constexpr std::string_view kNoAltName = "E194: No alternate file name to substitute for '#'";

// The text with each "!" replaced by the last command, "%" by the file's name
// and "#" by the alternate one, each name quoted for the interpreter; "\!",
// "\%" and "\#" are literal.
[[nodiscard]] Result<std::string> expandBang(const Editor& e, std::string_view text);
// The command to run for a typed text, remembered as the last command.
[[nodiscard]] Result<std::string> shellCommand(Editor& e, std::string_view text);

struct commandOutput {
  Decoding output;        // decoded as the bytes of a file would be
  std::size_t bytes = 0;  // none: no lines, whatever `output` holds
  std::optional<Error> err;
  bool tooLarge = false;  // stopped past the output limit; no output kept
};
// Runs a command with `input` (none: an immediate end of input) and its
// output decoded while it arrives, the lines numbered from `firstId` on. Only
// the user's interrupt or the editor's end stops it, and the output passing
// the shell's limit.
commandOutput runCommand(Editor& e, const std::string& command, ByteReader* input,
                         std::uint64_t firstId);
// The bytes of a command's output, as it wrote them.
std::string outputBytes(const commandOutput& ran);
// The output as lines (one final line feed dropped), then the failure.
std::vector<std::string> outputLines(std::string_view output, const std::optional<Error>& err);

// Replaces the zero-based lines first..last by the command's output.
[[nodiscard]] Status filter(Editor& e, std::int64_t first, std::int64_t last, const std::string& command);
// :r !command
[[nodiscard]] Status readCommand(Editor& e, std::int64_t from, std::int64_t to, std::int64_t count, std::string_view text);

// Runs a command on a console that takes over the screen: the head lines
// first, then the output; its input is `input` when given, else what the
// user types. Ends with the continue prompt.
void onConsole(Editor& e, const std::string& command, const std::vector<std::string>& heads,
               ByteReader* input);
// :! with or without a range; a command's failure shows on its console.
[[nodiscard]] Status bang(Editor& e, std::int64_t from, std::int64_t to, std::int64_t count, std::string_view text);
// :w !command: the lines (the whole buffer without a range) as the input.
[[nodiscard]] Status writeToCommand(Editor& e, std::int64_t from, std::int64_t to, std::int64_t count,
                                    std::string_view text);
// :shell
[[nodiscard]] Status runShell(Editor& e);

}  // namespace pembit
