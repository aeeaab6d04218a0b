/*
 * Sends one chat request over HTTP and relays the answer, event by event, to the channel of the
 * page that asked. stream picks credentials and has the outbound request built, send runs the POST
 * and judges how it ended, and AnswerSink receives the answer while it arrives. The status that
 * head stores decides whether later bytes go through SseParser to the page or are kept as the text
 * of a refusal. For that reason head has to come before piece, and finish belongs only after a
 * complete 2xx answer. Failures found while sending reach the page as events, while a request that
 * cannot be built ends as the command's own error.
 */
#include "claude.h"

#include "ai_route.h"
#include "app.h"
#include "log.h"
#include "secrets.h"
#include "util/text.h"

#include <fmt/format.h>

#include <cstring>
#include <utility>

namespace claude {
namespace {

constexpr std::string_view k_target = "app_lib::claude";
constexpr std::size_t k_max_refusal_chars = 65536;
// Enough bytes for that many characters of any UTF-8 text; the rest of a refusal is not read.
constexpr std::size_t k_max_refusal_bytes = 4 * k_max_refusal_chars;
// Deeper data is passed on as text: the page gets it either way, and nothing here recurses without
// bound on what a server sent.
constexpr std::size_t k_max_json_depth = 128;

using Clock = std::chrono::steady_clock;

long long elapsed_ms(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Whether the brackets of a JSON text nest deeper than `limit` (strings skipped).
bool nests_deeper(std::string_view text, std::size_t limit) {
    // Only depth is counted, not whether brackets match in kind, because the JSON parser judges
    // validity afterwards. With a limit of 2, "[[1]]" passes and "[[[" answers true at its third
    // bracket.
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // A backslash takes the next byte with it, so an escaped quote does not end the string
            // and brackets after it still count as text.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A closing bracket at depth 0 is ignored; subtracting there would wrap the unsigned
            // counter and make the next opening bracket count wrongly.
            --depth;
        }
    }
    return false;
}

cmd::Json data_value(const std::string& text) {
    // A byte order mark is not white space; the JSON reader would skip it.
    if (!text.starts_with("\xEF\xBB\xBF") && !nests_deeper(text, k_max_json_depth)) {
        // With exceptions off, a text that is not exactly one JSON value comes back as discarded.
        // So 42 becomes a number, while hello or {"a":1} x falls through and is passed on as a
        // string.
        cmd::Json parsed = cmd::Json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (!parsed.is_discarded())
            return parsed;
    }
    return cmd::Json(text);
}

// The earliest block end at or after `from`: its position and length, or npos.
std::pair<std::size_t, std::size_t> block_end(std::string_view buf, std::size_t start, std::size_t from) {
    // A block ends at LF LF (length 2) or CR LF CR LF (length 4). In "a\r\n\r\nb" the LF is found
    // at 2, so the answer is {1, 4}: the block is "a" and the next one begins at 5.
    const std::size_t n = buf.size();
    while (from < n) {
        const void* hit = std::memchr(buf.data() + from, '\n', n - from);
        if (!hit)
            break;
        const auto j = static_cast<std::size_t>(static_cast<const char*>(hit) - buf.data());
        // j > start keeps the look-back inside the current block, and j + 2 < n keeps the
        // look-ahead inside the buffer. When the last bytes have not arrived yet, nothing matches
        // and a later push tries again.
        if (j > start && buf[j - 1] == '\r' && j + 2 < n && buf[j + 1] == '\r' && buf[j + 2] == '\n')
            return {j - 1, 4};
        // This also matches CR LF LF; the CR then stays at the end of the block's text, and
        // parse_block strips it from the line.
        if (j + 1 < n && buf[j + 1] == '\n')
            return {j, 2};
        from = j + 1;
    }
    return {std::string_view::npos, 0};
}

} // namespace

// --- Events ------------------------------------------------------------------------------------------

std::optional<SseEvent> parse_block(std::string_view text) {
    std::optional<std::string> name;
    std::optional<std::string> data;
    while (!text.empty()) {
        // Without a line feed, lf is npos and substr takes the whole rest, so a last line without
        // a line end is still read.
        const auto lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // A line that begins with a colon is a comment in the event stream format; servers send
        // such lines to keep the connection open.
        if (line.empty() || line.front() == ':')
            continue;
        // A line without a colon is a field name with an empty value, so a bare "data" line gives
        // data that is present but empty.
        const auto colon = line.find(':');
        const std::string_view field = line.substr(0, colon);
        std::string_view value;
        if (colon != std::string_view::npos) {
            value = line.substr(colon + 1);
            // Only one space after the colon belongs to the format; further spaces are part of the
            // value, so "data:  x" gives " x".
            if (value.starts_with(' '))
                value.remove_prefix(1);
        }
        // Repeated data lines are joined in order: "data: a" followed by "data: b" gives "a\nb". A
        // repeated event line replaces the earlier name instead, and other fields such as id and
        // retry are ignored.
        if (field == "data") {
            if (data)
                data->append("\n").append(value);
            else
                data.emplace(value);
        } else if (field == "event") {
            name.emplace(value);
        }
    }
    // A named event without data is kept, unlike in a browser's EventSource, which drops it.
    if (!name && !data)
        return std::nullopt;
    return SseEvent{name ? std::move(*name) : std::string("message"), std::move(data)};
}

// Bytes are appended first and then cut into blocks until no further block end is found, so one
// call may give no events or several.
std::vector<SseEvent> SseParser::push(std::string_view bytes) {
    std::vector<SseEvent> out;
    m_buffer.append(bytes);
    for (;;) {
        const auto [at, length] = block_end(m_buffer, m_start, std::max(m_scan, m_start));
        // The search steps back so that a split block end is still seen. With "data: x\r\n\r" held
        // (10 bytes) the scan resumes at 7, the first CR; when "\n" arrives the end is found as
        // {7, 4}.
        if (at == std::string_view::npos) {
            // A block end that has begun to arrive starts at most three bytes before the end.
            m_scan = std::max(m_start, m_buffer.size() >= 3 ? m_buffer.size() - 3 : 0);
            break;
        }
        // Text is decoded per whole block, not per network piece, so a character whose bytes came
        // in two pieces is joined before decoding.
        const std::string text =
            util::utf8_lossy(std::string_view(m_buffer).substr(m_start, at - m_start));
        m_start = at + length;
        m_scan = m_start;
        // A block of comments alone gives no event, but its bytes have already been consumed
        // above.
        if (auto event = parse_block(text))
            out.push_back(std::move(*event));
    }
    // Consumed bytes are dropped once they make up half the buffer, so each byte is moved a bounded
    // number of times.
    if (m_start > 0 && m_start * 2 >= m_buffer.size()) {
        // m_scan is never below m_start here, so both offsets can be shifted by the erased length
        // without wrapping.
        m_buffer.erase(0, m_start);
        m_scan -= m_start;
        m_start = 0;
    }
    return out;
}

// An answer may end without the blank line that closes its last block; what remains is then parsed
// as one block.
std::optional<SseEvent> SseParser::finish() {
    std::string text = util::utf8_lossy(std::string_view(m_buffer).substr(m_start));
    // The offsets must go back to zero together with the buffer: an old m_start beyond the end
    // would make substr throw in a later call.
    m_buffer.clear();
    m_start = 0;
    m_scan = 0;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return parse_block(text);
}

ClaudeEvent ClaudeEvent::end() { return ClaudeEvent{std::string(k_end), std::nullopt}; }

ClaudeEvent ClaudeEvent::error(std::uint16_t status, std::string message) {
    return ClaudeEvent{std::string(k_error), cmd::Json{{"status", status}, {"message", std::move(message)}}};
}

ClaudeEvent ClaudeEvent::error_code(std::uint16_t status, std::string message, std::string code) {
    // error always fills data with an object, so it can be dereferenced here without a test.
    ClaudeEvent e = error(status, std::move(message));
    (*e.data)["code"] = std::move(code);
    return e;
}

cmd::Json ClaudeEvent::to_json() const {
    cmd::Json out = cmd::Json::object();
    out["event"] = event;
    if (data)
        out["data"] = *data;
    return out;
}

ClaudeEvent to_channel_event(const SseEvent& event) {
    ClaudeEvent out{event.event, std::nullopt};
    if (event.data)
        out.data = data_value(*event.data);
    return out;
}

// The provider module supplies status, message and code; for the Anthropic route only the message
// is replaced. A body of {"error":{"message":"Overloaded"}} gives "Overloaded", while a 529 whose
// body has no such string gives "Claude API error (529)".
ClaudeEvent refusal_event(std::uint8_t route, std::uint16_t status, std::string_view text) {
    const providers::Refusal refusal = providers::refusal(route, status, text);
    std::string message = refusal.message;
    if (route == providers::route(providers::Provider::Anthropic)) {
        // Anthropic's own wording is passed on as it came, an empty one too.
        message = fmt::format("Claude API error ({})", status);
        // An unreadable body parses to a discarded value, which is not an object, so the general
        // message above stays.
        const auto parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
        if (parsed.is_object())
            if (auto e = parsed.find("error"); e != parsed.end() && e->is_object())
                if (auto m = e->find("message"); m != e->end() && m->is_string())
                    message = m->get<std::string>();
    }
    return refusal.code ? ClaudeEvent::error_code(refusal.status, std::move(message), *refusal.code)
                        : ClaudeEvent::error(refusal.status, std::move(message));
}

// --- Sending -----------------------------------------------------------------------------------------

namespace {

// Reads one answer: the events of a 2xx answer as they complete, the beginning of any other.
class AnswerSink final : public net::Sink {
  public:
    // The sink keeps references to outbound, emit and usage, so all three must outlive it; send
    // ensures this by keeping the sink on its own stack.
    AnswerSink(const providers::Outbound& outbound, const Emit& emit, const Usage& usage, Clock::time_point start)
        : m_outbound(outbound), m_emit(emit), m_usage(usage), m_start(start) {}

    net::Flow head(const net::Head& head) override {
        m_status = head.status;
        tlog::info(k_target, "POST {} {} {}ms", m_outbound.label, m_status, elapsed_ms(m_start));
        return net::Flow::Go;
    }

    // Complete events are handed on before this returns, so the page sees them while the answer is
    // still running.
    net::Flow piece(std::string_view bytes) override {
        if (streaming()) {
            for (const SseEvent& event : m_parser.push(bytes))
                handle(event);
            return net::Flow::Go;
        }
        // The buffer never grows past the limit, so the subtraction cannot wrap. With 262000 bytes
        // held, room is 144: a piece of 200 bytes adds its first 144 and stops the request.
        const std::size_t room = k_max_refusal_bytes - m_refusal.size();
        m_refusal.append(bytes.substr(0, room));
        if (bytes.size() < room)
            return net::Flow::Go;
        // send reads this flag to tell a stop asked for here from one caused by the page going
        // away.
        m_refusal_full = true;
        return net::Flow::Stop;
    }

    void finish() {
        if (auto event = m_parser.finish())
            handle(*event);
    }

    int status() const { return m_status; }
    bool streaming() const { return m_status >= 200 && m_status <= 299; }
    bool refusal_full() const { return m_refusal_full; }
    std::string refusal_text(bool readable) const {
        if (!readable)
            return {};
        return std::string(util::first_chars(util::utf8_lossy(m_refusal), k_max_refusal_chars));
    }

  private:
    // Only the hosted route diverts the usage event; on any other route an event of that name goes
    // to the page like the rest. A usage event without data is reported as null.
    void handle(const SseEvent& event) {
        if (m_outbound.route == providers::k_hosted_route && event.event == k_usage) {
            m_usage(event.data ? data_value(*event.data) : cmd::Json(nullptr));
            return;
        }
        m_emit(to_channel_event(event));
    }

    const providers::Outbound& m_outbound;
    const Emit& m_emit;
    const Usage& m_usage;
    Clock::time_point m_start;
    // Stays 0 until head has run, which send takes to mean that no answer arrived.
    int m_status = 0;
    SseParser m_parser;
    std::string m_refusal;
    bool m_refusal_full = false;
};

} // namespace

void send(const providers::Outbound& outbound, const Emit& emit, const Usage& usage, const SendOptions& options) {
    auto client = net::client(options.limit, options.net);
    if (!client.ok()) {
        emit(ClaudeEvent::error(0, std::string(k_unreachable)));
        return;
    }
    net::Request request;
    request.method = "POST";
    request.url = outbound.url;
    request.headers = {{"content-type", "application/json"}, {"accept", "text/event-stream"}};
    request.headers.insert(request.headers.end(), outbound.headers.begin(), outbound.headers.end());
    // Invalid UTF-8 in the body is replaced rather than making dump throw.
    request.body = outbound.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    const net::Cancel cancel(options.gone ? options.gone : std::function<bool()>());
    const auto start = Clock::now();
    AnswerSink sink(outbound, emit, usage, start);
    const net::Sent sent = client->send(request, sink, &cancel);

    // Stopped without the sink asking: the page went away, and nobody is left to tell.
    if (sent.stopped() && !sink.refusal_full()) {
        tlog::info(k_target, "POST {} abandoned {}ms (the page went away)", outbound.label, elapsed_ms(start));
        return;
    }
    if (sink.status() == 0) {
        tlog::info(k_target, "POST {} transport-error {}ms ({})", outbound.label, elapsed_ms(start),
                   net::reason(sent.failure));
        emit(ClaudeEvent::error(0, std::string(k_unreachable)));
        return;
    }
    // The status is judged before the failure, so a refusal that broke off still reports its own
    // status instead of an unreachable service.
    if (!sink.streaming()) {
        // A refusal that broke off counts as one without a body.
        const auto status = static_cast<std::uint16_t>(sink.status());
        emit(refusal_event(outbound.route, status, sink.refusal_text(!sent.failed())));
        return;
    }
    // Events already emitted stay with the page and the error follows them; finish is not called,
    // so a half-received block is never shown as an event.
    if (sent.failed()) {
        tlog::info(k_target, "POST {} stream-error {}ms ({})", outbound.label, elapsed_ms(start),
                   net::reason(sent.failure));
        emit(ClaudeEvent::error(0, std::string(k_unreachable)));
        return;
    }
    // The leftover block has to go out before the end event, which closes the sequence.
    sink.finish();
    emit(ClaudeEvent::end());
}

// --- The command -------------------------------------------------------------------------------------

cmd::Outcome stream(App& app, secrets::Keyring& keyring, const cmd::Json& body, const std::vector<std::string>& betas,
                    const std::optional<std::string>& via, const cmd::ChannelPtr& channel, const Settings& settings) {
    // A message the page can no longer take is dropped by the channel itself.
    const Emit emit = [&channel](const ClaudeEvent& event) { channel->send(event.to_json()); };
    // Does nothing unless the hosted route replaces it below.
    Usage usage = [](const cmd::Json&) {};

    providers::Outbound outbound;
    // "trial" is handled before providers::parse sees the name. An absent via does not equal it
    // and takes the other branch.
    if (via == "trial") {
        auto session = settings.session(app);
        if (!session) {
            // A missing session or key is told through the channel and the command still succeeds;
            // a failure inside TRY returns as the command's error with no message sent.
            emit(ClaudeEvent::error_code(401, std::string(k_no_key), "not_signed_in"));
            return cmd::ok();
        }
        outbound = TRY(ai_route::trial_outbound(*session, body, betas));
        usage = [&app](const cmd::Json& data) { ai_route::note_usage(app, data); };
    } else {
        // Without via the request goes to Anthropic.
        const providers::Provider provider = via ? TRY(providers::parse(*via)) : providers::Provider::Anthropic;
        const auto key = TRY(keyring.get(providers::secret_name(provider)));
        if (!key) {
            emit(ClaudeEvent::error_code(400, std::string(k_no_key), "no_key"));
            return cmd::ok();
        }
        outbound = TRY(providers::outbound(provider, *key, body, betas));
    }

    // Capturing the channel by reference is enough because send does not return before the request
    // is over.
    SendOptions options{settings.net, settings.limit, [&channel] { return channel->closed(); }};
    send(outbound, emit, usage, options);
    return cmd::ok();
}

void register_commands(cmd::Table& table, secrets::Keyring& keyring, Settings settings) {
    using cmd::Args;
    // Copies of the command body share one Settings object instead of each copying it. The keyring
    // is captured by reference and must outlive the table.
    auto shared = std::make_shared<const Settings>(std::move(settings));
    table.add("claude_stream", cmd::Mode::Async, [&keyring, shared](const Args& a) -> cmd::Outcome {
        auto body = TRY(a.req<cmd::Json>("body"));
        auto betas = TRY(a.req<std::vector<std::string>>("betas"));
        auto via = TRY(a.opt<std::string>("via"));
        auto channel = TRY(a.channel("onEvent"));
        return stream(a.app(), keyring, body, betas, via, channel, *shared);
    });
}

} // namespace claude
