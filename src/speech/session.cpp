/*
 * Runs the live session as a state machine on the main thread. Audio goes straight from the
 * capture thread to the current request through the locked feed, while recognition outcomes and
 * watchdog ticks are posted to the main thread with the session's id. A session stops in two
 * stages: begin_stop closes the audio and leaves tasks with text to deliver their finals, then
 * flush_and_end finalises what remains and sends the end event. The caller must drop the session
 * after that. m_busy marks a step in progress, so that a nested call cannot change or free the
 * session under it.
 */
#include "speech/session.h"

#include "log.h"
#include "speech.h"
#include "util/text.h"

#include <algorithm>

namespace speech {

namespace {
// In order: silence after the last new text before a task is retired, the age at which it is
// retired anyway, the wait for a retired task's final result, and the wait for all finals after a
// stop.
constexpr std::uint64_t k_quiet_ms = 2000;
constexpr std::uint64_t k_oldest_task_ms = 55'000;
constexpr std::uint64_t k_retired_wait_ms = 3000;
constexpr std::uint64_t k_stop_wait_ms = 1500;

nlohmann::ordered_json error_event(const char* code) { return {{"kind", "error"}, {"error", code}}; }

// Time since `since`; a wall clock set back reads as no time at all rather than an age of centuries.
std::uint64_t elapsed(std::uint64_t now, std::uint64_t since) { return now > since ? now - since : 0; }
} // namespace

nlohmann::ordered_json to_json(const Started& s) {
    nlohmann::ordered_json j;
    j["session"] = s.session;
    j["locale"] = s.locale;
    if (s.audio_started_at)
        j["audioStartedAt"] = *s.audio_started_at;
    return j;
}

Live::Live(Environment env) : m_env(std::move(env)) {}

// Clearing the flag ends the watchdog, and the stop hook must go because it captures this. No
// final segments or end event are sent here.
Live::~Live() {
    if (m_session) {
        m_session->alive->store(false);
        set_main_session_stop(nullptr);
    }
}

std::optional<std::uint64_t> Live::session_id() const {
    if (!m_session)
        return std::nullopt;
    return m_session->id;
}

// The deferred step runs later, when the session may have been replaced, so each step checks the
// id again for itself.
template <typename F> void Live::with_session(F step, std::function<void()> again) {
    if (m_busy) {
        // The cell is borrowed by a step further up this thread's stack: run once it is free.
        m_env.post(std::move(again));
        return;
    }
    m_busy = true;
    step();
    m_busy = false;
}

void Live::send(Session& s, const nlohmann::ordered_json& message) {
    // A page that has gone away cannot be told anything more; the next tick ends the session.
    if (!s.channel || s.channel->closed()) {
        s.broken = true;
        return;
    }
    s.channel->send(message);
}

void Live::send_all(Session& s, const std::vector<Segment>& segments) {
    for (const auto& segment : segments)
        send(s, segment_event(segment));
}

void Live::start_task(Session& s) {
    const std::uint32_t number = s.next_task++;
    auto request = s.recognizer->start_task(number);
    // The feed's lock is also held while audio is appended, so the swap waits for a block in
    // progress and the next block goes to the new request.
    s.feed->with([&](std::shared_ptr<Request>& slot) { slot = request; });
    const auto now = m_env.now();
    s.tasks.push_back(Task{number, std::move(request), now, std::nullopt, Tracker(s.id, number, now)});
}

// The newest task not yet retired is the one receiving audio. While stopping, the tasks left are
// all retired and this returns null.
Live::Task* Live::current(Session& s) {
    for (auto it = s.tasks.rbegin(); it != s.tasks.rend(); ++it)
        if (!it->ending_since)
            return &*it;
    return nullptr;
}

util::Result<Started> Live::open(OpenRequest req) {
    // Unlike outcomes and ticks, an open cannot be deferred, because its caller needs the answer
    // now.
    if (m_busy)
        return util::err(k_unknown);
    if (m_session) {
        // A session that is already stopping can be replaced by any request. One still running
        // gives way only when neither it nor the request is a recording.
        if (!m_session->stopping_since) {
            if (m_session->records)
                return util::err(k_recording_in_progress);
            if (req.record)
                return util::err(k_microphone_busy);
        }
        // Replaced: its owner learns why, and gets its final segments and its end.
        m_busy = true;
        send(*m_session, error_event(k_interrupted));
        flush_and_end(*m_session);
        m_busy = false;
        drop();
    }

    // No session exists from here until the new one is stored, so a failure below does not bring a
    // replaced session back.
    std::string locale;
    for (const auto& candidate : req.locales)
        if (m_env.engine && m_env.engine->supports(candidate)) {
            locale = candidate;
            break;
        }
    if (locale.empty())
        return util::err(k_on_device_unavailable);

    auto source = m_env.source ? m_env.source() : nullptr;
    if (!source)
        return util::err(k_audio_engine);
    auto rate = source->open();
    if (!rate.ok() || *rate <= 0) {
        if (!rate.ok())
            tlog::warn("speech", "no microphone: {}", rate.error());
        return util::err(k_audio_engine);
    }
    // Taken once, before capture starts, so the recording and the answer to the caller carry the
    // same start time.
    const std::uint64_t audio_started = m_env.now();

    std::optional<recordings::audio::Recording> recording;
    if (req.record && req.keep_audio) {
        auto root = m_env.recordings_root ? m_env.recordings_root() : util::Result<std::filesystem::path>(util::err("no folder"));
        if (!root.ok())
            return util::err(k_recording_unavailable);
        auto started = recordings::audio::Recording::start(*root, *req.record, audio_started, *rate);
        if (!started.ok()) {
            tlog::warn("speech", "the recording could not start: {}", started.error());
            return util::err(k_recording_unavailable);
        }
        recording.emplace(std::move(started).value());
    }
    // A failed start keeps nothing: the writer removes a folder that holds no audio.
    auto give_up = [&recording](const char* code) -> util::Result<Started> {
        if (recording)
            recording->finish();
        return util::err(code);
    };

    // The recogniser's callback is made before the session has an id, so it reads the id from this
    // shared slot when an outcome arrives.
    auto id_slot = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto post = m_env.post;
    auto recognizer = m_env.engine->make(locale, *rate, [this, post, id_slot](Outcome outcome) {
        const std::uint64_t id = id_slot->load();
        post([this, id, outcome = std::move(outcome)]() mutable { on_outcome(id, std::move(outcome)); });
    });
    if (!recognizer.ok()) {
        tlog::warn("speech", "no recogniser: {}", recognizer.error());
        return give_up(k_on_device_unavailable);
    }

    // Shared with the capture callback. The slot stays empty until the first task starts, so audio
    // before that reaches only the recording.
    auto feed = std::make_shared<Feed>();
    std::optional<recordings::audio::Sink> sink;
    if (recording)
        sink = recording->sink();
    // The two locks are never held together: the feed's is released before the sink takes its own.
    auto started = source->start([feed, sink](const Samples& samples) {
        feed->with([&](std::shared_ptr<Request>& request) {
            if (request)
                request->append(samples);
        });
        if (sink)
            sink->append(samples);
    });
    if (!started.ok()) {
        tlog::warn("speech", "the microphone did not start: {}", started.error());
        // Capture is stopped before give_up finishes the recording.
        source->stop();
        return give_up(k_audio_engine);
    }

    auto s = std::make_unique<Session>();
    s->id = m_env.now();
    id_slot->store(s->id);
    s->owner = std::move(req.owner);
    s->channel = std::move(req.channel);
    s->source = std::move(source);
    s->recognizer = std::move(recognizer).value();
    s->feed = std::move(feed);
    s->alive = std::make_shared<std::atomic<bool>>(true);
    if (recording)
        s->recording.emplace(std::move(*recording));
    // Set even when the audio is not kept, so such a session also refuses to be replaced while it
    // runs.
    s->records = req.record.has_value();
    s->audio_open = true;
    start_task(*s);

    // spawn_watchdog may run on any thread, so it reads this locked copy and leaves m_session to
    // the main thread.
    m_watch.with([&](Watch& w) { w = {s->id, s->alive}; });
    Started answer{s->id, locale, std::nullopt};
    if (s->records)
        answer.audio_started_at = audio_started;
    m_session = std::move(s);
    if (m_session->records)
        RECORDING_LIVE.store(true);
    set_main_session_stop([this] { begin_stop_live(); });
    return answer;
}

void Live::drop() {
    m_session.reset();
    set_main_session_stop(nullptr);
}

void Live::stop(std::uint64_t session) {
    if (m_busy || !m_session || m_session->id != session)
        return;
    m_busy = true;
    begin_stop(*m_session);
    // With no text waiting to be finalised the session ends at once. Otherwise the last outcome
    // ends it, or tick does after 1500 ms.
    const bool done = m_session->tasks.empty();
    if (done)
        flush_and_end(*m_session);
    m_busy = false;
    if (done)
        drop();
}

void Live::begin_stop_live() {
    if (m_busy || !m_session)
        return;
    m_busy = true;
    // Only the first stage of the stop happens here: the session stays in place so that remaining
    // finals can still arrive.
    begin_stop(*m_session);
    m_busy = false;
}

void Live::end_if_owned_by(const std::string& label, bool end) {
    if (!end || m_busy || !m_session || m_session->owner != label)
        return;
    m_busy = true;
    flush_and_end(*m_session);
    m_busy = false;
    drop();
}

void Live::on_outcome(std::uint64_t session, Outcome outcome) {
    with_session(
        [&] {
            // Outcomes are posted, so one can arrive after its session was replaced or its task
            // was cancelled. Both are dropped.
            if (!m_session || m_session->id != session)
                return;
            Session& s = *m_session;
            auto it = std::find_if(s.tasks.begin(), s.tasks.end(), [&](const Task& t) { return t.number == outcome.task; });
            if (it == s.tasks.end())
                return;
            // This has to be read before the task is erased below, since the choice of whether to
            // start another depends on it.
            const bool was_current = current(s) == &*it;
            const auto now = m_env.now();
            if (outcome.text) {
                if (!util::trim(*outcome.text).empty())
                    s.heard = true;
                send_all(s, outcome.final ? it->tracker.finish(*outcome.text, now) : it->tracker.partial(*outcome.text, now));
            }
            if (!outcome.error && !outcome.final)
                return;
            // An error that brings no final result still turns the text held so far into a final
            // segment.
            if (outcome.error && !outcome.final)
                send_all(s, it->tracker.finish(std::nullopt, now));
            s.tasks.erase(it);

            bool end = false;
            const char* failure = nullptr;
            // While stopping, no new task starts and the last one to finish ends the session.
            // Otherwise only the current task's end matters here, because a retired task already
            // has a successor taking the audio.
            if (s.stopping_since) {
                end = s.tasks.empty();
            } else if (was_current) {
                // A normal final result has no error and counts as Retry, so the chain goes on
                // without using the budget. Only unclassified errors are limited: five within 20
                // seconds restart the task and a sixth ends the session. The code then sent
                // depends on whether any text was ever heard.
                switch (outcome.error.value_or(ErrorClass::Retry)) {
                case ErrorClass::Retry:
                    start_task(s);
                    break;
                case ErrorClass::Unclassified:
                    if (s.budget.allow(now))
                        start_task(s);
                    else
                        failure = s.heard ? k_unknown : k_on_device_unavailable;
                    break;
                case ErrorClass::OnDeviceUnavailable:
                    failure = k_on_device_unavailable;
                    break;
                case ErrorClass::AudioEngine:
                    failure = k_audio_engine;
                    break;
                }
            }
            if (failure) {
                fail(s, failure);
                end = true;
            } else if (end) {
                flush_and_end(s);
            }
            if (end) {
                // The session is freed here, so s must not be used afterwards. The flag goes back
                // up because with_session lowers it when the step returns.
                m_busy = false;
                drop();
                m_busy = true;
            }
        },
        [this, session, outcome] { on_outcome(session, outcome); });
}

void Live::tick(std::uint64_t session) {
    with_session(
        [&] {
            if (!m_session || m_session->id != session)
                return;
            Session& s = *m_session;
            const auto now = m_env.now();
            bool end = false;
            // The order of these checks matters. begin_stop has already stopped the source, so
            // testing for a stop in progress must come before testing whether the source runs, or
            // an ordinary stop could be reported as an interruption.
            if (s.broken) {
                flush_and_end(s);
                end = true;
            } else if (s.stopping_since) {
                if (elapsed(now, *s.stopping_since) >= k_stop_wait_ms) {
                    flush_and_end(s);
                    end = true;
                }
            } else if (!s.source->is_running()) {
                send(s, error_event(k_interrupted));
                flush_and_end(s);
                end = true;
            } else {
                if (s.recording) {
                    s.recording->tick(now);
                    // A recording failure is reported to the page, but recognition carries on.
                    if (s.recording->take_failure())
                        send(s, {{"kind", "audio_stopped"}});
                }
                for (auto it = s.tasks.begin(); it != s.tasks.end();) {
                    // A retired task whose final result does not come in time is closed with the
                    // text it has. One retired at 10,000 goes on the first tick at 13,000 or
                    // later.
                    if (it->ending_since && elapsed(now, *it->ending_since) >= k_retired_wait_ms) {
                        send_all(s, it->tracker.finish(std::nullopt, now));
                        it->request->cancel();
                        it = s.tasks.erase(it);
                    } else {
                        ++it;
                    }
                }
                if (Task* c = current(s)) {
                    // Silence counts only once the task holds text, so a task that has heard
                    // nothing is kept until it reaches 55 seconds.
                    const bool quiet = c->tracker.has_text() && elapsed(now, c->tracker.last_heard()) >= k_quiet_ms;
                    const bool old = elapsed(now, c->started) >= k_oldest_task_ms;
                    if (quiet || old)
                        rotate(s, now);
                }
            }
            if (end) {
                m_busy = false;
                drop();
                m_busy = true;
            }
        },
        [this, session] { tick(session); });
}

void Live::rotate(Session& s, std::uint64_t now) {
    Task* c = current(s);
    if (!c)
        return;
    // start_task appends to the deque, which invalidates iterators, so the old task is looked up
    // again by number.
    const std::uint32_t number = c->number;
    // The new task takes the audio over before the old one is told its audio has ended.
    start_task(s);
    auto it = std::find_if(s.tasks.begin(), s.tasks.end(), [&](const Task& t) { return t.number == number; });
    // A task without text has nothing to finalise, so it is cancelled at once instead of waiting
    // for a result.
    if (it->tracker.has_text()) {
        it->ending_since = now;
        it->request->end_audio();
    } else {
        it->request->cancel();
        s.tasks.erase(it);
    }
}

void Live::begin_stop(Session& s) {
    // A second stop must not push the deadline back.
    if (s.stopping_since)
        return;
    const auto now = m_env.now();
    s.stopping_since = now;
    // Audio closes first, so no samples can follow end_audio.
    close_audio(s);
    for (auto it = s.tasks.begin(); it != s.tasks.end();) {
        if (it->tracker.has_text()) {
            // A task retired earlier keeps its original time, but is told again that its audio has
            // ended, so a request has to accept that call twice.
            if (!it->ending_since)
                it->ending_since = now;
            it->request->end_audio();
            ++it;
        } else {
            it->request->cancel();
            it = s.tasks.erase(it);
        }
    }
}

void Live::close_audio(Session& s) {
    // Both stages of a stop come through here, and the flag makes the source stop and the
    // recording finish only once.
    if (!s.audio_open)
        return;
    s.audio_open = false;
    // Capture stops before the request is released and the recording finished, since its callback
    // uses both.
    s.source->stop();
    s.feed->with([](std::shared_ptr<Request>& request) { request.reset(); });
    if (s.recording)
        s.recording->finish();
}

// Tasks are closed oldest first, so their final segments go out in order, and the end event comes
// last. The session object itself stays until the caller drops it.
void Live::flush_and_end(Session& s) {
    close_audio(s);
    const auto now = m_env.now();
    while (!s.tasks.empty()) {
        Task task = std::move(s.tasks.front());
        s.tasks.pop_front();
        send_all(s, task.tracker.finish(std::nullopt, now));
        task.request->cancel();
    }
    // Tells the watchdog to stop ticking.
    s.alive->store(false);
    if (s.records)
        RECORDING_LIVE.store(false);
    send(s, {{"kind", "ended"}});
}

void Live::fail(Session& s, const char* code) {
    send(s, error_event(code));
    flush_and_end(s);
}

void Live::spawn_watchdog(std::uint64_t session) {
    // An id other than the latest opened gives null and starts nothing. Ticks still queued when a
    // session ends do no harm, because tick compares the id.
    auto alive = m_watch.with([&](Watch& w) { return w.session == session ? w.alive : nullptr; });
    if (!alive || !m_env.watchdog)
        return;
    auto post = m_env.post;
    m_env.watchdog(alive, [this, post, session] { post([this, session] { tick(session); }); });
}

} // namespace speech
