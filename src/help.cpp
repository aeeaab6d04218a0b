/*
 * Checks a help message from the interface, posts it as JSON to the API host under the signed-in
 * account, and turns whatever comes back into success or a HelpCode. For help_send the request
 * passes through from_json, prepare, current_session, send and result_for in that order, so an
 * unusable message is refused before the account is asked for. help_details returns the same
 * details that prepare adds when the request includes them. Nothing is kept between calls except
 * the route and account given at registration.
 */
#include "help.h"

#include "app.h"
#include "config.h"
#include "log.h"
#include "util/text.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <fstream>
#include <sstream>

namespace help {

namespace {

constexpr std::string_view k_target = "app_lib::help";
constexpr std::string_view k_path = "/v1/help";
constexpr auto k_limit = std::chrono::seconds(15);

// Indexed by the numeric value of HelpCode, so the order here must follow the enum's.
constexpr std::array<std::string_view, 6> k_code_names = {
    "bad_request", "not_signed_in", "inactive", "rate_limited", "offline", "unavailable",
};

util::Error missing(std::string_view field) {
    return util::err(fmt::format("missing field `{}`", field));
}

// The null pointer carries no value; it only tells read_value which type to read.
template <typename T> util::Result<T> field(const cmd::Json& j, std::string_view name) {
    auto it = j.find(name);
    if (it == j.end())
        return missing(name);
    return cmd::read_value(*it, static_cast<T*>(nullptr));
}

// Counts code points rather than bytes, so "é", two bytes in UTF-8, uses up one of the message
// limit.
std::size_t code_points(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += util::code_point_at(text, pos).length)
        ++n;
    return n;
}

// Only lower-case ASCII, digits and three marks pass: "settings:keys" is accepted, "Settings"
// fails at its first letter.
bool valid_where(std::string_view where) {
    if (where.empty() || where.size() > k_max_where)
        return false;
    for (char c : where)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_'))
            return false;
    return true;
}

// One value of an os-release file: the text after "=", without one pair of matching quotes.
std::string_view unquote(std::string_view v) {
    // The size test keeps a lone quote from counting as both ends of a pair.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Printable ASCII without the characters that are special inside shell quotes. A value that still
// holds an escape is therefore refused, not unescaped; `max` counts bytes.
bool plain_text(std::string_view v, std::size_t max) {
    if (v.empty() || v.size() > max)
        return false;
    for (unsigned char c : v)
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\' || c == '$' || c == '`')
            return false;
    return true;
}

// "24.04" passes; "rolling" or an empty text does not, and os_name then gives the name alone.
bool plain_version(std::string_view v) {
    if (v.empty() || v.size() > 20)
        return false;
    for (char c : v)
        if (!util::is_ascii_digit(c) && c != '.')
            return false;
    return true;
}

} // namespace

cmd::Json to_json(const HelpDetails& d) {
    cmd::Json out = cmd::Json::object();
    out["appVersion"] = d.app_version;
    out["os"] = d.os;
    return out;
}

util::Result<HelpContext> HelpContext::from_json(const cmd::Json& j) {
    if (!j.is_object())
        return util::err(fmt::format("invalid type: {}, expected struct HelpContext", cmd::describe(j)));
    auto where = TRY(field<std::string>(j, "where"));
    return HelpContext{std::move(where)};
}

// Fields are read in this order and the first bad one ends the reading, so an error speaks of one
// field only.
util::Result<HelpRequest> HelpRequest::from_json(const cmd::Json& j) {
    if (!j.is_object())
        return util::err(fmt::format("invalid type: {}, expected struct HelpRequest", cmd::describe(j)));
    auto message = TRY(field<std::string>(j, "message"));
    auto context = TRY(field<HelpContext>(j, "context"));
    auto include = TRY(field<bool>(j, "includeDetails"));
    return HelpRequest{std::move(message), std::move(context), include};
}

std::string_view code_name(HelpCode code) {
    return k_code_names[static_cast<std::size_t>(code)];
}

// "code" is present in both cases and is null on success, so the page can read it without checking
// for the key.
cmd::Json to_json(const HelpResult& r) {
    cmd::Json out = cmd::Json::object();
    out["ok"] = r.ok;
    out["code"] = r.code ? cmd::Json(std::string(code_name(*r.code))) : cmd::Json(nullptr);
    return out;
}

HelpResult failed(HelpCode code) {
    return HelpResult{false, code};
}

// Reads NAME and VERSION_ID, the last one winning if a key is repeated: NAME="Ubuntu" with
// VERSION_ID="24.04" gives "Ubuntu 24.04". An unreadable file or an unusable name gives "Linux".
std::string os_name(const std::filesystem::path& os_release) {
    std::ifstream in(os_release, std::ios::binary);
    if (!in)
        return "Linux";
    std::string name;
    std::string version;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view l = util::trim(line);
        auto eq = l.find('=');
        if (eq == std::string_view::npos)
            continue;
        const auto key = l.substr(0, eq);
        // This views into `line`, which the next getline overwrites, so name and version must stay
        // copies.
        const auto value = util::trim(unquote(l.substr(eq + 1)));
        if (key == "NAME")
            name = value;
        else if (key == "VERSION_ID")
            version = value;
    }
    if (!plain_text(name, 40))
        return "Linux";
    if (!plain_version(version))
        return name;
    return name + " " + version;
}

HelpDetails details(const App&) {
    // The distribution's own file, else the copy that the systemd convention keeps under /usr.
    std::string os = os_name("/etc/os-release");
    // "Linux" doubles as os_name's sign that it found no usable name.
    if (os == "Linux")
        os = os_name("/usr/lib/os-release");
    return HelpDetails{std::string(config::k_version), std::move(os)};
}

// Gives the body to post, or nothing when the message is blank or too long or the place is
// malformed.
std::optional<std::string> prepare(const HelpRequest& request, const HelpDetails& details) {
    const std::string_view message = util::trim(request.message);
    // Measured after trimming, so surrounding blanks do not count towards the limit.
    const std::size_t length = code_points(message);
    if (length == 0 || length > k_max_message)
        return std::nullopt;
    const std::string_view where = util::trim(request.context.where);
    // Checked even when the place will not be shared, so the same request is accepted or refused
    // whatever includeDetails says.
    if (!valid_where(where))
        return std::nullopt;
    // A plain (sorted) JSON object, so every level comes out in alphabetical key order.
    nlohmann::json context = {
        {"where", request.include_details ? std::string(where) : std::string("unshared")}};
    if (request.include_details) {
        context["appVersion"] = details.app_version;
        context["os"] = details.os;
    }
    // Without details, "Hi" becomes {"context":{"where":"unshared"},"message":"Hi"}. dump() throws
    // on invalid UTF-8, so the texts must be valid by now.
    nlohmann::json body = {{"context", std::move(context)}, {"message", std::string(message)}};
    return body.dump();
}

HelpResult result_for(std::uint16_t status, std::string_view text) {
    switch (status) {
    case 200: {
        // With exceptions off, a malformed body parses to a discarded value, which is not an
        // object and so ends as Unavailable.
        auto parsed = nlohmann::json::parse(text, nullptr, false);
        if (parsed.is_object()) {
            auto sent = parsed.find("sent");
            // The type is tested before get<bool>(), which would throw on anything else;
            // {"sent":"true"} thus counts as not sent.
            if (sent != parsed.end() && sent->is_boolean() && sent->get<bool>())
                return HelpResult{true, std::nullopt};
        }
        return failed(HelpCode::Unavailable);
    }
    case 400:
    case 413:
    case 422:
        return failed(HelpCode::BadRequest);
    case 401:
        return failed(HelpCode::NotSignedIn);
    case 403:
        return failed(HelpCode::Inactive);
    case 429:
        return failed(HelpCode::RateLimited);
    // Only 200 can succeed, so 204 and 404 land here along with the 5xx statuses.
    default:
        return failed(HelpCode::Unavailable);
    }
}

// Asked for on each send rather than stored, so the request carries the account's session as it
// stands at that moment.
std::optional<Session> current_session(App& app, account::Account& account) {
    auto session = account.account_session(app);
    if (!session)
        return std::nullopt;
    return Session{std::move(session->token), std::move(session->machine)};
}

Route default_route() {
    return Route{fmt::format("https://{}{}", config::k_api_host, k_path), net::from_environment()};
}

// Makes one attempt without retrying and reports each failure as a HelpResult. The body should
// come from prepare, since nothing is checked again here.
HelpResult send(const std::string& body, const Session& session, const Route& route) {
    auto client = net::client(k_limit, route.net);
    if (!client.ok()) {
        tlog::warn(k_target, "couldn't build the help client ({})", client.error());
        return failed(HelpCode::Unavailable);
    }

    net::Request request;
    request.method = "POST";
    request.url = route.endpoint;
    request.headers = {
        {"Authorization", "Bearer " + session.token},
        {"X-Tuvora-Machine", session.machine},
        {"Content-Type", "application/json"},
        {"Accept", "application/json"},
    };
    request.body = body;

    const net::Capped got = net::send_capped(*client, request, k_max_answer);
    switch (got.kind) {
    case net::Capped::Kind::Offline:
        // Only a failure without any status is logged as a transport error; both kinds are
        // reported as Offline.
        if (got.status == 0)
            tlog::info(k_target, "POST {} transport-error {}ms ({})", k_path, got.elapsed.count(),
                       net::reason(got.failure));
        return failed(HelpCode::Offline);
    // Even a 200 is not trusted here, because result_for needs the whole body to confirm the
    // message was sent.
    case net::Capped::Kind::Oversized:
        tlog::info(k_target, "POST {} {} oversized-body", k_path, got.status);
        return failed(HelpCode::Unavailable);
    case net::Capped::Kind::Answer: break;
    }
    tlog::info(k_target, "POST {} {} {}ms", k_path, got.status, got.elapsed.count());
    return result_for(static_cast<std::uint16_t>(got.status), util::utf8_lossy(got.body));
}

// The send handler owns its route but holds the account by reference, so the account must outlive
// the table.
void register_commands(cmd::Table& table, Route route, account::Account& account) {
    table.add("help_details", cmd::Mode::Sync,
              [](const cmd::Args& a) -> cmd::Outcome { return cmd::ok(to_json(details(a.app()))); });
    table.add("help_send", cmd::Mode::Async,
              [route = std::move(route), &account](const cmd::Args& a) -> cmd::Outcome {
                  // Malformed arguments fail the command itself, whereas a refused message or a
                  // missing session is a successful command whose result has ok false and a code.
                  auto request = TRY(a.req<HelpRequest>("req"));
                  auto body = prepare(request, details(a.app()));
                  if (!body)
                      return cmd::ok(to_json(failed(HelpCode::BadRequest)));
                  auto session = current_session(a.app(), account);
                  if (!session)
                      return cmd::ok(to_json(failed(HelpCode::NotSignedIn)));
                  return cmd::ok(to_json(send(*body, *session, route)));
              });
}

} // namespace help
