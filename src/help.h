// Messages to the Tuvora team from inside the application. The request is checked again here, sent to
// the maker's API server as one HTTPS POST with the signed-in account's token and the install's
// machine identifier, and every outcome becomes one of six result codes: help_send never fails as a
// command once its argument has been read.
#pragma once

#include "account.h"
#include "commands.h"
#include "net.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class App;

namespace help {

inline constexpr std::size_t k_max_message = 4000; // code points, after trimming
inline constexpr std::size_t k_max_where = 80;
inline constexpr std::size_t k_max_answer = 8192; // bytes of response body

// What "include details" adds: the application's version and the system's name and version.
struct HelpDetails {
    std::string app_version;
    std::string os;
};
cmd::Json to_json(const HelpDetails& d);

struct HelpContext {
    std::string where;
    static util::Result<HelpContext> from_json(const cmd::Json& j);
};

struct HelpRequest {
    std::string message;
    HelpContext context;
    bool include_details = false;
    static util::Result<HelpRequest> from_json(const cmd::Json& j);
};

enum class HelpCode { BadRequest, NotSignedIn, Inactive, RateLimited, Offline, Unavailable };
std::string_view code_name(HelpCode code);

struct HelpResult {
    bool ok = false;
    std::optional<HelpCode> code;
    bool operator==(const HelpResult&) const = default;
};
cmd::Json to_json(const HelpResult& r);
HelpResult failed(HelpCode code);

// The system's name and release from an os-release file, e.g. "Debian GNU/Linux 12"; the name alone
// when the release is missing or odd; "Linux" when the file cannot be read or has no usable name.
std::string os_name(const std::filesystem::path& os_release);
HelpDetails details(const App& app);

// The compact request body (keys in alphabetical order), or nothing when the request is invalid.
std::optional<std::string> prepare(const HelpRequest& request, const HelpDetails& details);

// The result for a complete answer of the server.
HelpResult result_for(std::uint16_t status, std::string_view text);

// The signed-in account as help needs it: the bearer token and this install's machine identifier.
struct Session {
    std::string token;
    std::string machine;
};
// The signed-in account's session, or none.
std::optional<Session> current_session(App& app, account::Account& account);

// Where messages go: "https://" + the API host + "/v1/help", and the client's test options.
struct Route {
    std::string endpoint;
    net::Options net;
};
Route default_route();

// Sends a prepared body for `session` and reads the answer with its size cap.
HelpResult send(const std::string& body, const Session& session, const Route& route);

// help_details and help_send, which sends for the account that is signed in.
void register_commands(cmd::Table& table, Route route, account::Account& account);

} // namespace help
