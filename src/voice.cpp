/*
 * Answers the voice commands by tying the command table to the voice pack, the text normaliser and
 * the engine. A speech request is checked, its text normalised, and then, under the slot's lock,
 * the engine is loaded if need be and its samples are returned as bytes. The slot is a single
 * static object shared by speaking, unloading and removing. An exception while the lock is held
 * for speech marks it broken, and later requests are then refused.
 */
#include "voice.h"

#include "app.h"
#include "util/text.h"
#include "voice/pack.h"
#include "voice/text.h"

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace voice {

namespace {

// Drops the engine unless the slot is marked broken; waits for a running synthesis first.
void drop_engine() {
    EngineSlot& slot = ENGINE();
    std::lock_guard lock(slot.mutex);
    // A broken engine is left alone, since destroying it would run code over state that an
    // exception may have left half-changed.
    if (!slot.broken)
        slot.engine.reset();
}

cmd::Outcome speak(const cmd::Args& a) {
    const auto text = TRY(a.req<std::string>("text"));
    const auto voice = TRY(a.req<std::string>("voice"));
    const auto speed = TRY(a.opt<float>("speed"));
    if (!pack::is_voice(voice))
        return cmd::fail("That voice is not one of Wemi's.");
    // Counts characters of the text as received, so 2000 characters of three bytes each still
    // pass.
    if (util::char_count(text) > k_max_speak_chars)
        return cmd::fail("That is too long to say in one go.");
    const fs::path data = TRY(app_data(a.app()));
    if (!pack::ready(data))
        return cmd::fail("Wemi's voice is not downloaded.");
    const std::string normal = text::normalise(text);

    EngineSlot& slot = ENGINE();
    // Held through loading and synthesis until the bytes are made. The checks above run without
    // it, so a bad request is refused without waiting for another one to finish.
    std::lock_guard lock(slot.mutex);
    // Tested under the lock, because the holder this call waited for may have set it.
    if (slot.broken)
        return cmd::fail("Wemi's voice is busy.");
    try {
        // Empty at first and after a drop. A load that returns an error leaves it empty, so the
        // next request tries again; likewise an error result from the synthesis keeps the engine,
        // and just an exception breaks the slot.
        if (!slot.engine) {
            auto loaded = engine::Engine::load(data);
            if (!loaded.ok())
                return cmd::fail(loaded.error());
            slot.engine.emplace(std::move(loaded).value());
        }
        auto samples = slot.engine->speak(normal, voice, speed.value_or(1.0f));
        if (!samples.ok())
            return cmd::fail(samples.error());
        return cmd::ok_bytes(engine::to_bytes(samples.value()));
    } catch (const std::exception& e) {
        // The engine may be half-changed: nothing uses it again in this process.
        slot.broken = true;
        return cmd::fail(fmt::format("background task failed ({})", e.what()));
    }
}

} // namespace

EngineSlot& ENGINE() {
    // Built on the first call, which the language guards against concurrent callers.
    static EngineSlot slot;
    return slot;
}

util::Result<fs::path> app_data(App& app) {
    const fs::path& data = app.paths().app_data;
    if (data.empty())
        return util::err("Couldn't find Tuvora's data folder (no home folder is known)");
    return data;
}

cmd::Json status_of(const fs::path& data) {
    struct Info {
        const char* id;
        const char* name;
        bool british;
    };
    // The british flags must agree with british_voice in the engine, which chooses the dictionary
    // from its own list of ids.
    static constexpr Info infos[] = {
        {"wemi", "Wemi", true},
        {"af_heart", "Heart (American)", false},
        {"bf_emma", "Emma (British)", true},
        {"bf_isabella", "Isabella (British)", true},
        {"bm_george", "George (British)", true},
        {"am_michael", "Michael (American)", false},
    };
    cmd::Json voices = cmd::Json::array();
    for (const Info& i : infos)
        voices.push_back(cmd::Json{{"id", i.id}, {"name", i.name}, {"british", i.british}});
    return cmd::Json{{"ready", pack::ready(data)}, {"bytes", pack::k_total}, {"voices", voices},
                     {"sampleRate", k_sample_rate}};
}

void register_commands(cmd::Table& table) {
    table.add("voice_status", cmd::Mode::Sync, [](const cmd::Args& a) -> cmd::Outcome {
        const fs::path data = TRY(app_data(a.app()));
        return cmd::ok(status_of(data));
    });
    table.add("voice_speak", cmd::Mode::Async, speak);
    table.add("voice_sentences", cmd::Mode::Sync, [](const cmd::Args& a) -> cmd::Outcome {
        const auto text = TRY(a.req<std::string>("text"));
        cmd::Json out = cmd::Json::array();
        // A sentence passed on to voice_speak is normalised once more there.
        for (auto& s : text::sentences(text::normalise(text), text::speech_chunk_limit))
            out.push_back(std::move(s));
        return cmd::ok(std::move(out));
    });
    // Waiting for a running synthesis must not freeze the windows, so the drop runs on the worker
    // pool and the call is answered once it is done.
    table.add("voice_unload", cmd::Mode::Async, [](const cmd::Args&) -> cmd::Outcome {
        drop_engine();
        return cmd::ok();
    });
    table.add("voice_download", cmd::Mode::Async, [](const cmd::Args& a) -> cmd::Outcome {
        auto channel = TRY(a.channel("onEvent"));
        const fs::path data = TRY(app_data(a.app()));
        TRY_VOID(pack::download(data, channel));
        return cmd::ok();
    });
    table.add("voice_remove", cmd::Mode::Async, [](const cmd::Args& a) -> cmd::Outcome {
        // Comes before the removal so the loaded engine is let go before its pack is deleted, and
        // before the folder lookup so it is dropped even if that fails.
        drop_engine();
        const fs::path data = TRY(app_data(a.app()));
        TRY_VOID(pack::remove(data));
        return cmd::ok();
    });
}

} // namespace voice
