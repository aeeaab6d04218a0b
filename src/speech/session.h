// The live session: at most one in the process, living on the main thread. It feeds the microphone
// to a chain of short recognition tasks (retired after a pause or before they grow old, the next one
// taking over the audio first so nothing falls between them), cuts their transcripts into segments
// for its owner's channel, optionally keeps the same audio as a lecture recording, and ends when
// stopped, when its owner's page goes away, or when capture or recognition fails for good.
#pragma once

#include "commands.h"
#include "recordings/audio.h"
#include "speech/audio.h"
#include "speech/recognizer.h"
#include "speech/segments.h"
#include "util/locked.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace speech {

// The codes a start answers or a session sends.
inline constexpr const char* k_on_device_unavailable = "on_device_unavailable";
inline constexpr const char* k_audio_engine = "audio_engine";
inline constexpr const char* k_interrupted = "interrupted";
inline constexpr const char* k_recording_unavailable = "recording_unavailable";
inline constexpr const char* k_recording_in_progress = "recording_in_progress";
inline constexpr const char* k_microphone_busy = "microphone_busy";
inline constexpr const char* k_unknown = "unknown";

// What the session needs of the program around it.
struct Environment {
    // Runs a step on the main thread after the current one, even when called there.
    std::function<void(std::function<void()>)> post;
    std::function<std::uint64_t()> now = now_ms;
    SourceFactory source;
    std::shared_ptr<Engine> engine;
    std::function<util::Result<std::filesystem::path>()> recordings_root;
    // Calls `tick` every 250 ms (from any thread) while `alive` holds.
    std::function<void(std::shared_ptr<std::atomic<bool>> alive, std::function<void()> tick)> watchdog;
};

struct Started {
    std::uint64_t session = 0;
    std::string locale;
    std::optional<std::uint64_t> audio_started_at;
};
nlohmann::ordered_json to_json(const Started& s);

struct OpenRequest {
    std::string owner;
    std::vector<std::string> locales;
    std::optional<std::string> record; // already checked
    bool keep_audio = true;
    cmd::ChannelPtr channel;
};

class Live {
  public:
    explicit Live(Environment env);
    ~Live();
    Live(const Live&) = delete;
    Live& operator=(const Live&) = delete;

    // Main thread. Answers the start record or one error code.
    util::Result<Started> open(OpenRequest request);
    void stop(std::uint64_t session);
    // The orderly stop of whatever session is live (the exit's stop): audio closed and the recording
    // finished on return.
    void begin_stop_live();
    void end_if_owned_by(const std::string& label, bool end);
    void on_outcome(std::uint64_t session, Outcome outcome);
    void tick(std::uint64_t session);

    // Any thread: starts the 250 ms watchdog of `session` if it is the most recently opened one.
    void spawn_watchdog(std::uint64_t session);

    // Main thread, for tests and the availability answer.
    bool has_session() const { return m_session != nullptr; }
    std::optional<std::uint64_t> session_id() const;
    const Environment& env() const { return m_env; }

  private:
    struct Task {
        std::uint32_t number;
        std::shared_ptr<Request> request;
        std::uint64_t started;
        std::optional<std::uint64_t> ending_since;
        Tracker tracker;
    };
    using Feed = util::Locked<std::shared_ptr<Request>>;
    struct Session {
        std::uint64_t id = 0;
        std::string owner;
        cmd::ChannelPtr channel;
        std::unique_ptr<AudioSource> source;
        std::unique_ptr<Recognizer> recognizer;
        std::shared_ptr<Feed> feed;
        std::shared_ptr<std::atomic<bool>> alive;
        std::deque<Task> tasks;
        Budget budget;
        std::optional<recordings::audio::Recording> recording;
        std::uint32_t next_task = 0;
        std::optional<std::uint64_t> stopping_since;
        bool records = false;
        bool audio_open = false;
        bool heard = false;
        bool broken = false;
    };

    template <typename F> void with_session(F step, std::function<void()> again);
    void send(Session& s, const nlohmann::ordered_json& message);
    void send_all(Session& s, const std::vector<Segment>& segments);
    void start_task(Session& s);
    Task* current(Session& s);
    void rotate(Session& s, std::uint64_t now);
    void begin_stop(Session& s);
    void close_audio(Session& s);
    void flush_and_end(Session& s);
    void fail(Session& s, const char* code);
    void drop();

    Environment m_env;
    std::unique_ptr<Session> m_session;
    bool m_busy = false;
    struct Watch {
        std::uint64_t session = 0;
        std::shared_ptr<std::atomic<bool>> alive;
    };
    util::Locked<Watch> m_watch;
};

} // namespace speech
