/*
 * Maps a file to a language name through two constant tables, first by how its name ends and then,
 * if no ending fits, by the interpreter on a "#!" first line. A name match wins without the first
 * line being looked at. When neither table fits, the result is an empty string.
 */
#include "pembit/syntax/languages.h"

#include <array>

namespace pembit::syntax {

namespace {

// In kPrograms `suffix` holds a whole program name and is compared for equality, not as an ending.
struct ByName {
  std::string_view suffix;  // a file name ending so, after a "/" or a "." when it begins with one
  std::string_view language;
};

constexpr std::array kNames = {
    ByName{".c", "c"},          ByName{".h", "c"},          ByName{".cc", "cpp"},     ByName{".cpp", "cpp"},
    ByName{".cxx", "cpp"},      ByName{".hh", "cpp"},       ByName{".hpp", "cpp"},    ByName{".hxx", "cpp"},
    ByName{".py", "python"},    ByName{".pyi", "python"},   ByName{".sh", "bash"},    ByName{".bash", "bash"},
    ByName{".bashrc", "bash"},  ByName{".profile", "bash"}, ByName{".json", "json"},  ByName{".go", "go"},
    ByName{".rs", "rust"},      ByName{".js", "javascript"}, ByName{".mjs", "javascript"},
    ByName{".cjs", "javascript"}, ByName{".jsx", "javascript"}, ByName{".lua", "lua"}, ByName{".yaml", "yaml"},
    ByName{".yml", "yaml"},     ByName{".mk", "make"},      ByName{"/Makefile", "make"}, ByName{"/makefile", "make"},
    ByName{"/GNUmakefile", "make"},
};

// Interpreters of a "#!" line, by the program's name (after env).
constexpr std::array kPrograms = {
    ByName{"python", "python"}, ByName{"python3", "python"}, ByName{"python2", "python"}, ByName{"sh", "bash"},
    ByName{"bash", "bash"},     ByName{"dash", "bash"},      ByName{"ksh", "bash"},       ByName{"zsh", "bash"},
    ByName{"node", "javascript"}, ByName{"lua", "lua"},      ByName{"make", "make"},
};

// The line must begin with "#!", as two characters are dropped unchecked. "#!/usr/bin/env -S
// python3 -u" gives "python3"; the result is a view into `line`.
std::string_view programOf(std::string_view line) {
  line.remove_prefix(2);
  auto word = [&line]() {
    const std::size_t a = line.find_first_not_of(" \t");
    if (a == std::string_view::npos) return std::string_view{};
    line.remove_prefix(a);
    // For the last word the search gives npos, which min cuts to the line's end.
    const std::size_t e = std::min(line.find_first_of(" \t"), line.size());
    const std::string_view w = line.substr(0, e);
    line.remove_prefix(e);
    return w;
  };
  std::string_view prog = word();
  prog = prog.substr(prog.rfind('/') == std::string_view::npos ? 0 : prog.rfind('/') + 1);
  if (prog == "env") {
    prog = word();
    while (prog.starts_with('-')) prog = word();
  }
  return prog;
}

}  // namespace

std::string languageFor(std::string_view fileName, std::string_view firstLine) {
  // The added slash lets a bare "Makefile" match "/Makefile", while "MyMakefile" still does not.
  const std::string path = "/" + std::string(fileName);
  for (const ByName& n : kNames)
    if (std::string_view(path).ends_with(n.suffix)) return std::string(n.language);
  if (firstLine.starts_with("#!")) {
    std::string_view prog = programOf(firstLine);
    for (const ByName& p : kPrograms)
      if (prog == p.suffix) return std::string(p.language);
    // python3.11 and the like.
    if (prog.starts_with("python")) return "python";
  }
  return {};
}

}  // namespace pembit::syntax
