// std::expected for a standard library that does not offer it to the compiler
// in use: the fuzz builds compile with a clang whose libstdc++ hides
// <expected>. Only what the editor uses is here; the normal builds take the
// library's own (see error.h).
#pragma once

#include <cstdlib>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace std {  // NOLINT: stands in for the library's declarations, which are absent

// Lets a function return either a value or an error in one object. An error is wrapped in
// unexpected, and the wrapper's type selects the error side when it converts to expected; other
// arguments that can build a T fill the value side. The general template keeps one of the two in a
// variant, while the void one needs just an optional error. Callers test for success before they
// read either side.
template <class E>
class unexpected {
 public:
  // The first condition keeps this template from competing with the copy and move constructors
  // when it is given another unexpected.
  template <class G = E>
  requires(!is_same_v<remove_cvref_t<G>, unexpected> &&
           is_constructible_v<E, G>) constexpr explicit unexpected(G&& g)
      : e_(std::forward<G>(g)) {}
  constexpr const E& error() const& noexcept { return e_; }
  constexpr E& error() & noexcept { return e_; }
  constexpr E&& error() && noexcept { return std::move(e_); }

 private:
  E e_;
};
template <class E>
unexpected(E) -> unexpected<E>;

template <class T>
inline constexpr bool isUnexpected_ = false;
template <class E>
inline constexpr bool isUnexpected_<unexpected<E>> = true;

template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;

  // The side is chosen by index, not by type, so T and E may be the same type.
  constexpr expected() requires is_default_constructible_v<T> : v_(in_place_index<0>) {}
  template <class U = T>
  requires(!is_same_v<remove_cvref_t<U>, expected> && !isUnexpected_<remove_cvref_t<U>> &&
           is_constructible_v<T, U>) constexpr expected(U&& u)
      : v_(in_place_index<0>, std::forward<U>(u)) {}  // NOLINT
  template <class G>
  constexpr expected(const unexpected<G>& u) : v_(in_place_index<1>, u.error()) {}  // NOLINT
  template <class G>
  constexpr expected(unexpected<G>&& u) : v_(in_place_index<1>, std::move(u).error()) {}  // NOLINT

  constexpr bool has_value() const noexcept { return v_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  // std::get checks the index, so dereferencing an object that holds an error throws
  // bad_variant_access.
  constexpr T& operator*() & { return std::get<0>(v_); }
  constexpr const T& operator*() const& { return std::get<0>(v_); }
  constexpr T&& operator*() && { return std::get<0>(std::move(v_)); }
  constexpr T* operator->() { return &std::get<0>(v_); }
  constexpr const T* operator->() const { return &std::get<0>(v_); }
  constexpr T& value() & {
    // Ends the program, where the library's value() would throw.
    if (!has_value()) std::abort();
    return **this;
  }
  constexpr const T& value() const& {
    if (!has_value()) std::abort();
    return **this;
  }
  constexpr E& error() & { return std::get<1>(v_); }
  constexpr const E& error() const& { return std::get<1>(v_); }
  constexpr E&& error() && { return std::get<1>(std::move(v_)); }

 private:
  variant<T, E> v_;
};

// An empty optional means success, so a default-constructed object, as in "return {};", reports no
// error.
template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  constexpr expected() = default;
  template <class G>
  constexpr expected(const unexpected<G>& u) : e_(u.error()) {}  // NOLINT
  template <class G>
  constexpr expected(unexpected<G>&& u) : e_(std::move(u).error()) {}  // NOLINT

  constexpr bool has_value() const noexcept { return !e_; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr void operator*() const noexcept {}
  constexpr void value() const {
    if (!has_value()) std::abort();
  }
  // Needs a held error: dereferencing an empty optional is undefined, unlike the checked std::get
  // of the general template.
  constexpr E& error() & { return *e_; }
  constexpr const E& error() const& { return *e_; }
  constexpr E&& error() && { return std::move(*e_); }

 private:
  optional<E> e_;
};

}  // namespace std
