// A recogniser as the live session drives it: a chain of tasks, each one utterance. The session
// starts a task, the audio thread feeds the current one, the session tells a retired task that its
// audio has ended (it then delivers its final result) or cancels it. Outcomes come back on any thread
// through the callback given at start.
#pragma once

#include "speech/audio.h"
#include "util/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace speech {

// How a recognition error bears on the session.
enum class ErrorClass { Retry, AudioEngine, OnDeviceUnavailable, Unclassified };

struct Outcome {
    std::uint32_t task = 0;
    std::optional<std::string> text;
    bool final = false;
    std::optional<ErrorClass> error;
};
using OutcomeFn = std::function<void(Outcome)>;

// The receiving end of one task's audio.
class Request {
  public:
    virtual ~Request() = default;
    // Audio thread; the view is valid only during the call.
    virtual void append(const Samples& samples) = 0;
    // No more audio comes: finish the utterance and deliver its final result.
    virtual void end_audio() = 0;
    // Give the task up: nothing more is delivered for it.
    virtual void cancel() = 0;
};

class Recognizer {
  public:
    virtual ~Recognizer() = default;
    virtual std::shared_ptr<Request> start_task(std::uint32_t number) = 0;
};

// What the session needs of a recognition engine.
class Engine {
  public:
    virtual ~Engine() = default;
    // True when `locale` can be recognised on this computer.
    virtual bool supports(const std::string& locale) const = 0;
    // A recogniser for one session, fed at `input_rate`; `on_outcome` may be called on any thread.
    virtual util::Result<std::unique_ptr<Recognizer>> make(const std::string& locale, double input_rate, OutcomeFn on_outcome) = 0;
};

} // namespace speech
