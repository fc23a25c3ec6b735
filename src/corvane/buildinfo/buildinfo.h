// Which build a program is: the version, the commit and its time, whether the
// tree was dirty, when it was built, and the maker's own libraries in it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::buildinfo {

// A point in time as it was written: shown in its own zone, never converted.
struct Time {
  bool set = false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::string show() const;  // "2006-01-02 15:04"
  friend bool operator==(const Time&, const Time&) = default;
};

// Parses RFC 3339 ("2006-01-02T15:04:05Z", fractions and offsets allowed).
Time parseRFC3339(std::string_view s);

struct Module {
  std::string Path;
  std::string Name;
  std::string Version;
  std::string Commit;
  Time time;
  bool Modified = false;
  bool Local = false;
};

struct Info {
  std::string Path;
  std::string Name;
  std::string Version;
  std::string Commit;
  Time time;
  bool Modified = false;
  Time Built;
  std::vector<Module> Modules;

  std::string Line() const;
  std::string Verbose() const;
};

// What the build system records in the program.
struct Dependency {
  std::string path;
  std::string version;
  std::optional<std::string> replacement;  // the replacement's version, when replaced
};
struct Record {
  std::string path;
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<Dependency> deps;
};

struct local {
  std::string Commit;
  Time time;
  bool Modified = false;
};

struct Pseudo {
  std::string Version;
  std::string Commit;
  Time time;
};

// The module path prefixes of the maker's own code.
inline constexpr std::string_view OwnPrefixes[2] = {"corvane.dev/", "pembit.dev/"};

Info From(const std::optional<Record>& record, std::string name, std::string version,
          std::string_view built, std::string_view stamp);
std::map<std::string, local> parseStamp(std::string_view stamp);
Pseudo pseudo(std::string_view version);
std::string previous(std::string_view version);
std::string row(int width, std::string_view name, std::string_view version, std::string_view commit,
                const Time& t, bool modified, bool isLocal);

// The build's own record and link-time texts (generated at build time).
std::optional<Record> buildRecord();
std::string_view linkVersion();
std::string_view linkBuilt();
std::string_view linkStamp();

// From applied to this build's record.
Info Read(std::string name, std::string version);

}  // namespace corvane::buildinfo
