// What file-name words need of Windows: "~" is the user's profile folder,
// and wildcards (* and ?, in the last part of a name) are matched by
// FindFirstFileExW.
#include <algorithm>
#include <vector>

#include "pembit/platform/file_store.h"
#include "pembit/platform/windows/win32.h"

namespace pembit {

Result<std::string> OSFiles::HomeFolder(const std::string& user) {
  // Another user's profile is not the editor's to look for: "~user" stays.
  if (!user.empty()) return fail("no such user: " + user);
  const DWORD n = ::GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
  if (n == 0) return fail("no profile folder");
  std::wstring out(n, L'\0');
  const DWORD m = ::GetEnvironmentVariableW(L"USERPROFILE", out.data(), n);
  if (m == 0 || m >= n) return fail("no profile folder");
  out.resize(m);
  return win::narrow(out);
}

Result<std::vector<std::string>> OSFiles::Glob(const std::string& pattern) {
  // The pattern's backslashes quote; the system's wildcards have no quoting,
  // and a quoted * or ? can name no file here anyway.
  std::string plain;
  std::size_t lastSep = std::string::npos;
  bool wildDir = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) c = pattern[++i];
    if (c == '\\' || c == '/') {
      if (plain.find_first_of("*?", lastSep == std::string::npos ? 0 : lastSep) != std::string::npos)
        wildDir = true;
      lastSep = plain.size();
    }
    plain += c;
  }
  std::vector<std::string> names;
  // Wildcards in a folder's part match nothing: the word stays as typed.
  if (wildDir) return names;
  const std::string dir = lastSep == std::string::npos ? std::string() : plain.substr(0, lastSep + 1);
  WIN32_FIND_DATAW found{};
  HANDLE h = ::FindFirstFileExW(win::wide(plain).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view n(found.cFileName);
    if (n == L"." || n == L"..") continue;
    names.push_back(dir + win::narrow(n));
  } while (::FindNextFileW(h, &found));
  ::FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

Result<std::vector<Files::FolderEntry>> OSFiles::ListFolder(const std::string& folder) {
  std::wstring pattern = win::wide(folder);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data{};
  HANDLE h = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return win::lastFail();
  struct Closer {
    HANDLE h;
    ~Closer() { ::FindClose(h); }
  } closer{h};
  std::vector<FolderEntry> out;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    out.push_back({win::narrow(name), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (::FindNextFileW(h, &data));
  return out;
}

}  // namespace pembit
