/*
 * Looks up a call by name, runs its body and turns the outcome into a single answer.
 * Table::dispatch wraps the call in Args, from which the body reads its arguments, and hands the
 * result to Reply. Keyed arguments pass through Args::value, then through the read_value overload
 * for the wanted type, and a mismatch becomes text that names the key and command. Args only
 * refers to its call, so the call must stay alive while the body runs.
 */
#include "commands.h"

#include "app.h"

#include <fmt/format.h>

#include <cassert>
#include <cmath>
#include <limits>

namespace cmd {

// A Reply that was answered or moved from has no function left, so only the last unanswered holder
// rejects the call.
Reply::~Reply() {
    if (m_fn)
        (*this)(fail("the command ended without an answer"));
}

void Reply::operator()(Outcome outcome) {
    if (!m_fn)
        return;
    // The function is taken out and cleared before it runs, so a second answer made from inside it
    // is ignored. The explicit nullptr is needed because a moved-from std::function has no
    // guaranteed state.
    auto fn = std::move(m_fn);
    m_fn = nullptr;
    fn(std::move(outcome));
}

std::string describe(const Json& j) {
    switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", j.get<bool>());
    // dump adds the quotes and escapes, and for floating point below it keeps 1.0 readable as
    // "1.0".
    case Json::value_t::string: return fmt::format("string {}", j.dump());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", j.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", j.get<std::uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", j.dump());
    case Json::value_t::object: return "map";
    case Json::value_t::array: return "sequence";
    case Json::value_t::binary: return "bytes";
    case Json::value_t::discarded: return "nothing";
    }
    return "value";
}

namespace {

util::Error mismatch(const Json& j, std::string_view expected) {
    return util::err(fmt::format("invalid type: {}, expected {}", describe(j), expected));
}

// The JSON parser stores non-negative integers as unsigned, so those take the first branch. For
// u32, 4294967295 passes and 4294967296 is an invalid value, while 1.5 or a string is an invalid
// type.
template <typename U> util::Result<U> read_unsigned(const Json& j, std::string_view name) {
    if (j.is_number_unsigned()) {
        auto v = j.get<std::uint64_t>();
        if (v > std::numeric_limits<U>::max())
            return util::err(fmt::format("invalid value: integer `{}`, expected {}", v, name));
        return static_cast<U>(v);
    }
    // Unsigned values have already returned, so a parsed number that gets here is negative, such
    // as -1.
    if (j.is_number_integer())
        return util::err(fmt::format("invalid value: integer `{}`, expected {}", j.get<std::int64_t>(), name));
    return mismatch(j, name);
}

} // namespace

// The unnamed pointer only selects the overload by type and is never read; callers pass a null
// one.
util::Result<std::string> read_value(const Json& j, std::string*) {
    if (!j.is_string())
        return mismatch(j, "a string");
    return j.get<std::string>();
}

util::Result<bool> read_value(const Json& j, bool*) {
    if (!j.is_boolean())
        return mismatch(j, "a boolean");
    return j.get<bool>();
}

util::Result<std::uint32_t> read_value(const Json& j, std::uint32_t*) { return read_unsigned<std::uint32_t>(j, "u32"); }
util::Result<std::uint64_t> read_value(const Json& j, std::uint64_t*) { return read_unsigned<std::uint64_t>(j, "u64"); }

// Integers are accepted too, so 3 reads as 3.0.
util::Result<double> read_value(const Json& j, double*) {
    if (!j.is_number())
        return mismatch(j, "f64");
    return j.get<double>();
}

util::Result<float> read_value(const Json& j, float*) {
    if (!j.is_number())
        return mismatch(j, "f32");
    return static_cast<float>(j.get<double>());
}

util::Result<Json> read_value(const Json& j, Json*) { return j; }

// Any length other than two is refused before the elements are read, so the indexing below stays
// in range.
util::Result<std::pair<std::string, std::string>> read_value(const Json& j, std::pair<std::string, std::string>*) {
    if (!j.is_array())
        return mismatch(j, "a tuple of size 2");
    if (j.size() != 2)
        return util::err(fmt::format("invalid length {}, expected a tuple of size 2", j.size()));
    auto a = TRY(read_value(j[0], static_cast<std::string*>(nullptr)));
    auto b = TRY(read_value(j[1], static_cast<std::string*>(nullptr)));
    return std::pair{std::move(a), std::move(b)};
}

util::Error Args::invalid(std::string_view key, std::string_view cause) const {
    return util::err(fmt::format("invalid args `{}` for command `{}`: {}", key, m_call.name, cause));
}

// The pointer leads into the call's own payload and is valid only as long as the call. A key that
// holds null gives a pointer to that null, whereas a null pointer means an optional key is absent.
// A JSON payload that is not an object counts as having no keys.
util::Result<const Json*> Args::value(std::string_view key, bool required) const {
    if (std::holds_alternative<Bytes>(m_call.payload))
        return invalid(key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                        m_call.name, key));
    const Json& payload = std::get<Json>(m_call.payload);
    if (payload.is_object()) {
        auto it = payload.find(key);
        if (it != payload.end())
            return &*it;
    }
    if (required)
        return invalid(key, fmt::format("command {} missing required key {}", m_call.name, key));
    return static_cast<const Json*>(nullptr);
}

// A wrong shape, a missing opener and an id the opener does not accept all end in the same error.
util::Result<ChannelPtr> Args::channel(std::string_view key) const {
    const Json* v = TRY(value(key, true));
    // The page sends a channel as {"__channel": id}; the id names a callback inside that page.
    if (v->is_object()) {
        auto it = v->find("__channel");
        if (it != v->end() && it->is_number_unsigned() && m_call.open_channel) {
            if (auto ch = m_call.open_channel(it->get<std::uint64_t>()))
                return ch;
        }
    }
    return invalid(key, fmt::format("invalid type: {}, expected a channel", describe(*v)));
}

util::Result<Bytes> Args::raw() const {
    if (auto* b = std::get_if<Bytes>(&m_call.payload))
        return *b;
    return util::err(fmt::format("command {} expected a raw payload", m_call.name));
}

void Table::add(std::string name, Mode mode, Body body) {
    // emplace leaves an existing entry unchanged, so where assert is compiled out the first
    // registration stays in force.
    assert(!contains(name) && "command registered twice");
    m_entries.emplace(std::move(name), Entry{mode, std::move(body)});
}

namespace {

// No exception crosses the command boundary: a library exception becomes the call's error.
Outcome run_body(const Body& body, const Args& args) {
    try {
        return body(args);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

} // namespace

bool Table::dispatch(Call call, Reply& reply) const {
    auto it = m_entries.find(call.name);
    if (it == m_entries.end())
        return false;
    const Entry& entry = it->second;
    if (entry.mode == Mode::Sync) {
        // The call is local to this function, which is enough here because the body finishes
        // before the return.
        Args args(call);
        reply(run_body(entry.body, args));
        return true;
    }
    // The task owns the call and its reply; the body's answer resolves the call whenever it ends.
    App* app = call.app;
    // Reply cannot be copied, so the closure shares it through a pointer and stays copyable
    // itself. If the task is dropped without running, releasing the pair destroys the Reply, which
    // rejects the call. The app pointer is read beforehand because the call is moved from here.
    auto task = std::make_shared<std::pair<Call, Reply>>(std::move(call), std::move(reply));
    auto run = [body = entry.body, task] {
        // Args is built inside the task so that it refers to the call the task owns, not to the
        // moved-from parameter.
        Args args(task->first);
        task->second(run_body(body, args));
    };
    if (entry.mode == Mode::Blocking)
        app->spawn_blocking(std::move(run));
    else
        app->spawn(std::move(run));
    return true;
}

std::vector<std::string> Table::names() const {
    std::vector<std::string> out;
    for (const auto& [name, entry] : m_entries)
        out.push_back(name);
    return out;
}

std::string not_found_message(std::string_view name) { return fmt::format("command {} not found", name); }

} // namespace cmd
