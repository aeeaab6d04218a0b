// canvas_request against a loopback stand-in for the Canvas site: what is sent, what comes back, and
// the command's own refusals over a fake keyring and a real settings file.
#include "canvas/stand_in.h"

#include "support/fake_keyring.h"
#include "support/log_recorder.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <set>

using canvastest::k_site;
using canvastest::k_token;

namespace {

// The headers a request carries that the client adds by itself, and the server's own notes.
bool transport_header(const std::string& name) {
    // Matched by exact spelling. Any name not listed here counts as one the code under test sent,
    // so an unexpected extra header makes the comparison in the header test fail instead of being
    // skipped.
    static const std::set<std::string> names = {"Host", "User-Agent", "REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",
                                                "LOCAL_PORT"};
    return names.contains(name);
}

// A program handle whose data folder holds `settings`, and a command table with the Canvas commands
// reaching the stand-in.
struct Program {
    TempDir dir;
    TestApp app;
    cmd::Table table;
    explicit Program(const canvastest::StandIn& canvas, secrets::Keyring& keyring,
                     const nlohmann::json& settings = nlohmann::json::object()) {
        app.p.home = dir.path();
        app.p.app_data = dir.path() / "data";
        dir.write("data/settings.json", settings.dump());
        canvas::register_commands(table, keyring, canvas.fetch());
    }
    // The `::` is needed: inside the struct the plain name finds this member, which hides the free
    // function of the same name.
    CallResult call(const std::string& name, cmd::Json args) { return ::call(table, app, name, std::move(args)); }
};

// `query` is a required argument, so a call with nothing to ask still passes an empty array.
// `array()` spells that out, since empty braces would not give an array.
const cmd::Json k_courses_args = {{"method", "GET"}, {"path", "/api/v1/courses"}, {"query", cmd::Json::array()}};

} // namespace

// The fake keyring matters only to the tests that go through the command; the others call
// `canvas::request` with the token directly.
class CanvasRequest : public ::testing::Test {
  protected:
    canvastest::StandIn canvas;
    testkeys::Keys keys;
};

TEST_F(CanvasRequest, SendsTheTokenAndAcceptOnlyAndAnswersStatusBodyAndLink) {
    // The body starts with the `while(1);` guard, which must be taken off before parsing, and the
    // `Link` value must come back unaltered.
    canvas.answer(k_site, "/api/v1/courses",
                  {200, R"(while(1);[{"id":1,"name":"Biology"}])", "application/json",
                   {{"Link", R"(<https://canvas.sydney.edu.au/api/v1/courses?page=2>; rel="next")"}}});
    const std::vector<canvas::QueryPair> query = {{"include[]", "term"}, {"per_page", "100"}};
    auto r = canvas::request(canvas.base(), k_token, "GET", "/api/v1/courses", query, canvas.options());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, cmd::Json::parse(R"([{"id":1,"name":"Biology"}])"));
    EXPECT_EQ(r->link, R"(<https://canvas.sydney.edu.au/api/v1/courses?page=2>; rel="next")");

    const auto seen = canvas.seen();
    ASSERT_EQ(seen.size(), 1u);
    // The brackets are percent-encoded, and the pairs keep the order in which they were given.
    EXPECT_EQ(seen[0].target, "/api/v1/courses?include%5B%5D=term&per_page=100");
    // Collects what is left after the transport's own headers, so that the comparison is with the
    // complete set: a cookie or any other extra header would fail it, as would a missing one.
    std::map<std::string, std::string> own;
    for (const auto& [name, value] : seen[0].headers)
        if (!transport_header(name))
            own[name] = value;
    EXPECT_EQ(own, (std::map<std::string, std::string>{{"Authorization", std::string("Bearer ") + k_token},
                                                       {"Accept", "application/json"}}));
}

TEST_F(CanvasRequest, HandsBackARedirectWithoutFollowingIt) {
    // Points at a host that a download would be allowed to follow. An API request still has to
    // stop at the redirect, so the token can't travel on with it.
    canvas.redirect(k_site, "/api/v1/courses", std::string("https://") + canvastest::k_file_host + "/elsewhere");
    auto r = canvas::request(canvas.base(), k_token, "GET", "/api/v1/courses", {}, canvas.options());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->status, 302);
    // An answer that isn't a success needn't be JSON, so the empty body becomes an empty string
    // instead of the error a 200 would give.
    EXPECT_EQ(r->body, cmd::Json(""));
    EXPECT_TRUE(canvas.seen_at(canvastest::k_file_host).empty());
}

TEST_F(CanvasRequest, RefusesBeforeSendingAnything) {
    struct Case {
        std::string method;
        std::string path;
        std::string error;
    };
    // Methods are compared with their case, so `get` fails too. Both method cases use a good path
    // and both path cases a good method, so each error has one cause. Decoded,
    // `/api/v1/%2e%2e/%2e%2e/login` climbs two levels and would end at `/login`, outside the API.
    const std::vector<Case> cases = {
        {"get", "/api/v1/courses", "Unsupported Canvas method"},
        {"POST", "/api/v1/courses", "Unsupported Canvas method"},
        {"GET", "/api/v1/%2e%2e/%2e%2e/login", "Invalid Canvas API path"},
        {"GET", "/login", "Invalid Canvas API path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path);
        auto r = canvas::request(canvas.base(), k_token, c.method, c.path, {}, canvas.options());
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.error);
    }
    // Covers all the cases together: the checks come before the connection, so the token never
    // leaves the program for a refused call.
    EXPECT_TRUE(canvas.seen().empty());
}

TEST_F(CanvasRequest, NamesTheHostWhenItCannotBeReached) {
    int closed = 0;
    {
        // Takes a port that was really in use and gives it up at the end of this block, so that
        // the connection below should find nobody listening there.
        testtls::Silent s;
        closed = s.port();
    }
    // The entry reads host, port, then the address and port to connect to instead. The request is
    // still made for the site's own name and only the connection goes to the closed loopback port.
    net::Options options{canvas.pki.ca_pem, {std::string(k_site) + ":443:127.0.0.1:" + std::to_string(closed)}};
    auto r = canvas::request(canvas.base(), k_token, "GET", "/api/v1/courses", {}, options);
    ASSERT_FALSE(r.ok());
    // The message names the site and not the loopback address. The rest, in parentheses, is the
    // transport's own wording and is left open.
    EXPECT_TRUE(r.error().starts_with("Couldn't reach canvas.sydney.edu.au (")) << r.error();
    EXPECT_EQ(r.error().find(k_token), std::string::npos);
}

TEST_F(CanvasRequest, LogsThePathAndStatusButNeverTheQueryOrTheToken) {
    // Created before the request so that its line is caught.
    LogRecorder log;
    canvas.answer(k_site, "/api/v1/search/recipients", {200, "[]"});
    auto r = canvas::request(canvas.base(), k_token, "GET", "/api/v1/search/recipients",
                             std::vector<canvas::QueryPair>{{"search", "private-query-words"}}, canvas.options());
    ASSERT_TRUE(r.ok()) << r.error();
    const auto lines = log.texts(tlog::Level::Info);
    // One request gives one line at this level. It keeps the path but drops the query, which may
    // hold what a user searched for.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("GET /api/v1/search/recipients 200 ")) << lines[0];
    EXPECT_FALSE(log.mentions("private-query-words"));
    EXPECT_FALSE(log.mentions(k_token));
}

TEST_F(CanvasRequest, CommandReadsTheSiteFromSettingsAndTheTokenFromTheKeyring) {
    struct Case {
        std::string name;
        nlohmann::json settings;
        std::optional<std::string> token;
        std::optional<std::string> keyring_failure;
        std::string error; // empty: answered
    };
    // Spaces and line ends around the token or the site are dropped, so a token of spaces only
    // counts as none. A keyring failure is passed on in its own words even though a token is
    // stored, and isn't reported as a missing token. The site follows the same host and https rule
    // as `parse_base_url`.
    const std::vector<Case> cases = {
        {"default site", nlohmann::json::object(), " tok-7~Secret-Token\n", std::nullopt, ""},
        {"site set with spaces", {{"canvasBaseUrl", "  https://canvas.sydney.edu.au/ "}}, k_token, std::nullopt, ""},
        {"no token", nlohmann::json::object(), std::nullopt, std::nullopt, "Add your Canvas token in Settings"},
        {"blank token", nlohmann::json::object(), "   ", std::nullopt, "Add your Canvas token in Settings"},
        {"keyring fails", nlohmann::json::object(), k_token, "The keyring is locked", "The keyring is locked"},
        {"site outside the host rule", {{"canvasBaseUrl", "https://canvas.example.edu"}}, k_token, std::nullopt,
         "Invalid Canvas base URL in Settings"},
        {"plain http site", {{"canvasBaseUrl", "http://canvas.sydney.edu.au"}}, k_token, std::nullopt,
         "Invalid Canvas base URL in Settings"},
    };
    canvas.answer(k_site, "/api/v1/courses", {200, R"([{"id":1}])"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the token of the previous case first; otherwise the case without a token would
        // still find one.
        keys.reset();
        if (c.token)
            keys.state().with([&](testkeys::State& s) { s.items["canvas_token"] = *c.token; });
        // Set on every round, since passing nothing is what turns off the failure of an earlier
        // case.
        keys.fail_with(c.keyring_failure);
        // A new program for each case, because the settings file is written when it is built.
        Program program(canvas, keys.keyring, c.settings);
        auto r = program.call("canvas_request", k_courses_args);
        ASSERT_TRUE(r.handled);
        if (!c.error.empty()) {
            EXPECT_EQ(r.error(), c.error);
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.error();
        // Exact text, so the order of the fields counts, and an answer without a `Link` header
        // must say null instead of leaving the field out.
        EXPECT_EQ(r.json().dump(), R"({"status":200,"body":[{"id":1}],"link":null})");
    }
    keys.fail_with(std::nullopt);
    // Looks at the requests of all answered cases at once: the token stored with a space and a
    // line end must have been sent without them.
    for (const auto& s : canvas.seen())
        EXPECT_EQ(s.headers.find("Authorization")->second, std::string("Bearer ") + k_token);
}

TEST_F(CanvasRequest, CommandNeedsItsThreeArguments) {
    Program program(canvas, keys.keyring);
    // Leaves out `query` altogether. An empty array for the same path is accepted above, so it is
    // the absence that is refused, and the message names both the argument and the command.
    auto r = program.call("canvas_request", {{"method", "GET"}, {"path", "/api/v1/courses"}});
    EXPECT_EQ(r.error(), "invalid args `query` for command `canvas_request`: command canvas_request missing required key query");
}
