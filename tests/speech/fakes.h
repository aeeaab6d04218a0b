// Stand-ins for the platform layers under the live session: a microphone whose buffers the test
// hands over itself, a recogniser whose outcomes the test scripts, a clock the test sets, the
// main thread's queue and an owner's channel that keeps what it is sent.
#pragma once

#include "speech/session.h"

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fakes {

// Replaces the audio and recognition layers with objects that only record calls and return what a
// test has set. The fakes keep nothing of their own beyond a shared pointer to a Mic, Script or
// TaskLog, so a test can still read that state after the session has dropped the source,
// recogniser or request. A test sets the failure flags before it opens a session. Audio then
// enters through the stored tap and ends up in a TaskLog, while outcomes enter through the stored
// callback.
struct Mic {
    double rate = 48000;
    bool open_fails = false;
    bool start_fails = false;
    bool running = false;
    bool stopped = false;
    speech::Tap tap;
};

class FakeSource : public speech::AudioSource {
  public:
    explicit FakeSource(std::shared_ptr<Mic> mic) : m_mic(std::move(mic)) {}
    util::Result<double> open() override {
        if (m_mic->open_fails)
            return util::err("no sound server");
        return m_mic->rate;
    }
    util::Result<void> start(speech::Tap tap) override {
        if (m_mic->start_fails)
            return util::err("no input");
        m_mic->tap = std::move(tap);
        m_mic->running = true;
        return {};
    }
    bool is_running() const override { return m_mic->running; }
    // Clearing the tap is what ends delivery of buffers. The running flag stays as it was, because
    // tests lower it themselves to imitate a microphone that died unasked.
    void stop() override {
        m_mic->tap = nullptr;
        m_mic->stopped = true;
    }

  private:
    std::shared_ptr<Mic> m_mic;
};

// What one task's request saw.
struct TaskLog {
    std::uint32_t number = 0;
    std::vector<float> first_samples; // the first sample of each buffer, in order
    bool ended = false;
    bool cancelled = false;
};

struct Script {
    std::set<std::string> locales{"en-US"};
    bool make_fails = false;
    std::vector<std::shared_ptr<TaskLog>> tasks;
    // Set by the engine's make and shared by every task of that recogniser; the task number inside
    // an outcome tells them apart. A later make replaces it.
    speech::OutcomeFn deliver;
};

class FakeRequest : public speech::Request {
  public:
    explicit FakeRequest(std::shared_ptr<TaskLog> log) : m_log(std::move(log)) {}
    // One sample is enough to identify a buffer, as tests number their buffers in that position.
    // The buffer must hold at least one frame.
    void append(const speech::Samples& s) override { m_log->first_samples.push_back(s.data[0]); }
    void end_audio() override { m_log->ended = true; }
    void cancel() override { m_log->cancelled = true; }

  private:
    std::shared_ptr<TaskLog> m_log;
};

class FakeRecognizer : public speech::Recognizer {
  public:
    explicit FakeRecognizer(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    // The log is shared between the script and the request, so it outlives the request.
    std::shared_ptr<speech::Request> start_task(std::uint32_t number) override {
        auto log = std::make_shared<TaskLog>();
        log->number = number;
        m_script->tasks.push_back(log);
        return std::make_shared<FakeRequest>(log);
    }

  private:
    std::shared_ptr<Script> m_script;
};

class FakeEngine : public speech::Engine {
  public:
    explicit FakeEngine(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    bool supports(const std::string& locale) const override { return m_script->locales.count(locale) > 0; }
    // A scripted failure returns before the callback is stored, leaving any earlier one in place.
    util::Result<std::unique_ptr<speech::Recognizer>> make(const std::string&, double, speech::OutcomeFn fn) override {
        if (m_script->make_fails)
            return util::err("model did not load");
        m_script->deliver = std::move(fn);
        return std::unique_ptr<speech::Recognizer>(std::make_unique<FakeRecognizer>(m_script));
    }

  private:
    std::shared_ptr<Script> m_script;
};

class Channel : public cmd::Channel {
  public:
    // Keeps messages even when the channel is marked closed, so a test can tell whether the
    // session itself held back.
    void send(const cmd::Json& message) override { messages.push_back(message); }
    bool closed() const override { return is_closed; }
    std::vector<std::string> kinds() const {
        std::vector<std::string> out;
        for (const auto& m : messages)
            out.push_back(m["kind"].get<std::string>());
        return out;
    }
    std::vector<cmd::Json> messages;
    bool is_closed = false;
};

} // namespace fakes
