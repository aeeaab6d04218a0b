// One transcription of a chosen file: its sound read in 100 ms blocks, cut into stretches of 30 to
// 55 s at the quietest place, each stretch recognised (twice at most) and sent as timed lines, with
// progress, on the page's channel; optionally the same sound written into a new lecture recording as
// it is read. The recogniser is behind a small interface so tests can script it.
#pragma once

#include "commands.h"
#include "speech_file.h"
#include "speech_file/av.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace speech_file {

// The error codes both commands answer.
inline constexpr const char* k_unreadable = "unreadable";
inline constexpr const char* k_on_device_unavailable = "on_device_unavailable";
inline constexpr const char* k_no_speech = "no_speech";
inline constexpr const char* k_busy = "busy";
inline constexpr const char* k_cancelled = "cancelled";
inline constexpr const char* k_bad_token = "bad_token";
inline constexpr const char* k_recording_unavailable = "recording_unavailable";
inline constexpr const char* k_unknown = "unknown";

// How a recogniser's error bears on a stretch.
enum class Stop { OnDeviceUnavailable, Finished, Unclassified };

// What one report of a recognition attempt carried; words are relative to the stretch.
struct Outcome {
    std::vector<Word> words;
    std::optional<std::string> text;
    bool final = false;
    std::optional<Stop> error;
};

// One attempt's reports, pushed from the recogniser's thread and waited for by the run. Each attempt
// has its own, so a late report of an abandoned attempt goes nowhere.
class Inbox {
  public:
    void push(Outcome outcome);
    // Nothing more comes.
    void close();
    enum class Got { Outcome, Quiet, Closed };
    // Waits up to `step` for the next report.
    Got wait(std::chrono::milliseconds step, Outcome& out);

  private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Outcome> m_queue;
    bool m_closed = false;
};

class Attempt {
  public:
    virtual ~Attempt() = default;
    // Give the attempt up: nothing more it reports counts.
    virtual void cancel() = 0;
};

class Recogniser {
  public:
    virtual ~Recogniser() = default;
    // Starts recognising one stretch of mono audio at `rate`; reports go to `inbox` from any thread.
    virtual std::unique_ptr<Attempt> start(const std::vector<float>& audio, double rate, std::shared_ptr<Inbox> inbox) = 0;
};

// One attempt's words as its reports come: each report repeats the transcript so far and replaces
// the current words, but a transcript started afresh keeps what was heard before it.
class StretchWords {
  public:
    void update(const std::string& text, std::vector<Word> words);
    bool heard() const { return !m_committed.empty() || !m_current.empty(); }
    std::vector<Word> into_words() &&;

  private:
    std::vector<Word> m_committed;
    std::vector<Word> m_current;
    std::string m_last;
};

struct Done {
    double duration_s = 0;
    std::string locale;
    std::uint32_t lines = 0;
    bool audio = false;
    std::uint32_t skipped = 0;
};
nlohmann::ordered_json to_json(const Done& done);

struct RecordingTarget {
    std::filesystem::path root;
    std::string id;
};

struct Timing {
    std::chrono::milliseconds step{200};
    // An attempt may take this many times its stretch's length, plus the extra.
    double deadline_per_second = 2;
    std::chrono::seconds deadline_extra{90};
};

struct RunRequest {
    std::filesystem::path path;
    std::string locale;
    Recogniser* recogniser = nullptr;
    std::optional<RecordingTarget> record;
    cmd::ChannelPtr channel;
    // Raised by the cancel command.
    const std::atomic<bool>* cancel = nullptr;
    std::function<std::uint64_t()> now;
    Timing timing;
};

// The file's length: the container's, or counted by decoding when it states none. "unreadable".
util::Result<double> duration_of(av::Source& source, const std::filesystem::path& path);

// Runs one transcription to its end; an error is one of the codes above. A channel the page closed
// (reload, closed window) ends the run as a cancel does, so the file is not held busy for nobody.
util::Result<Done> run(const RunRequest& request);

} // namespace speech_file
