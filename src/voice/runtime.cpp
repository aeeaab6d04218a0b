#include "voice/runtime.h"

#include "install.h"

#include <fmt/format.h>

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>

namespace voice::runtime {

std::vector<std::string> places() {
    std::vector<std::string> out;
    if (auto exe = install::executable_path())
        out.push_back((exe->parent_path() / "lib" / k_library).string());
    out.emplace_back(k_library);
    return out;
}

util::Result<const OrtApi*> open(const std::vector<std::string>& places) {
    std::optional<std::string> reason;
    const auto note = [&reason](std::string why) {
        if (!reason)
            reason = std::move(why);
    };
    for (const std::string& place : places) {
        // A folder that lacks the library is simply not the place; the system's search is last.
        std::error_code ec;
        if (place.find('/') != std::string::npos && !std::filesystem::exists(place, ec))
            continue;
        void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = dlerror();
            note(e ? e : place + " could not be opened");
            continue;
        }
        using GetApiBase = const OrtApiBase* (*)();
        auto get_base = reinterpret_cast<GetApiBase>(dlsym(handle, "OrtGetApiBase"));
        const OrtApiBase* base = get_base ? get_base() : nullptr;
        const OrtApi* api = base ? base->GetApi(ORT_API_VERSION) : nullptr;
        if (!api) {
            note(get_base ? fmt::format("{} does not offer API version {}", place, ORT_API_VERSION)
                          : fmt::format("{} is not onnxruntime", place));
            dlclose(handle);
            continue;
        }
        return api;
    }
    return util::err(fmt::format("its runtime {} is missing or unusable: {}", k_library,
                                 reason.value_or("not found beside the program or on this system")));
}

util::Result<const OrtApi*> api() {
    static std::atomic<const OrtApi*> found{nullptr};
    static std::mutex m;
    if (const OrtApi* a = found.load(std::memory_order_acquire))
        return a;
    std::lock_guard lock(m);
    if (const OrtApi* a = found.load(std::memory_order_relaxed))
        return a;
    auto opened = open(places());
    if (opened.ok())
        found.store(opened.value(), std::memory_order_release);
    return opened;
}

} // namespace voice::runtime
