// Ownership of GLib, GObject and WebKit handles: each holder releases what it owns exactly once, so
// an early return or an error path cannot leak a reference or free one twice. Header-only, so that
// the web process extension (which links nothing of the program) can use it as well.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace shell {

// Calls `Free` on a non-null pointer; the deleter of the holders below.
template <auto Free> struct Release {
    template <typename T> void operator()(T* p) const {
        if (p)
            Free(p);
    }
};

// Owns a pointer released by `Free` (g_bytes_unref, webkit_user_script_unref, g_uri_unref, ...).
template <typename T, auto Free> using Owned = std::unique_ptr<T, Release<Free>>;

// Owns one reference of a GObject.
template <typename T> using Ref = std::unique_ptr<T, Release<g_object_unref>>;

// A string GLib allocated.
using Text = Owned<gchar, g_free>;

// The error out-parameter of a GLib call, freed when it goes out of scope:
//   Error error; if (!g_file_... (..., error.out())) log(error.message("failed"));
class Error {
  public:
    Error() = default;
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() {
        if (m_error)
            g_error_free(m_error);
    }
    GError** out() { return &m_error; }
    explicit operator bool() const { return m_error != nullptr; }
    // The error's own text, or `otherwise` when the call set none.
    const char* message(const char* otherwise) const { return m_error && m_error->message ? m_error->message : otherwise; }

  private:
    GError* m_error = nullptr;
};

} // namespace shell
