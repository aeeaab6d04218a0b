/*
 * Loads onnxruntime at run time and answers its table of C functions. api keeps one result for the
 * process, got by handing the list from places to open, which accepts a library only if it offers
 * the API version compiled in.
 */
#include "voice/runtime.h"

#include "install.h"
#include "util/library.h"

#include <fmt/format.h>

namespace voice::runtime {

std::vector<std::string> places() {
    std::vector<std::string> out;
    // When the program's own path is unknown, the bare library name is the one place left.
    if (auto exe = install::executable_path())
        out.push_back((exe->parent_path() / "lib" / k_library).string());
    out.emplace_back(k_library);
    return out;
}

util::Result<const OrtApi*> open(const std::vector<std::string>& places) {
    const OrtApi* api = nullptr;
    auto opened = util::library::Library::open(places, [&api](const util::library::Library& library) -> util::Result<void> {
        using GetApiBase = const OrtApiBase* (*)();
        // A missing symbol and a missing version are told apart, so the refusal can say whether
        // the file is another library or a runtime without ORT_API_VERSION.
        auto get_base = reinterpret_cast<GetApiBase>(library.find("OrtGetApiBase"));
        const OrtApiBase* base = get_base ? get_base() : nullptr;
        api = base ? base->GetApi(ORT_API_VERSION) : nullptr;
        if (api)
            return {};
        return util::err(get_base ? fmt::format("{} does not offer API version {}", library.place(), ORT_API_VERSION)
                                  : fmt::format("{} is not onnxruntime", library.place()));
    });
    if (!opened.ok())
        return util::err(fmt::format("its runtime {} is missing or unusable: {}", k_library, opened.error()));
    return api;
}

util::Result<const OrtApi*> api() {
    static util::library::Lazy<const OrtApi*> runtime(+[] { return open(places()); });
    return *TRY(runtime.get());
}

} // namespace voice::runtime
