// The terminfo parameter-string interpreter: one pass over the string into
// one output buffer. Every malformed operator consumes input and is dropped,
// never reported.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "corvane/term/terminfo.h"

namespace corvane::term {

namespace {

// A stack entry or variable: isStr tells which of n and s counts. The default is the integer 0,
// which is also what an empty stack and an unset variable yield.
struct Value {
  bool isStr = false;
  std::int64_t n = 0;
  std::string s;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal integer, or 0 when the text is not one.
std::int64_t atoi64(std::string_view t) {
  // One sign, then digits to the very end: "-12" gives -12, but "12x" gives 0, not 12. The sum is
  // unsigned, so too many digits wrap instead of overflowing a signed type.
  std::size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  if (i == t.size()) return 0;
  std::uint64_t v = 0;
  for (; i < t.size(); ++i) {
    if (!isDigit(t[i])) return 0;
    v = v * 10 + static_cast<std::uint64_t>(t[i] - '0');
  }
  return static_cast<std::int64_t>(neg ? 0 - v : v);
}

// Popping an empty stack yields 0, so operators need no check for missing operands. popInt and
// popStr convert between number and text, whichever way the value was pushed.
class Stack {
 public:
  void push(std::int64_t n) { v_.push_back(Value{false, n, {}}); }
  void push(Value v) { v_.push_back(std::move(v)); }
  bool empty() const { return v_.empty(); }
  Value pop() {
    if (v_.empty()) return Value{};
    Value v = std::move(v_.back());
    v_.pop_back();
    return v;
  }
  std::int64_t popInt() {
    Value v = pop();
    return v.isStr ? atoi64(v.s) : v.n;
  }
  std::string popStr() {
    Value v = pop();
    return v.isStr ? v.s : std::to_string(v.n);
  }

 private:
  std::vector<Value> v_;
};

// Wrapping arithmetic: the parameter language has no overflow errors.
std::int64_t wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }
// Arithmetic goes through unsigned because signed overflow is undefined in C++, while unsigned
// overflow wraps.
std::uint64_t u(std::int64_t v) { return static_cast<std::uint64_t>(v); }

// Length of a format at s[i] (after "%" or "%:"): flags, digits and dots,
// and a conversion; 0 when there is no valid conversion.
std::size_t formatLength(std::string_view s, std::size_t i) {
  // The count includes the conversion letter: for "-5d" it is 3. Digits and dots are taken in any
  // mixture, so "1.2.3d" passes here too.
  std::size_t j = i;
  while (j < s.size() && (s[j] == '-' || s[j] == '+' || s[j] == '#' || s[j] == ' ')) ++j;
  while (j < s.size() && (isDigit(s[j]) || s[j] == '.')) ++j;
  if (j < s.size() && std::string_view("doxXs").find(s[j]) != std::string_view::npos) return j - i + 1;
  return 0;
}

// Skips forward from i to just after the matching "%;" (or, when `elseToo`,
// a "%e" at the starting level). Returns the new position.
std::size_t skip(std::string_view s, std::size_t i, bool elseToo) {
  // level counts the "%?" met on the way, so the "%e" and "%;" of a nested conditional are passed
  // over.
  int level = 0;
  while (i < s.size()) {
    if (s[i] != '%' || i + 1 >= s.size()) {
      ++i;
      continue;
    }
    const char c = s[i + 1];
    // Both characters go at once, so in "%%;" the second percent sign cannot pair with the
    // semicolon.
    i += 2;
    if (c == '?') {
      ++level;
    } else if (c == ';') {
      // This ends the conditional we started in, also when a "%e" was wanted: a conditional
      // without an else part resumes here.
      if (level == 0) return i;
      --level;
    } else if (c == 'e' && elseToo && level == 0) {
      return i;
    }
  }
  return i;
}

// For width and prec, -1 means not given. For prec that differs from 0: an explicit 0 prints no
// digit for the value 0 and cuts a string to nothing.
struct Spec {
  bool minus = false, plus = false, space = false, hash = false, zero = false;
  int width = -1, prec = -1;
  char conv = 0;
};

// Parses "%flags width.prec conv"; false when a digit run is longer than three.
bool parseSpec(std::string_view f, Spec& sp) {
  // This runs before any number is built, so width and precision stay at 999 or less; that bounds
  // the padding and keeps the int sums below from overflowing.
  for (std::size_t i = 0, run = 0; i < f.size(); ++i) {
    run = isDigit(f[i]) ? run + 1 : 0;
    if (run > 3) return false;
  }
  std::size_t i = (!f.empty() && f[0] == '%') ? 1 : 0;
  for (; i < f.size(); ++i) {
    const char c = f[i];
    if (c == '-') sp.minus = true;
    else if (c == '+') sp.plus = true;
    else if (c == ' ') sp.space = true;
    else if (c == '#') sp.hash = true;
    else break;
  }
  // The zero is noted but not consumed; the width loop reads it again harmlessly: "05" sets the
  // flag and gives width 5.
  if (i < f.size() && f[i] == '0') sp.zero = true;
  if (i < f.size() && isDigit(f[i])) {
    sp.width = 0;
    while (i < f.size() && isDigit(f[i])) sp.width = sp.width * 10 + (f[i++] - '0');
  }
  if (i < f.size() && f[i] == '.') {
    ++i;
    sp.prec = 0;
    while (i < f.size() && isDigit(f[i])) sp.prec = sp.prec * 10 + (f[i++] - '0');
  }
  // The last character is taken, not the one at i, so the conversion is still found after a second
  // dot that the parsing above stopped at.
  sp.conv = i < f.size() ? f.back() : 0;
  return true;
}

// The sign comes separately so that zeros can go between it and the digits: -42 in width 6 with
// the zero flag gives "-00042". Left alignment wins over zero fill, and a body wider than the
// width is never cut.
void pad(std::string& out, std::string_view body, const Spec& sp, std::string_view sign, bool zeroOK) {
  const std::size_t len = sign.size() + body.size();
  const std::size_t w = sp.width > 0 ? static_cast<std::size_t>(sp.width) : 0;
  const std::size_t fill = w > len ? w - len : 0;
  if (sp.minus) {
    out.append(sign).append(body).append(fill, ' ');
  } else if (sp.zero && zeroOK) {
    out.append(sign).append(fill, '0').append(body);
  } else {
    out.append(fill, ' ').append(sign).append(body);
  }
}

void formatInt(std::string& out, const Spec& sp, std::int64_t v) {
  const bool neg = v < 0;
  // Negating as unsigned gives the right magnitude even for the smallest int64, whose positive
  // value does not fit the signed type.
  std::uint64_t mag = neg ? 0 - u(v) : u(v);
  const int base = sp.conv == 'o' ? 8 : (sp.conv == 'x' || sp.conv == 'X') ? 16 : 10;
  const char* digits = sp.conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  // Digits are stored lowest first and copied out backwards below. The longest case, 64 bits in
  // octal, takes 22 of them.
  char buf[80];
  int n = 0;
  do {
    buf[n++] = digits[mag % static_cast<unsigned>(base)];
    mag /= static_cast<unsigned>(base);
  } while (mag);
  std::string body;
  if (sp.prec == 0 && v == 0) n = 0;  // an explicit zero precision prints no digit for 0
  // Precision is a minimum number of digits: 7 with precision 3 gives "007".
  for (int k = n; k < sp.prec; ++k) body += '0';
  for (int k = n - 1; k >= 0; --k) body += buf[k];
  std::string sign = neg ? "-" : sp.plus ? "+" : sp.space ? " " : "";
  // Octal gets a leading zero only if the digits lack one. The hex prefix joins the sign, so zero
  // fill goes after it: 255 with "%#06x" gives "0x00ff".
  if (sp.hash) {
    if (base == 8 && (body.empty() || body[0] != '0')) body.insert(0, "0");
    if (base == 16) sign += sp.conv == 'X' ? "0X" : "0x";
  }
  // A given precision turns zero fill off, so the padding is then spaces.
  pad(out, body, sp, sign, sp.prec < 0);
}

void formatStr(std::string& out, const Spec& sp, std::string_view v) {
  // Precision is a maximum here, counted in bytes.
  if (sp.prec >= 0 && static_cast<std::size_t>(sp.prec) < v.size()) v = v.substr(0, static_cast<std::size_t>(sp.prec));
  pad(out, v, sp, "", true);
}

}  // namespace

std::string sprintf(std::string_view format, std::int64_t value) {
  Spec sp;
  std::string out;
  if (!parseSpec(format, sp)) return out;
  if (sp.conv == 's')
    formatStr(out, sp, std::to_string(value));
  else
    formatInt(out, sp, value);
  return out;
}

std::string sprintf(std::string_view format, std::string_view value) {
  Spec sp;
  std::string out;
  if (!parseSpec(format, sp)) return out;
  if (sp.conv == 's')
    formatStr(out, sp, value);
  else
    formatInt(out, sp, atoi64(value));
  return out;
}

// Runs the string in one pass without building a syntax tree: "%t" and "%e" simply move i forward
// past the branch not taken. The parameters, variables and stack are local, so nothing carries
// over to the next call. Output is appended, and what `out` already holds stays.
void TParmTo(std::string& out, std::string_view s, std::span<const std::int64_t> params) {
  // Parameters not passed read as 0, and those after the ninth are ignored.
  std::array<std::int64_t, 9> p{};
  for (std::size_t k = 0; k < params.size() && k < 9; ++k) p[k] = params[k];
  // Slots 0 to 25 are a to z, and 26 to 51 are A to Z.
  std::array<std::optional<Value>, 52> vars{};
  auto varIndex = [](char c) -> int {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return 26 + (c - 'A');
    return -1;
  };
  Stack st;
  std::string fmt;
  std::size_t i = 0;
  while (i < s.size()) {
    const char ch = s[i];
    // "$<5>" vanishes from the output; without a closing ">" the dollar sign is ordinary text.
    if (ch == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      const std::size_t close = s.find('>', i + 2);
      if (close != std::string_view::npos) {
        i = close + 1;  // delays are dropped
        continue;
      }
    }
    // A percent sign at the very end has no operator and is printed as it is.
    if (ch != '%' || i + 1 >= s.size()) {
      out += ch;
      ++i;
      continue;
    }
    const char op = s[i + 1];
    i += 2;
    switch (op) {
      case '%': out += '%'; break;
      case 'c': out += static_cast<char>(st.popInt() & 0xFF); break;
      case 's':
        // An empty stack prints nothing here, whereas "%d" would print 0.
        if (!st.empty()) out += st.popStr();
        break;
      case 'p':
        // The digit is consumed only when it is 1 to 9; any other character stays in the string as
        // text.
        if (i < s.size() && s[i] >= '1' && s[i] <= '9') st.push(p[static_cast<std::size_t>(s[i++] - '1')]);
        break;
      case 'P':
      case 'g':
        if (i >= s.size()) break;
        if (const int v = varIndex(s[i]); v >= 0) {
          if (op == 'P')
            vars[static_cast<std::size_t>(v)] = st.pop();
          else
            st.push(vars[static_cast<std::size_t>(v)].value_or(Value{}));
        }
        ++i;
        break;
      case '\'':
        // Without the closing quote only the two operator characters are dropped, and what follows
        // is treated as text.
        if (i + 1 < s.size() && s[i + 1] == '\'') {
          // The cast keeps bytes above 127 positive where char is signed.
          st.push(static_cast<unsigned char>(s[i]));
          i += 2;
        }
        break;
      case '{': {
        const std::size_t close = s.find('}', i);
        if (close == std::string_view::npos) return;  // the rest is dropped
        st.push(atoi64(s.substr(i, close - i)));
        i = close + 1;
        break;
      }
      case 'l': {
        // Checked first because popping an empty stack yields the number 0, whose text "0" has
        // length 1, not 0.
        if (st.empty()) {
          st.push(0);
          break;
        }
        Value v = st.pop();
        st.push(static_cast<std::int64_t>(v.isStr ? v.s.size() : std::to_string(v.n).size()));
        break;
      }
      case '+': case '-': case '*': case '/': case 'm':
      case '&': case '|': case '^': case '=': case '<': case '>': case 'A': case 'O': {
        // The top of the stack is the right operand, so y is popped first: "%p1%{8}%-" means p1
        // minus 8.
        const std::int64_t y = st.popInt(), x = st.popInt();
        std::int64_t r = 0;
        switch (op) {
          case '+': r = wrap(u(x) + u(y)); break;
          case '-': r = wrap(u(x) - u(y)); break;
          case '*': r = wrap(u(x) * u(y)); break;
          // Division by -1 is done as a wrapping negation, since the smallest int64 divided by -1
          // overflows and can trap. The remainder below avoids the same case.
          case '/': r = y == 0 ? 0 : y == -1 ? wrap(0 - u(x)) : x / y; break;
          case 'm': r = (y == 0 || y == -1) ? 0 : x % y; break;
          case '&': r = x & y; break;
          case '|': r = x | y; break;
          case '^': r = x ^ y; break;
          case '=': r = x == y; break;
          case '<': r = x < y; break;
          case '>': r = x > y; break;
          case 'A': r = x != 0 && y != 0; break;
          case 'O': r = x != 0 || y != 0; break;
        }
        st.push(r);
        break;
      }
      case '!': st.push(st.popInt() == 0); break;
      case '~': st.push(~st.popInt()); break;
      // Changes the parameters themselves, so it affects only the "%p" operators that come after
      // it.
      case 'i':
        p[0] = wrap(u(p[0]) + 1);
        p[1] = wrap(u(p[1]) + 1);
        break;
      case '?':
      case ';':
        break;
      case 't':
        // A true condition just runs on. A false one resumes after the matching "%e", where a
        // further condition and "%t" may follow as an else-if, or after "%;".
        if (st.popInt() == 0) i = skip(s, i, true);
        break;
      // Running into "%e" means that the then part was just executed, so everything up to the
      // closing "%;" is skipped.
      case 'e': i = skip(s, i, false); break;
      case ':': {
        // The colon lets a format begin with "-" or "+", which would otherwise be read as
        // subtraction or addition.
        const std::size_t n = formatLength(s, i);
        if (n == 0) break;  // "%:" dropped, the rest is text
        fmt.assign("%").append(s.substr(i, n));
        i += n;
        if (fmt.back() == 's') out += sprintf(fmt, st.popStr());
        else out += sprintf(fmt, st.popInt());
        break;
      }
      default: {
        // A format: flags that do not begin with "-" or "+", digits, a conversion.
        const std::size_t n = formatLength(s, i - 1);
        if (n == 0) break;  // "%" and this character dropped
        fmt.assign("%").append(s.substr(i - 1, n));
        // The first format character was already passed as op, hence one less: for "%3d" n is 2
        // and i moves by 1.
        i += n - 1;
        if (fmt.back() == 's') out += sprintf(fmt, st.popStr());
        else out += sprintf(fmt, st.popInt());
      }
    }
  }
}

std::string TParm(std::string_view s, std::span<const std::int64_t> params) {
  std::string out;
  out.reserve(s.size() + 8);
  TParmTo(out, s, params);
  return out;
}

}  // namespace corvane::term
