// What a write expects to find at its name, and the refusals a store gives
// when it finds something else.
#include <string>

#include "pembit/core/files.h"

namespace pembit {

namespace {

class Refusals : public std::error_category {
 public:
  const char* name() const noexcept override { return "write refused"; }
  std::string message(int r) const override {
    switch (static_cast<WriteRefusal>(r)) {
      case WriteRefusal::changed: return "the file has been changed since reading it";
      case WriteRefusal::appeared: return "the file has appeared since it was found missing";
      case WriteRefusal::busy: return "another program is writing the file";
      case WriteRefusal::noBackup: return "no place for a backup copy";
    }
    return "write refused";
  }
};

}  // namespace

const std::error_category& writeRefusals() {
  static const Refusals category;
  return category;
}

std::unexpected<Error> refusal(WriteRefusal r, const std::string& detail) {
  std::string m = writeRefusals().message(static_cast<int>(r));
  if (!detail.empty()) m += ": " + detail;
  return std::unexpected(Error(std::move(m), refusalCode(r)));
}

Status WriteCheck::against(const Result<FileInfo>& now) const {
  switch (expect) {
    case Expect::anything: return {};
    case Expect::absent:
      if (!now) return {};
      return refusal(WriteRefusal::appeared);
    case Expect::asRead: {
      // A file that has gone may be written again; one that changed may not.
      if (!now) return {};
      const bool knownIds = read.Id != FileId{} && now->Id != FileId{};
      if (now->Size == read.Size && now->ModTime == read.ModTime && (!knownIds || now->Id == read.Id))
        return {};
      return refusal(WriteRefusal::changed);
    }
  }
  return {};
}

}  // namespace pembit
