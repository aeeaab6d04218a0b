// Shared libraries a feature needs only once it is used, opened then rather than linked: the program
// starts without loading them, and where one is missing only that feature fails, with the loader's
// reason, through its own error path.
#pragma once

#include "util/result.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace util::library {

// Logs why a library could not be used (the feature's own error says what failed).
void note_failure(const std::string& reason);

// An opened library. It is never closed: the functions taken from it stay valid for the process.
class Library {
  public:
    // Checks an opened library (that it is the one wanted, at a usable version) before it is kept.
    using Accept = std::function<Result<void>(const Library&)>;

    // Opens the first of `places` (a path, or a file name for the system's search) that opens and that
    // `accept` takes; a path that does not exist is passed over. The error names why the first place
    // that exists was not taken.
    static Result<Library> open(const std::vector<std::string>& places, const Accept& accept = {});

    const std::string& place() const { return m_place; }

    // The address of `name` in the library or in those it loads itself; null when there is none.
    void* find(const char* name) const;

    // Sets `f` to the function `name`; the first one missing is kept for `complete` to name.
    template <typename F> void bind(F*& f, const char* name) {
        f = reinterpret_cast<F*>(find(name));
        if (!f && m_missing.empty())
            m_missing = name;
    }

    // Fails when a `bind` found nothing, naming the first function missing.
    Result<void> complete() const;

  private:
    Library(void* handle, std::string place) : m_handle(handle), m_place(std::move(place)) {}
    void* m_handle;
    std::string m_place;
    std::string m_missing;
};

// What a library offers (a table of its functions), made on first use and kept once made. A failure is
// not kept: the next use tries again, so a library installed meanwhile is found.
template <typename T> class Lazy {
  public:
    using Make = Result<T> (*)();
    explicit Lazy(Make make) : m_make(make) {}

    Result<const T*> get() {
        if (const T* found = m_found.load(std::memory_order_acquire))
            return found;
        std::lock_guard lock(m_mutex);
        if (const T* found = m_found.load(std::memory_order_relaxed))
            return found;
        auto made = m_make();
        if (!made.ok()) {
            note_failure(made.error());
            return std::move(made).take_error();
        }
        m_value.emplace(std::move(made).value());
        m_found.store(&*m_value, std::memory_order_release);
        return &*m_value;
    }

  private:
    Make m_make;
    std::mutex m_mutex;
    std::optional<T> m_value;
    std::atomic<const T*> m_found{nullptr};
};

// Opens the first of `places` and has `bind(library, table)` set the table's functions from it (with
// TUVORA_LIBRARY_BIND); fails when the library does not open or lacks one of them.
template <typename T, typename Bind> Result<void> fill(T& table, const std::vector<std::string>& places, Bind bind) {
    auto library = TRY(Library::open(places));
    bind(library, table);
    return library.complete();
}

// A library's file name for the system's search from its name and the major version its headers give:
// soname("avcodec", 59) is "libavcodec.so.59".
std::string soname(const char* name, int major);

} // namespace util::library

// A table's member for the library function `name`, typed as the library's header declares it.
#define TUVORA_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;
// In a `fill`'s bind(Library& library, T& table): sets the table's member `name` from the library.
#define TUVORA_LIBRARY_BIND(name) library.bind(table.name, #name);
