// A file's bytes as the store read them. The store may hold them in memory
// that is given back piece by piece while they are decoded, so that a large
// file and its decoded lines need not be in memory whole at the same time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace pembit {

class Bytes {
 public:
  // Memory that can give back what has been read.
  class Storage {
   public:
    virtual ~Storage() = default;
    // The bytes before `upTo` will not be read again.
    virtual void discard(std::size_t upTo) = 0;
  };

  Bytes() = default;
  Bytes(std::string s) : str_(std::move(s)) {}  // NOLINT: bytes held in a string convert implicitly
  Bytes(const char* data, std::size_t size, std::unique_ptr<Storage> storage)
      : view_(data, size), storage_(std::move(storage)) {}

  std::string_view view() const { return storage_ ? view_ : std::string_view(str_); }
  std::size_t size() const { return view().size(); }
  // Lets the storage give back the bytes before `upTo`; they must not be read again.
  void discard(std::size_t upTo) {
    if (storage_) storage_->discard(upTo);
  }

 private:
  std::string str_;
  std::string_view view_;
  std::unique_ptr<Storage> storage_;
};

}  // namespace pembit
