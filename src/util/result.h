// Errors are values: a small Result<T> in place of std::expected (not in g++ 12).
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace util {

// A type of its own, not a bare string, so that Result<std::string> can tell a failure from a
// value when either is returned.
struct Error {
    std::string message;
};

inline Error err(std::string message) { return Error{std::move(message)}; }

template <typename T> class [[nodiscard]] Result {
  public:
    // Both constructors are implicit, so a function can return a plain value or `err(...)`. T
    // cannot be Error itself, as the two signatures would then clash.
    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Result(Error e) : m_v(std::in_place_index<1>, std::move(e)) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        // With NDEBUG the assert is gone, but std::get still throws std::bad_variant_access on a
        // failed result.
        assert(ok());
        return std::get<0>(m_v);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(m_v);
    }
    // Chosen for a temporary or a moved result, this lets move-only values out. The variant keeps
    // its index, so `ok()` stays true afterwards although the value has been moved from.
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(m_v));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const {
        assert(!ok());
        return std::get<1>(m_v).message;
    }
    Error take_error() && { return std::get<1>(std::move(m_v)); }

  private:
    std::variant<T, Error> m_v;
};

// A variant cannot hold void, so success is just the default state, which makes `return {};` mean
// success.
template <> class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    // The flag, not the text, marks failure: an error with an empty message still counts as one.
    Result(Error e) : m_error(std::move(e.message)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const {
        assert(!ok());
        return m_error;
    }
    Error take_error() && { return Error{std::move(m_error)}; }

  private:
    std::string m_error;
    bool m_failed = false;
};

} // namespace util

// Early return of a failed Result from a function that itself returns a Result.
#define TRY_RESULT_CAT2(a, b) a##b
#define TRY_RESULT_CAT(a, b) TRY_RESULT_CAT2(a, b)
// The bare Error that is returned converts to whatever Result the enclosing function declares, so
// the two value types may differ. The do/while makes the macro a single statement, usable in an
// unbraced if/else.
#define TRY_VOID(...)                                                                                       \
    do {                                                                                                     \
        auto&& try_result_ = (__VA_ARGS__);                                                                         \
        if (!try_result_.ok())                                                                               \
            return std::move(try_result_).take_error();                                                      \
    } while (0)
// TRY(decl, expr): `auto x = TRY(...)` cannot be written portably without statement expressions,
// which g++ and clang both support; we use them.
#define TRY(...)                                                                                            \
    ({                                                                                                       \
        auto try_result_ = (__VA_ARGS__);                                                                           \
        if (!try_result_.ok())                                                                               \
            return std::move(try_result_).take_error();                                                      \
        std::move(try_result_).value();                                                                      \
    })
