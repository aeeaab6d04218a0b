/*
 * Turns a file into timed lines by alternating two phases on one thread: run() fills a queue with
 * blocks of sound, then takes a stretch off its front and has recognise() turn it into words. An
 * attempt may work on another thread, and its reports cross over through the Inbox, whose mutex
 * guards the queue and the closed flag. StretchWords gathers the reports of one attempt. The count
 * of frames already recognised turns times within a stretch into times within the file.
 * Cancellation is polled between steps, and a started recording is finished on every return.
 */
#include "speech_file/run.h"

#include "recordings/audio.h"
#include "speech/segments.h"

#include <cmath>
#include <numeric>

namespace speech_file {

namespace {

// Both limits count blocks of about 100 ms: 550 blocks are about 55 s, and 300 are about 30 s.
constexpr std::size_t k_queue_limit = 550;
constexpr std::size_t k_cut_from = 300;
constexpr int k_attempts = 2;

struct Queued {
    std::vector<float> samples;
    float level = 0;
};

// Stops the run when the cancel command was called or the page can no longer hear it.
bool stopped(const RunRequest& r) {
    return (r.cancel && r.cancel->load()) || (r.channel && r.channel->closed());
}

void send(const RunRequest& r, const nlohmann::ordered_json& event) {
    if (r.channel)
        r.channel->send(event);
}

void progress(const RunRequest& r, double done_s, double total_s) {
    nlohmann::ordered_json e;
    e["kind"] = "progress";
    e["doneS"] = done_s;
    e["totalS"] = total_s;
    send(r, e);
}

// Done may come with no words, as for silence, while Skipped means that no attempt gave a usable
// result. run() needs the difference to choose its error when there are no lines.
enum class Verdict { Done, Skipped, Cancelled, OnDeviceUnavailable };

struct Recognised {
    Verdict verdict = Verdict::Skipped;
    std::vector<Word> words;
};

Recognised recognise(const RunRequest& r, const std::vector<float>& audio, double rate) {
    const double seconds = static_cast<double>(audio.size()) / rate;
    // With the default timing, a stretch of 40 s gets 40 * 2 + 90 = 170 s per attempt.
    const auto deadline_length = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds * r.timing.deadline_per_second) + r.timing.deadline_extra);
    for (int attempt = 1; attempt <= k_attempts; ++attempt) {
        auto inbox = std::make_shared<Inbox>();
        auto task = r.recogniser->start(audio, rate, inbox);
        // The clock starts once start() has returned, so loading a model there does not use up the
        // attempt's time.
        const auto deadline = std::chrono::steady_clock::now() + deadline_length;
        StretchWords words;
        // TimedOut also stands for an inbox closed without a result; both lead to another attempt
        // unless words were heard.
        enum class End { Final, Error, TimedOut } end = End::TimedOut;
        std::optional<Stop> error;
        for (;;) {
            if (stopped(r)) {
                task->cancel();
                return {Verdict::Cancelled, {}};
            }
            Outcome outcome;
            const auto got = inbox->wait(r.timing.step, outcome);
            if (got == Inbox::Got::Closed)
                break;
            if (got == Inbox::Got::Quiet) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    task->cancel();
                    break;
                }
                continue;
            }
            // Words are taken in before the final flag is looked at, because the final report can
            // carry words too.
            if (outcome.text)
                words.update(*outcome.text, std::move(outcome.words));
            if (outcome.final) {
                end = End::Final;
                break;
            }
            if (outcome.error) {
                end = End::Error;
                error = outcome.error;
                break;
            }
        }
        if (end == End::Error && *error == Stop::OnDeviceUnavailable)
            return {Verdict::OnDeviceUnavailable, {}};
        // A final report without words still counts as done. After a timeout or another error,
        // words already heard are kept rather than risked on a new attempt.
        if (end == End::Final || (end == End::Error && *error == Stop::Finished) || words.heard())
            return {Verdict::Done, std::move(words).into_words()};
    }
    return {Verdict::Skipped, {}};
}

} // namespace

void Inbox::push(Outcome outcome) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_queue.push_back(std::move(outcome));
    }
    m_wake.notify_one();
}

void Inbox::close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_wake.notify_one();
}

Inbox::Got Inbox::wait(std::chrono::milliseconds step, Outcome& out) {
    std::unique_lock lock(m_mutex);
    // The predicate is checked before sleeping too, so a report pushed before this call is not
    // missed.
    m_wake.wait_for(lock, step, [&] { return !m_queue.empty() || m_closed; });
    // The queue comes before the closed flag: after a push and a close, the first wait gives the
    // report and the next one Closed.
    if (!m_queue.empty()) {
        out = std::move(m_queue.front());
        m_queue.pop_front();
        return Got::Outcome;
    }
    return m_closed ? Got::Closed : Got::Quiet;
}

void StretchWords::update(const std::string& text, std::vector<Word> words) {
    // The old text must be compared before it is overwritten. If "good morning" is followed by
    // "today" and is_reset() sees a fresh start, the words of "good morning" move to the committed
    // ones and "today" becomes current.
    if (speech::is_reset(m_last, text))
        m_committed.insert(m_committed.end(), std::make_move_iterator(m_current.begin()), std::make_move_iterator(m_current.end()));
    m_last = text;
    m_current = std::move(words);
}

std::vector<Word> StretchWords::into_words() && {
    std::vector<Word> out = std::move(m_committed);
    out.insert(out.end(), std::make_move_iterator(m_current.begin()), std::make_move_iterator(m_current.end()));
    return out;
}

nlohmann::ordered_json to_json(const Done& done) {
    nlohmann::ordered_json j;
    j["durationS"] = done.duration_s;
    j["locale"] = done.locale;
    j["lines"] = done.lines;
    j["audio"] = done.audio;
    j["skipped"] = done.skipped;
    return j;
}

util::Result<double> duration_of(av::Source& source, const std::filesystem::path& path) {
    if (auto stated = source.duration_s())
        return *stated;
    // Counting goes by path, not through `source`, which run() has yet to read.
    return av::counted_duration_s(path);
}

util::Result<Done> run(const RunRequest& r) {
    auto opened = av::Source::open(r.path);
    if (!opened)
        return util::err(k_unreadable);
    av::Source& source = **opened;
    const auto duration = duration_of(source, r.path);
    if (!duration)
        return util::err(k_unreadable);
    const double rate = source.rate();
    const std::uint64_t started_at = r.now ? r.now() : speech::now_ms();

    std::optional<recordings::audio::Recording> recording;
    if (r.record) {
        auto started = recordings::audio::Recording::start(r.record->root, r.record->id, started_at, rate);
        if (!started)
            return util::err(k_recording_unavailable);
        recording.emplace(std::move(*started));
    }
    // Every way out finishes a started recording, so its chunks and meta.json stay on disk; the page
    // deletes a recording it does not keep.
    struct Finisher {
        // Locals are destroyed in reverse order: the sink goes first, then this runs while the
        // recording still exists.
        std::optional<recordings::audio::Recording>& recording;
        ~Finisher() {
            if (recording)
                recording->finish();
        }
    } finisher{recording};
    std::optional<recordings::audio::Sink> sink;
    if (recording)
        sink = recording->sink();

    progress(r, 0, *duration);
    if (stopped(r))
        return util::err(k_cancelled);

    std::deque<Queued> queue;
    bool exhausted = false;
    std::uint64_t frames_read = 0, frames_done = 0;
    Done done;
    done.duration_s = *duration;
    done.locale = r.locale;
    std::uint32_t stretches = 0;
    for (;;) {
        while (queue.size() < k_queue_limit && !exhausted) {
            auto block = source.next();
            if (!block)
                return util::err(k_unreadable);
            if (!*block) {
                exhausted = true;
                break;
            }
            auto& samples = (*block)->samples;
            // The sink has to get the samples before they are moved into the queue below.
            if (sink)
                sink->append({samples.data(), samples.size(), 1, rate});
            frames_read += samples.size();
            // The recording's clock follows the sound read, not the time spent: 96000 frames at
            // 48000 Hz give started_at + 2000 ms.
            if (recording)
                recording->tick(started_at + static_cast<std::uint64_t>(std::floor(static_cast<double>(frames_read) * 1000 / rate)));
            queue.push_back({std::move(samples), (*block)->level});
            if (stopped(r))
                return util::err(k_cancelled);
        }
        std::size_t take = 0;
        if (queue.size() >= k_queue_limit) {
            std::vector<float> levels;
            levels.reserve(queue.size());
            for (const auto& q : queue)
                levels.push_back(q.level);
            // The block at the cut belongs to this stretch, hence the + 1: a cut at index 412
            // takes 413 blocks and leaves 137 of 550 for the next stretch.
            take = pick_cut(levels, k_cut_from, k_queue_limit) + 1;
        } else if (exhausted) {
            if (queue.empty())
                break;
            // At the end of the file the rest goes as one stretch, however short.
            take = queue.size();
        } else {
            continue;
        }
        std::vector<float> audio;
        for (std::size_t i = 0; i < take; ++i) {
            audio.insert(audio.end(), queue.front().samples.begin(), queue.front().samples.end());
            queue.pop_front();
        }
        ++stretches;
        // Taken before frames_done grows by this stretch. After 1982400 frames at 48000 Hz the
        // offset is 41.3 s, so a word at 2.0 s lands at 43.3 s.
        const double offset = static_cast<double>(frames_done) / rate;
        auto recognised = recognise(r, audio, rate);
        if (recognised.verdict == Verdict::Cancelled)
            return util::err(k_cancelled);
        if (recognised.verdict == Verdict::OnDeviceUnavailable)
            return util::err(k_on_device_unavailable);
        // Skipped stretches advance the count as well, or later lines would be timed too early.
        frames_done += audio.size();
        if (recognised.verdict == Verdict::Skipped)
            ++done.skipped;
        for (auto& w : recognised.words) {
            w.start += offset;
            w.end += offset;
        }
        const auto lines = group_words(recognised.words);
        if (!lines.empty()) {
            nlohmann::ordered_json e;
            e["kind"] = "lines";
            auto& list = e["lines"] = nlohmann::ordered_json::array();
            for (const auto& l : lines)
                list.push_back({{"at", l.at}, {"text", l.text}});
            send(r, e);
            done.lines += static_cast<std::uint32_t>(lines.size());
        }
        // The stated length can be an estimate, so progress is capped at it.
        progress(r, std::min(static_cast<double>(frames_done) / rate, *duration), *duration);
        if (stopped(r))
            return util::err(k_cancelled);
    }
    // If all stretches were skipped, recognition itself failed and the answer is "unknown"; if
    // even one was done, or there was no sound at all, it is "no_speech".
    if (done.lines == 0)
        return util::err(stretches > 0 && done.skipped == stretches ? k_unknown : k_no_speech);
    if (recording) {
        // Finished here, ahead of the Finisher, so that the failure check comes after the last
        // writes. A failed recording turns `audio` false but does not fail the transcription.
        recording->finish();
        done.audio = !recording->take_failure();
    }
    return done;
}

} // namespace speech_file
