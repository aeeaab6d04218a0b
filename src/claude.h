// The chat stream: every chat turn of the assistant reaches an AI service through claude_stream. The
// command picks the credentials for the route (the student's own key for a provider, or the account
// session for the maker's hosted allowance), sends the request the interface built, reads the answer
// as server-sent events and passes each event to the page's channel, ending with "__end" after a
// complete answer or with one "__error". Usage reports of the hosted allowance go to the allowance
// cache instead of the page. When the page goes away, or closes the channel, the request is stopped
// rather than left to run (and bill) until its time limit.
#pragma once

#include "account.h"
#include "commands.h"
#include "net.h"
#include "providers.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class App;

namespace claude {

// One parsed server-sent event: its name ("message" when the block named none) and its data lines
// joined with line feeds (absent when it had none).
struct SseEvent {
    std::string event;
    std::optional<std::string> data;

    bool operator==(const SseEvent&) const = default;
};

// One block (the text between block ends) as an event, or none when it named no event and carried no
// data.
std::optional<SseEvent> parse_block(std::string_view text);

// The incremental parser of one answer. It keeps only the bytes of the block not yet ended, and each
// byte is looked at a bounded number of times however the network splits the stream.
class SseParser {
  public:
    // Takes the next bytes; answers the events of every block they complete, in order.
    std::vector<SseEvent> push(std::string_view bytes);
    // The event of whatever is left at the end of the answer, if any; the parser is empty afterwards.
    std::optional<SseEvent> finish();

  private:
    std::string m_buffer;
    std::size_t m_start = 0; // where the unfinished block begins
    std::size_t m_scan = 0;  // where the search for its end resumes
};

// A message of the stream's channel.
struct ClaudeEvent {
    std::string event;
    std::optional<cmd::Json> data;

    static ClaudeEvent end();
    static ClaudeEvent error(std::uint16_t status, std::string message);
    static ClaudeEvent error_code(std::uint16_t status, std::string message, std::string code);

    // {"event": ..., "data": ...}, without "data" when there is none.
    cmd::Json to_json() const;
};

inline constexpr std::string_view k_end = "__end";
inline constexpr std::string_view k_error = "__error";
inline constexpr std::string_view k_usage = "tuvora_usage";
inline constexpr std::string_view k_unreachable = "Couldn't reach the AI service";
inline constexpr std::string_view k_no_key = "Add your own AI key in Settings";

// The event for the channel: the name as it came, the data as the JSON value it holds when it is
// exactly one, else as a JSON string.
ClaudeEvent to_channel_event(const SseEvent& event);

// The "__error" message for an answer with a status outside 200 to 299.
ClaudeEvent refusal_event(std::uint8_t route, std::uint16_t status, std::string_view text);

using Emit = std::function<void(const ClaudeEvent&)>;
using Usage = std::function<void(const cmd::Json&)>;

inline constexpr net::Duration k_stream_limit = std::chrono::seconds(600);

struct SendOptions {
    net::Options net = net::from_environment();
    net::Duration limit = k_stream_limit;
    // Answers true once nobody is listening any more; the request is then stopped and nothing more
    // is emitted.
    std::function<bool()> gone;
};

// Sends one request and streams its answer through `emit`; every failure ends as an "__error" through
// `emit`. On the hosted route the usage event goes to `usage` instead.
void send(const providers::Outbound& outbound, const Emit& emit, const Usage& usage, const SendOptions& options);

// What the command is built with.
struct Settings {
    net::Options net = net::from_environment();
    net::Duration limit = k_stream_limit;
    // The signed-in account's session; the application reads it from its account.
    std::function<std::optional<account::AccountSession>(App&)> session;
};

// The command's work: null once the stream has ended, or the error string of a request that could
// not be built (no message was sent then).
cmd::Outcome stream(App& app, secrets::Keyring& keyring, const cmd::Json& body, const std::vector<std::string>& betas,
                    const std::optional<std::string>& via, const cmd::ChannelPtr& channel, const Settings& settings);

// claude_stream.
void register_commands(cmd::Table& table, secrets::Keyring& keyring, Settings settings);

} // namespace claude
