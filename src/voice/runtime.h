// The voice model's runtime (onnxruntime), opened when the voice is first loaded rather than linked:
// the program then starts wherever it is copied, and only the voice is unavailable when the library
// is not where it is looked for.
#pragma once

#include "util/result.h"

#include <onnxruntime_c_api.h>

#include <string>
#include <vector>

namespace voice::runtime {

inline constexpr const char* k_library = "libonnxruntime.so.1";

// Where the runtime is looked for, in order: lib/ beside the program, then the system's own search.
std::vector<std::string> places();

// Opens the first of `places` that holds the runtime and answers its API for the version this
// program was built against. A library that answers is kept open for the rest of the process.
util::Result<const OrtApi*> open(const std::vector<std::string>& places);

// The process's runtime from `places()`, opened on first use and kept once found.
util::Result<const OrtApi*> api();

} // namespace voice::runtime
