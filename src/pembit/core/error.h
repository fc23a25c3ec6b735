// Errors are values: a message, and for file-system errors the system's code
// so that callers can tell "does not exist" apart.
#pragma once

#include <version>
#if defined(__cpp_lib_expected)
#include <expected>
#else
#include "corvane/screen/expected_compat.h"
#endif
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <utility>

namespace pembit {

struct Error {
  std::string message;
  std::error_code code{};  // set for operating-system errors

  Error() = default;
  explicit Error(std::string m, std::error_code c = {}) : message(std::move(m)), code(c) {}
  bool notFound() const { return code == std::errc::no_such_file_or_directory; }
  // The end of input from the terminal, which ends the editor normally.
  bool endOfInput = false;
  // A program that ended by a signal (on Windows, with a status of the
  // system's, such as an interrupt's), not by its own choice.
  bool bySignal = false;
};

// A result that must be looked at: dropping one is a compile error under
// -Werror. Success converts to true.
template <class T>
struct [[nodiscard]] Result : std::expected<T, Error> {
  using std::expected<T, Error>::expected;
  constexpr Result() = default;
  constexpr Result(std::expected<T, Error> e) : std::expected<T, Error>(std::move(e)) {}  // NOLINT
};
using Status = Result<void>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error(std::move(message))); }

// What the exception being handled says, as an error: a thread hands what
// its work threw to its owner this way, and a write says why it put the old
// file back. Call only inside a handler.
inline Error thrownError() noexcept {
  try {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      return Error("out of memory");
    } catch (const std::system_error& e) {
      return Error(e.what(), e.code());
    } catch (const std::exception& e) {
      return Error(e.what());
    } catch (...) {
      return Error("unknown failure");
    }
  } catch (...) {
    return Error("out of memory");  // no room for the message itself: a short one needs none
  }
}

}  // namespace pembit
