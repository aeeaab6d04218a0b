/*
 * Walks a list of candidate paths or names with dlopen and keeps the first that loads and passes
 * the caller's check. Symbols are then looked up through the kept handle, and names that were not
 * found surface later as one error from `complete`.
 */
#include "util/library.h"

#include "log.h"

#include <fmt/format.h>

#include <dlfcn.h>

#include <filesystem>

namespace util::library {

Result<Library> Library::open(const std::vector<std::string>& places, const Accept& accept) {
    std::optional<std::string> reason;
    for (const std::string& place : places) {
        // A folder that lacks the library is simply not the place; the system's search is last.
        std::error_code ec;
        if (place.find('/') != std::string::npos && !std::filesystem::exists(place, ec))
            continue;
        // RTLD_NOW resolves the library's undefined functions here, so an unusable one fails now
        // and the next place is tried, not at a later call.
        void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = dlerror();
            if (!reason)
                reason = e ? e : place + " could not be opened";
            continue;
        }
        Library library(handle, place);
        auto accepted = accept ? accept(library) : Result<void>{};
        if (accepted.ok())
            return library;
        if (!reason)
            reason = accepted.error();
        // Library has no destructor that closes its handle, so a refused one must be closed here.
        dlclose(handle);
    }
    return err(reason.value_or("not found beside the program or on this system"));
}

void* Library::find(const char* name) const { return dlsym(m_handle, name); }

Result<void> Library::complete() const {
    if (m_missing.empty())
        return {};
    return err(fmt::format("{} has no {}", m_place, m_missing));
}

std::string soname(const char* name, int major) { return fmt::format("lib{}.so.{}", name, major); }

void note_failure(const std::string& reason) { tlog::warn("app_lib::library", "{}", reason); }

} // namespace util::library
