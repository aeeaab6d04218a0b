/*
 * Turns normalised text into audio samples by running a neural model through the onnxruntime C
 * API. Loading builds the session and notes the output's name; dictionaries and voice matrices are
 * read when speech first needs them and then kept in the engine. A call to speak goes from text to
 * phonemes to ids, picks a style row by the number of ids, runs the model and copies out the
 * samples. Runtime objects are held by small owners that release them on each way out, so an early
 * error return leaks none of them.
 */
#include "voice/engine.h"

#include "util/files.h"
#include "util/text.h"
#include "voice/pack.h"
#include "voice/runtime.h"

#include <fmt/format.h>

#include <sched.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <mutex>

namespace fs = std::filesystem;

namespace voice::engine {

namespace {

// The runtime's API; only reached once a load has found the runtime, so it is there.
const OrtApi& ort() {
    return *runtime::api().value();
}

// The text of a failed call, releasing its status.
std::optional<std::string> failed(OrtStatus* status) {
    if (!status)
        return std::nullopt;
    // The message belongs to the status, so it is copied before the status is released.
    std::string text = ort().GetErrorMessage(status);
    ort().ReleaseStatus(status);
    return text;
}

// One environment for the whole process, made on first use and kept to the end.
util::Result<OrtEnv*> environment() {
    static std::mutex m;
    static OrtEnv* env = nullptr;
    // Covers both the test and the creation, so two first callers can't make two environments.
    std::lock_guard lock(m);
    if (!env) {
        if (auto e = failed(ort().CreateEnv(ORT_LOGGING_LEVEL_WARNING, "tuvora", &env)))
            return util::err(*e);
    }
    return env;
}

// Owns one runtime object. The C API writes the pointer through &x.p, and a null pointer means
// there is nothing to release. Copying is forbidden because two owners would release the same
// object twice.
template <typename T, void (*Release)(T*)> struct Owned {
    T* p = nullptr;
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (p)
            Release(p);
    }
};
// The API's function pointers are known only at run time, while a template argument must be a
// constant, hence these wrappers.
void release_options(OrtSessionOptions* p) { ort().ReleaseSessionOptions(p); }
void release_session(OrtSession* p) { ort().ReleaseSession(p); }
void release_value(OrtValue* p) { ort().ReleaseValue(p); }
void release_memory(OrtMemoryInfo* p) { ort().ReleaseMemoryInfo(p); }
void release_shape(OrtTensorTypeAndShapeInfo* p) { ort().ReleaseTensorTypeAndShapeInfo(p); }

// Decides which dictionary a voice speaks with; an id not listed here gets the American one.
bool british_voice(std::string_view id) {
    return id == "wemi" || id == "bf_emma" || id == "bf_isabella" || id == "bm_george";
}

} // namespace

// Defined here so that the header needs no runtime types. That is also why the moves and the
// destructor are defaulted in this file: destroying the unique_ptr needs the complete type.
struct Engine::Session {
    Owned<OrtSession, release_session> session;
    std::string output; // the name of output 0
};

int thread_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Respects a process pinned to fewer processors than the machine has. One processor still
    // gives 2 threads and sixteen give 8; a failed call gives 4.
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 4;
    const int n = CPU_COUNT(&set);
    if (n <= 0)
        return 4;
    return std::clamp(n, 2, 8);
}

Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;
Engine::~Engine() = default;

util::Result<Engine> Engine::load(const fs::path& app_data) {
    const auto could_not = [](const std::string& why) {
        return util::err(fmt::format("Wemi's voice could not load ({})", why));
    };
    // Must be the first step, since ort() takes the API's value without looking whether there is
    // one.
    if (auto api = runtime::api(); !api.ok())
        return could_not(api.error());
    auto env = environment();
    if (!env.ok())
        return could_not(env.error());
    Owned<OrtSessionOptions, release_options> options;
    if (auto e = failed(ort().CreateSessionOptions(&options.p)))
        return could_not(*e);
    if (auto e = failed(ort().SetSessionGraphOptimizationLevel(options.p, ORT_ENABLE_LAYOUT)))
        return could_not(*e);
    if (auto e = failed(ort().SetIntraOpNumThreads(options.p, thread_count())))
        return could_not(*e);
    Engine engine;
    engine.m_pack = pack::folder(app_data);
    engine.m_session = std::make_unique<Session>();
    const std::string model = (engine.m_pack / "model.onnx").string();
    if (auto e = failed(ort().CreateSession(env.value(), model.c_str(), options.p, &engine.m_session->session.p)))
        return could_not(*e);
    OrtAllocator* allocator = nullptr;
    if (auto e = failed(ort().GetAllocatorWithDefaultOptions(&allocator)))
        return could_not(*e);
    char* name = nullptr;
    if (auto e = failed(ort().SessionGetOutputName(engine.m_session->session.p, 0, allocator, &name)))
        return could_not(*e);
    // The name was allocated by the runtime, so it is copied and then handed back to the same
    // allocator.
    engine.m_session->output = name;
    if (auto e = failed(ort().AllocatorFree(allocator, name)))
        return could_not(*e);
    return engine;
}

util::Result<std::vector<float>> Engine::read_voice(std::string_view id) const {
    const fs::path path = m_pack / fmt::format("voices/{}.bin", id);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return util::err(fmt::format("Couldn't read the voice ({})", util::os_error(errno)));
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (in.bad())
        return util::err(fmt::format("Couldn't read the voice ({})", util::os_error(errno)));
    // Whole floats in the file; one to three stray bytes at the end are ignored. The minimum of
    // 510 rows of 256 values is what keeps the row picked in speak inside the matrix.
    const std::size_t count = bytes.size() / 4;
    if (count < k_min_style_values)
        return util::err("The voice file is damaged.");
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t u = 0;
        // Assembles the value from its highest byte down, so the file reads the same on any byte
        // order: 00 00 80 3F becomes 3F800000, which is 1.0.
        for (int b = 3; b >= 0; --b)
            u = (u << 8) | static_cast<unsigned char>(bytes[i * 4 + static_cast<std::size_t>(b)]);
        values[i] = std::bit_cast<float>(u);
    }
    return values;
}

util::Result<std::vector<float>> Engine::style() const {
    struct Part {
        const char* id;
        float weight;
    };
    // The weights add up to 1, so the blend keeps the scale of its sources: values 1, 2 and 4 give
    // 0.45 + 0.60 + 1.00 = 2.05.
    static constexpr Part parts[] = {{"bf_isabella", 0.45f}, {"bf_emma", 0.30f}, {"af_heart", 0.25f}};
    std::vector<std::vector<float>> matrices;
    for (const Part& p : parts)
        matrices.push_back(TRY(read_voice(p.id)));
    // Cut to the shortest matrix so that no index runs past one; read_voice has already ensured
    // that each has its 510 rows.
    std::size_t length = matrices[0].size();
    for (const auto& m : matrices)
        length = std::min(length, m.size());
    std::vector<float> out(length, 0.0f);
    for (std::size_t k = 0; k < matrices.size(); ++k)
        for (std::size_t i = 0; i < length; ++i)
            out[i] += parts[k].weight * matrices[k][i];
    return out;
}

util::Result<std::vector<float>> Engine::speak(std::string_view text, std::string_view voice, float speed) {
    const bool british = british_voice(voice);
    auto& slot = british ? m_british : m_american;
    // Each of the two dictionaries is loaded by the first voice that needs it and then stays with
    // the engine.
    if (!slot)
        slot.emplace(TRY(g2p::Phonemiser::load(m_pack, british)));
    const std::string phonemes = slot->phonemes(text);

    // Starts with the padding id 0; the closing one follows after the cut below. Characters
    // without an id are skipped.
    std::vector<std::int64_t> ids{0};
    for (std::size_t i = 0; i < phonemes.size();) {
        auto cp = util::code_point_at(phonemes, i);
        i += cp.length;
        if (auto id = g2p::id_of(cp.value))
            ids.push_back(*id);
    }
    // Nothing but padding means nothing to say, which is a success with no samples.
    if (ids.size() == 1)
        return std::vector<float>{};
    // Keeps the padding and the first 508 ids; the rest of the text is not spoken.
    if (ids.size() > k_max_ids + 1)
        ids.resize(k_max_ids + 1);
    // The number of ids without padding, 1 to 508, taken before the closing 0 is added. It is also
    // the row of the style matrix: 10 ids use row 10, values 2560 to 2815.
    const std::size_t n = ids.size() - 1;
    ids.push_back(0);

    const std::string key(voice);
    auto cached = m_voices.find(key);
    if (cached == m_voices.end()) {
        auto matrix = voice == "wemi" ? style() : read_voice(voice);
        // A failed read is not put in the cache, so the next call tries the file again.
        if (!matrix.ok())
            return util::err(matrix.error());
        cached = m_voices.emplace(key, std::move(matrix).value()).first;
    }
    std::vector<float> row(cached->second.begin() + static_cast<std::ptrdiff_t>(n * k_style_width),
                           cached->second.begin() + static_cast<std::ptrdiff_t>((n + 1) * k_style_width));
    // The persona speaks 5% faster than asked, and the limits apply after that: a request of 1.6
    // becomes 1.68 and is cut back to 1.6.
    float s = speed * (voice == "wemi" ? 1.05f : 1.0f);
    if (s < 0.6f)
        s = 0.6f;
    if (s > 1.6f)
        s = 1.6f;

    Owned<OrtMemoryInfo, release_memory> memory;
    if (auto e = failed(ort().CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory.p)))
        return util::err(*e);
    Owned<OrtValue, release_value> in_ids, in_style, in_speed, output;
    const std::int64_t ids_shape[] = {1, static_cast<std::int64_t>(ids.size())};
    const std::int64_t style_shape[] = {1, static_cast<std::int64_t>(k_style_width)};
    const std::int64_t speed_shape[] = {1};
    // The tensors borrow the memory of ids, row and s instead of copying it, so these must stay
    // alive and unchanged until Run is done.
    if (auto e = failed(ort().CreateTensorWithDataAsOrtValue(memory.p, ids.data(), ids.size() * sizeof(std::int64_t),
                                                             ids_shape, 2, ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64,
                                                             &in_ids.p)))
        return util::err(*e);
    if (auto e = failed(ort().CreateTensorWithDataAsOrtValue(memory.p, row.data(), row.size() * sizeof(float),
                                                             style_shape, 2, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT,
                                                             &in_style.p)))
        return util::err(*e);
    if (auto e = failed(ort().CreateTensorWithDataAsOrtValue(memory.p, &s, sizeof s, speed_shape, 1,
                                                             ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &in_speed.p)))
        return util::err(*e);
    // Names and values are matched by position, so both arrays must keep the same order.
    const char* input_names[] = {"input_ids", "style", "speed"};
    const OrtValue* inputs[] = {in_ids.p, in_style.p, in_speed.p};
    const char* output_names[] = {m_session->output.c_str()};
    if (auto e = failed(ort().Run(m_session->session.p, nullptr, input_names, inputs, 3, output_names, 1, &output.p)))
        return util::err(fmt::format("Wemi's voice failed ({})", *e));

    Owned<OrtTensorTypeAndShapeInfo, release_shape> info;
    if (auto e = failed(ort().GetTensorTypeAndShape(output.p, &info.p)))
        return util::err(*e);
    ONNXTensorElementDataType type{};
    if (auto e = failed(ort().GetTensorElementType(info.p, &type)))
        return util::err(*e);
    // Checked before the data is read through a float pointer, which would misread another element
    // type.
    if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
        return util::err("the voice model's output is not of 32-bit floats");
    std::size_t count = 0;
    if (auto e = failed(ort().GetTensorShapeElementCount(info.p, &count)))
        return util::err(*e);
    float* data = nullptr;
    // With no elements the pointer stays null and the result is an empty vector.
    if (count > 0) {
        if (auto e = failed(ort().GetTensorMutableData(output.p, reinterpret_cast<void**>(&data))))
            return util::err(*e);
    }
    // A copy, because the tensor that owns the data is released on return.
    return std::vector<float>(data, data + count);
}

util::Bytes to_bytes(const std::vector<float>& samples) {
    util::Bytes out(samples.size() * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto u = std::bit_cast<std::uint32_t>(samples[i]);
        out[i * 4] = static_cast<std::uint8_t>(u);
        out[i * 4 + 1] = static_cast<std::uint8_t>(u >> 8);
        out[i * 4 + 2] = static_cast<std::uint8_t>(u >> 16);
        out[i * 4 + 3] = static_cast<std::uint8_t>(u >> 24);
    }
    return out;
}

} // namespace voice::engine
