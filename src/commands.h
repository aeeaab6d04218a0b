// The command table and dispatcher: every call from the interface to native code comes through here.
// The table matches names exactly, reads arguments by the shell's rules, and runs a body either at once
// (synchronous) or on the worker pool (asynchronous). Bodies live in their feature modules; each module
// registers its own commands. Nothing here includes GTK, so the whole path is testable in-process.
#pragma once

#include "util/bytes.h"
#include "util/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

class App;

namespace cmd {

using Json = nlohmann::ordered_json; // answers keep the key order their records give
using Bytes = util::Bytes; // a large answer reaches the page without a copy

// A call's payload: a JSON value (normally an object of camelCase arguments) or raw bytes.
using Payload = std::variant<Json, Bytes>;

// A successful answer: JSON, or raw bytes that reach the page as an ArrayBuffer.
using Answer = std::variant<Json, Bytes>;
using Outcome = util::Result<Answer>;

inline Outcome ok(Json j = nullptr) { return Answer(std::move(j)); }
inline Outcome ok_bytes(Bytes b) { return Answer(std::move(b)); }
inline Outcome fail(std::string message) { return util::err(std::move(message)); }

// A per-call channel back to the page that made the call. Messages arrive in the order sent; sending
// after the page has gone away is silently nothing.
class Channel {
  public:
    virtual ~Channel() = default;
    virtual void send(const Json& message) = 0;
    // True once nothing sent can arrive any more: the page closed the channel, loaded another page or
    // went away with its window. A long-running body may stop its work then. Any thread may ask.
    virtual bool closed() const { return false; }
};
using ChannelPtr = std::shared_ptr<Channel>;

// The one-shot answer of a call. Answering twice is ignored; a Reply destroyed unanswered rejects the
// call, so every call is answered exactly once whatever a body does.
class Reply {
  public:
    using Fn = std::function<void(Outcome)>;
    explicit Reply(Fn fn) : m_fn(std::move(fn)) {}
    Reply(Reply&& other) noexcept : m_fn(std::exchange(other.m_fn, nullptr)) {}
    Reply& operator=(Reply&& other) = delete;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply();
    void operator()(Outcome outcome);
    bool answered() const { return !m_fn; }

  private:
    Fn m_fn;
};

struct Call {
    std::string name;
    Payload payload;
    std::string caller;                                  // label of the calling window
    App* app = nullptr;                                  // the application handle
    std::function<ChannelPtr(std::uint64_t)> open_channel; // channel ids belong to the calling page
    Json meta = Json::object(); // arguments that travel beside a raw payload (plug-in file writes)
};

// Reads a call's keyed arguments by the shell's rules. Every failure is the shell's invalid-arguments
// message naming the key and the command, then the cause.
class Args {
  public:
    explicit Args(const Call& call) : m_call(call) {}

    const Call& call() const { return m_call; }
    App& app() const { return *m_call.app; }
    const std::string& caller() const { return m_call.caller; }

    // The JSON value under `key`: an error when the payload is bytes or the key is missing; null is
    // returned as null for the typed readers to judge.
    util::Result<const Json*> value(std::string_view key, bool required) const;

    template <typename T> util::Result<T> req(std::string_view key) const;
    template <typename T> util::Result<std::optional<T>> opt(std::string_view key) const;
    util::Result<ChannelPtr> channel(std::string_view key) const;
    // The whole payload as bytes (for the one command that takes a raw body).
    util::Result<Bytes> raw() const;
    // A value beside a raw payload; the same rules as keyed arguments.
    template <typename T> util::Result<T> meta(std::string_view key) const;

    util::Error invalid(std::string_view key, std::string_view cause) const;

  private:
    const Call& m_call;
};

// Conversion of one JSON value to T; the error is the JSON reader's description of the mismatch.
// Records supply `static util::Result<T> from_json(const Json&)`.
std::string describe(const Json& j);
util::Result<std::string> read_value(const Json& j, std::string*);
util::Result<bool> read_value(const Json& j, bool*);
util::Result<std::uint32_t> read_value(const Json& j, std::uint32_t*);
util::Result<std::uint64_t> read_value(const Json& j, std::uint64_t*);
util::Result<double> read_value(const Json& j, double*);
util::Result<float> read_value(const Json& j, float*);
util::Result<Json> read_value(const Json& j, Json*);
util::Result<std::pair<std::string, std::string>> read_value(const Json& j, std::pair<std::string, std::string>*);

template <typename T>
    requires requires(const Json& j) { T::from_json(j); }
util::Result<T> read_value(const Json& j, T*) {
    return T::from_json(j);
}

template <typename T> util::Result<std::vector<T>> read_value(const Json& j, std::vector<T>*) {
    if (!j.is_array())
        return util::err("invalid type: " + describe(j) + ", expected a sequence");
    std::vector<T> out;
    out.reserve(j.size());
    for (const auto& e : j) {
        auto r = read_value(e, static_cast<T*>(nullptr));
        if (!r.ok())
            return std::move(r).take_error();
        out.push_back(std::move(r).value());
    }
    return out;
}


template <typename T> util::Result<T> Args::req(std::string_view key) const {
    const Json* v = TRY(value(key, true));
    auto r = read_value(*v, static_cast<T*>(nullptr));
    if (!r.ok())
        return invalid(key, r.error());
    return std::move(r).value();
}

template <typename T> util::Result<std::optional<T>> Args::opt(std::string_view key) const {
    const Json* v = TRY(value(key, false));
    if (!v || v->is_null())
        return std::optional<T>{};
    auto r = read_value(*v, static_cast<T*>(nullptr));
    if (!r.ok())
        return invalid(key, r.error());
    return std::optional<T>(std::move(r).value());
}

template <typename T> util::Result<T> Args::meta(std::string_view key) const {
    auto it = m_call.meta.find(key);
    if (it == m_call.meta.end())
        return invalid(key, "missing required key " + std::string(key));
    auto r = read_value(*it, static_cast<T*>(nullptr));
    if (!r.ok())
        return invalid(key, r.error());
    return std::move(r).value();
}

// Where a body runs: at once on the calling thread, on the worker pool, or on the blocking pool (long
// file, process and keyring work that must not hold up the workers).
enum class Mode { Sync, Async, Blocking };
using Body = std::function<Outcome(const Args&)>;

class Table {
  public:
    // Registers a command; a second registration of the same name is a programming error.
    void add(std::string name, Mode mode, Body body);
    bool contains(std::string_view name) const { return m_entries.find(name) != m_entries.end(); }
    std::size_t size() const { return m_entries.size(); }
    // The registered names, in order.
    std::vector<std::string> names() const;

    // Handles a call whose name is in the table and reports true; reports false (and leaves `reply`
    // unanswered) for any other name. A synchronous call is answered before this returns; an
    // asynchronous one is moved to the worker pool.
    bool dispatch(Call call, Reply& reply) const;

  private:
    struct Entry {
        Mode mode;
        Body body;
    };
    std::map<std::string, Entry, std::less<>> m_entries;
};

// The shell's message for a name that is not registered.
std::string not_found_message(std::string_view name);

} // namespace cmd
