/*
 * Turns the build system's record and stamp texts into a version report of one line or several.
 * From is the way in: it parses the build time, takes the program's commit from the record's
 * settings or else from the stamp, and picks out the dependencies under OwnPrefixes, splitting
 * their versions with pseudo. Info::Line and Info::Verbose then format the result. Parsing keeps
 * no state and reports no errors: a text that does not fit gives an unset Time, a dropped stamp
 * entry or an unsplit version, so a bad stamp costs detail and not the report.
 */
#include "corvane/buildinfo/buildinfo.h"

#include <algorithm>
#include <cstdio>

namespace corvane::buildinfo {

namespace {

// Reads exactly n decimal digits from `at`; a sign or a space fails. `out` is written only on
// success, and n is at most 4 here, so v cannot overflow.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

// The month indexes the table, so it must be 1 to 12. 2000 has a 29 February by the 400 rule, 1900
// has none.
int daysIn(int year, int month) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return d[month - 1];
}

// The order matters: && stops at a bad month before daysIn can use it. A leap second, :60, is
// refused.
bool validDate(const Time& t) {
  return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= daysIn(t.year, t.month) &&
         t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

std::string first7(std::string_view s) { return std::string(s.substr(0, 7)); }

}  // namespace

std::string Time::show() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", year, month, day, hour, minute);
  return buf;
}

// All or nothing: a mismatch returns a fresh Time with `set` false, not the half-filled t.
Time parseRFC3339(std::string_view s) {
  Time t;
  // Twenty characters is the shortest form, 19 up to the seconds and a "Z", so the fixed indexes
  // here and s[19] below exist.
  if (s.size() < 20 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') || s[13] != ':' ||
      s[16] != ':')
    return {};
  if (!digits(s, 0, 4, t.year) || !digits(s, 5, 2, t.month) || !digits(s, 8, 2, t.day) ||
      !digits(s, 11, 2, t.hour) || !digits(s, 14, 2, t.minute) || !digits(s, 17, 2, t.second))
    return {};
  std::size_t i = 19;
  if (s[i] == '.') {
    std::size_t j = i + 1;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j == i + 1) return {};
    i = j;
  }
  // The offset is checked but not kept: "2024-05-01T10:00:00+02:00" shows as "2024-05-01 10:00".
  std::string_view zone = s.substr(i);
  int zh = 0, zm = 0;
  if (zone == "Z" || zone == "z") {
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':' &&
             digits(zone, 1, 2, zh) && digits(zone, 4, 2, zm) && zh <= 23 && zm <= 59) {
  } else {
    return {};
  }
  if (!validDate(t)) return {};
  t.set = true;
  return t;
}

// Entries read "path=commit@time", separated by ";", with a "+" after the time for a modified
// tree. One that lacks a part or has a bad time is skipped and the rest still count; a path given
// twice keeps its last valid entry.
std::map<std::string, local> parseStamp(std::string_view stamp) {
  std::map<std::string, local> out;
  while (!stamp.empty()) {
    const std::size_t semi = stamp.find(';');
    std::string_view entry = stamp.substr(0, semi);
    stamp = semi == std::string_view::npos ? std::string_view() : stamp.substr(semi + 1);
    const std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    const std::size_t at = entry.find('@', eq + 1);
    if (at == std::string_view::npos || at == eq + 1) continue;
    local l;
    std::string_view when = entry.substr(at + 1);
    // The "+" has to come off first, as the zone check would refuse it.
    if (!when.empty() && when.back() == '+') {
      l.Modified = true;
      when.remove_suffix(1);
    }
    l.time = parseRFC3339(when);
    if (!l.time.set) continue;
    l.Commit = first7(entry.substr(eq + 1, at - eq - 1));
    out[std::string(entry.substr(0, eq))] = l;
  }
  return out;
}

// Lowers the last number by one: "1.2.4" gives "1.2.3". Without a number to lower (no dot, other
// characters, or a 0 as in "1.3.0") the text comes back unchanged, which pseudo tests for.
std::string previous(std::string_view version) {
  const std::size_t dot = version.rfind('.');
  if (dot == std::string_view::npos) return std::string(version);
  std::string_view num = version.substr(dot + 1);
  // Eighteen digits fit in a long long, so the loop cannot overflow.
  if (num.empty() || num.size() > 18) return std::string(version);
  long long n = 0;
  for (char c : num) {
    if (c < '0' || c > '9') return std::string(version);
    n = n * 10 + (c - '0');
  }
  if (n == 0) return std::string(version);
  return std::string(version.substr(0, dot)) + "." + std::to_string(n - 1);
}

// Splits a Go pseudo-version: "v1.2.4-0.20240102150405-abcdef123456" gives "1.2.3+", "abcdef1" and
// 2024-01-02 15:04. An ordinary version comes back without commit or time.
Pseudo pseudo(std::string_view version) {
  std::string_view v = version;
  if (!v.empty() && v.front() == 'v') v.remove_prefix(1);
  constexpr std::string_view inc = "+incompatible";
  if (v.ends_with(inc)) v.remove_suffix(inc.size());
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const std::size_t dash = v.find('-', at);
    parts.push_back(v.substr(at, dash == std::string_view::npos ? std::string_view::npos : dash - at));
    if (dash == std::string_view::npos) break;
    at = dash + 1;
  }
  if (parts.size() < 3 || parts.back().size() != 12) return {std::string(v), "", {}};
  const std::string commit = first7(parts.back());
  std::string_view stampPart = parts[parts.size() - 2];
  std::string base;
  // The base may hold dashes of its own, so all parts but the last two are joined again.
  for (std::size_t i = 0; i + 2 < parts.size(); ++i) {
    if (i) base += '-';
    base += parts[i];
  }
  std::string shown;
  std::string_view when;
  if (stampPart.size() == 14) {
    shown = "untagged";
    when = stampPart;
  } else if (stampPart.size() == 16 && stampPart.starts_with("0.") && previous(base) != base) {
    // "0." before the stamp means the base is one patch above the last tag, so the tag is one
    // lower.
    shown = previous(base) + "+";
    when = stampPart.substr(2);
  } else {
    // After a pre-release tag the stamp follows ".0.": with base "1.2.3", "rc.1.0.20240102150405"
    // has z at 4 and shows as "1.2.3-rc.1+".
    const std::size_t z = stampPart.rfind(".0.");
    if (z == std::string_view::npos) return {std::string(version), "", {}};
    shown = base + "-" + std::string(stampPart.substr(0, z)) + "+";
    when = stampPart.substr(z + 3);
  }
  Time t;
  if (when.size() != 14 || !digits(when, 0, 4, t.year) || !digits(when, 4, 2, t.month) ||
      !digits(when, 6, 2, t.day) || !digits(when, 8, 2, t.hour) || !digits(when, 10, 2, t.minute) ||
      !digits(when, 12, 2, t.second) || !validDate(t))
    return {std::string(version), "", {}};
  t.set = true;
  return {shown, commit, t};
}

Info From(const std::optional<Record>& record, std::string name, std::string version,
          std::string_view built, std::string_view stamp) {
  Info info;
  info.Name = std::move(name);
  info.Version = std::move(version);
  info.Built = parseRFC3339(built);
  if (!record) return info;
  info.Path = record->path;
  bool haveRevision = false;
  for (const auto& [key, value] : record->settings) {
    if (key == "vcs.revision") {
      info.Commit = first7(value);
      haveRevision = true;
    } else if (key == "vcs.time") {
      info.time = parseRFC3339(value);
    } else if (key == "vcs.modified") {
      info.Modified = value == "true";
    }
  }
  const auto locals = parseStamp(stamp);
  // The recorded revision wins. Without one the stamp replaces commit, time and modified mark
  // together, so that the three describe one state.
  if (auto it = locals.find(info.Path); it != locals.end() && !haveRevision) {
    info.Commit = it->second.Commit;
    info.time = it->second.time;
    info.Modified = it->second.Modified;
  }
  for (const Dependency& d : record->deps) {
    const bool own = std::any_of(std::begin(OwnPrefixes), std::end(OwnPrefixes),
                                 [&](std::string_view p) { return d.path.starts_with(p); });
    if (!own) continue;
    Module m;
    m.Path = d.path;
    m.Name = d.path.substr(d.path.rfind('/') == std::string::npos ? 0 : d.path.rfind('/') + 1);
    // A replacement without a version counts as local source, as "(devel)" does; its commit can
    // then come only from the stamp.
    const std::string v = d.replacement ? *d.replacement : d.version;
    if (v.empty() || v == "(devel)") {
      m.Local = true;
      if (auto it = locals.find(d.path); it != locals.end()) {
        m.Commit = it->second.Commit;
        m.time = it->second.time;
        m.Modified = it->second.Modified;
      }
    } else {
      Pseudo p = pseudo(v);
      m.Version = p.Version;
      m.Commit = p.Commit;
      m.time = p.time;
    }
    info.Modules.push_back(std::move(m));
  }
  return info;
}

std::string Info::Line() const {
  std::string s = Name + " version: " + (Version.empty() ? "unknown" : Version);
  if (!Commit.empty()) s += " (" + Commit + (Modified ? "+" : "") + ")";
  if (Built.set) s += " built: " + Built.show();
  return s;
}

std::string row(int width, std::string_view name, std::string_view version, std::string_view commit,
                const Time& t, bool modified, bool isLocal) {
  std::string s = "  " + std::string(name) + ":";
  // The - 2 leaves out the indent. With width 6 and the name "vi" the sum is 7 - 3, so 4 spaces
  // follow; a name longer than the width gets none.
  s.append(static_cast<std::size_t>(std::max(0, width + 1 - static_cast<int>(s.size() - 2))), ' ');
  s += " ";
  s += isLocal ? "(workspace)" : version.empty() ? "unknown" : std::string(version);
  if (!commit.empty()) s += " (" + std::string(commit) + (modified ? "+" : "") + ")";
  if (t.set) s += " " + t.show();
  return s;
}

std::string Info::Verbose() const {
  // The program's own name counts too, so that both sections line up.
  int width = static_cast<int>(Name.size());
  for (const Module& m : Modules) width = std::max(width, static_cast<int>(m.Name.size()));
  std::string s = "Application:\n";
  s += row(width, Name, Version, Commit, time, Modified, false);
  if (Built.set) s += ", built " + Built.show();
  s += "\n";
  if (!Modules.empty()) {
    s += "Dependencies:\n";
    for (const Module& m : Modules)
      s += row(width, m.Name, m.Version, m.Commit, m.time, m.Modified, m.Local) + "\n";
  }
  return s;
}

}  // namespace corvane::buildinfo
