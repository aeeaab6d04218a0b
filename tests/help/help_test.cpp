/*
 * Follows a help message from its command to the HTTP request and back. prepare validates and
 * serialises the request, send posts the body with the session's headers, and result_for turns
 * status and body into a result that to_json writes out for the caller. FakeServer plays the API
 * over TLS: a route override leads the API host name to it, and it records requests under a mutex
 * because its handler runs on the server's threads. The command tests take the same path through
 * register_commands, with an account that reads its session from the app data directory.
 */
#include "help.h"

#include "log.h"
#include "support/log_recorder.h"
#include "support/temp_dir.h"
#include "support/test_app.h"
#include "support/tls_server.h"
#include "util/locked.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Ends in a slash so that file names can be appended directly.
const std::string k_fixtures = std::string(TUVORA_FIXTURES) + "/help/";

// n counts pieces, not bytes: 4000 times "é" is 4000 characters but 8000 bytes in UTF-8, and 10
// times "1." is 20 characters.
std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += piece;
    return out;
}

// include is the choice to share details. When it is false, prepare leaves out version and system
// and writes "unshared" in place of the tag.
help::HelpRequest request(std::string message, std::string where, bool include) {
    return help::HelpRequest{std::move(message), help::HelpContext{std::move(where)}, include};
}

// A stand-in for the maker's API server: answers what the test sets and records what it was sent.
struct FakeServer {
    struct Answer {
        int status = 200;
        std::string body;
        // Sends the body without announcing a length, so the client finds out its size while
        // reading.
        bool chunked = false;
    };
    // Declared before server, which is built from it; members are initialised in declaration
    // order. The names given here must cover the host in route, since the client checks the
    // certificate against it.
    testtls::Pki pki{{"api.tuvora.marvosten.com"}};
    testtls::Server server{pki};
    std::mutex mutex;
    Answer answer;
    // Requests in order of arrival since the last set. Guarded by mutex, as answer is.
    std::vector<httplib::Request> seen;

    FakeServer() {
        server.http.Post("/v1/help", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            seen.push_back(req);
            res.status = answer.status;
            if (answer.chunked) {
                // The provider runs after this handler has returned and released the lock, so it
                // captures its own copy of the body instead of reading answer.
                res.set_chunked_content_provider(
                    "application/json", [body = answer.body](size_t, httplib::DataSink& out) {
                        // Writes pieces of up to 1000 bytes: a body of 5000 goes out in five, and
                        // the last piece is shorter when the size is not a multiple of 1000.
                        for (std::size_t at = 0; at < body.size(); at += 1000)
                            out.write(body.data() + at, std::min<std::size_t>(1000, body.size() - at));
                        // Ends the chunked stream; without it the client would go on waiting for
                        // more data.
                        out.done();
                        return true;
                    });
            } else {
                res.set_content(answer.body, "application/json");
            }
        });
        // Started after the handler is registered, so no request can arrive before there is
        // something to answer it.
        server.start();
    }
    // The URL keeps the API host name, while the options trust this server's own CA and lead
    // connections for that name to its local port.
    help::Route route() const {
        return {"https://api.tuvora.marvosten.com/v1/help",
                net::Options{pki.ca_pem, {server.route("api.tuvora.marvosten.com")}}};
    }
    // Swaps the answer and clears the record under one lock, so the count starts at zero for the
    // new answer.
    void set(Answer a) {
        std::lock_guard lock(mutex);
        answer = std::move(a);
        seen.clear();
    }
    std::size_t requests() {
        std::lock_guard lock(mutex);
        return seen.size();
    }
};

const help::HelpDetails k_details{"0.9.10", "Debian GNU/Linux 12"};
// The token comes first, then the machine identifier. send puts the one in the Authorization
// header and the other in X-Tuvora-Machine.
const help::Session k_session{"tok-123.abc", "0d6f3a52-9c1e-4b7a-8f00-5e2d41c9a7b3"};

} // namespace

TEST(HelpPrepare, ChecksTheRequestAndBuildsTheBodyInKeyOrder) {
    struct Case {
        const char* name;
        help::HelpRequest input;
        std::optional<std::string> expected;
    };
    const std::string max_message = repeat("é", 4000);
    // nullopt means the request is refused. The message limit counts characters: 4000 pass
    // although they take 8000 bytes, and one more is refused. A tag is trimmed, must then have 1
    // to 80 characters, and may not hold capitals, blanks or slashes. It is checked even when it
    // will be replaced by "unshared". The bodies are compared as text, so the key order counts as
    // well.
    const Case cases[] = {
        {"details included", request("  It broke.\n", "settings:help", true),
         R"({"context":{"appVersion":"0.9.10","os":"Debian GNU/Linux 12","where":"settings:help"},"message":"It broke."})"},
        {"details left out", request("hi", "wizard:ai", false),
         R"({"context":{"where":"unshared"},"message":"hi"})"},
        {"tag trimmed", request("hi", "  crash:notes_page-2 ", true),
         R"({"context":{"appVersion":"0.9.10","os":"Debian GNU/Linux 12","where":"crash:notes_page-2"},"message":"hi"})"},
        {"unicode spaces trimmed", request("\u3000\u00a0hi\u2003", "settings:ai", false),
         R"({"context":{"where":"unshared"},"message":"hi"})"},
        {"4000 characters", request(max_message, "settings:help", false),
         R"({"context":{"where":"unshared"},"message":")" + max_message + R"("})"},
        {"4001 characters", request(max_message + "e", "settings:help", false), std::nullopt},
        {"only white space", request(" \n\t ", "settings:help", true), std::nullopt},
        {"empty message", request("", "settings:help", true), std::nullopt},
        {"capital in tag", request("hi", "Settings:help", true), std::nullopt},
        {"blank inside tag", request("hi", "settings: help", true), std::nullopt},
        {"empty tag", request("hi", "   ", true), std::nullopt},
        {"80-character tag", request("hi", repeat("a", 80), false),
         R"({"context":{"where":"unshared"},"message":"hi"})"},
        {"81-character tag", request("hi", repeat("a", 81), false), std::nullopt},
        {"tag checked even when not shared", request("hi", "a/b", false), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(help::prepare(c.input, k_details), c.expected);
    }
}

TEST(HelpResultFor, MapsEachStatusAndBody) {
    using help::HelpCode;
    struct Case {
        std::uint16_t status;
        const char* body;
        help::HelpResult expected;
    };
    // Success takes status 200 and an object whose sent is the boolean true; the text "true", an
    // array or an empty body gives Unavailable. A good body does not rescue another status, as 201
    // and 500 show. 400, 413 and 422 share one code, while 401, 403 and 429 have their own.
    const Case cases[] = {
        {200, R"({"sent":true})", {true, std::nullopt}},
        {200, R"({"sent":true,"id":"m-1"})", {true, std::nullopt}},
        {200, R"({"sent":false})", help::failed(HelpCode::Unavailable)},
        {200, R"({"sent":"true"})", help::failed(HelpCode::Unavailable)},
        {200, R"({})", help::failed(HelpCode::Unavailable)},
        {200, R"([true])", help::failed(HelpCode::Unavailable)},
        {200, "", help::failed(HelpCode::Unavailable)},
        {200, "sent", help::failed(HelpCode::Unavailable)},
        {201, R"({"sent":true})", help::failed(HelpCode::Unavailable)},
        {302, "", help::failed(HelpCode::Unavailable)},
        {400, "", help::failed(HelpCode::BadRequest)},
        {413, "", help::failed(HelpCode::BadRequest)},
        {422, "", help::failed(HelpCode::BadRequest)},
        {401, "", help::failed(HelpCode::NotSignedIn)},
        {403, "", help::failed(HelpCode::Inactive)},
        {429, "", help::failed(HelpCode::RateLimited)},
        {404, "", help::failed(HelpCode::Unavailable)},
        {500, R"({"sent":true})", help::failed(HelpCode::Unavailable)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        EXPECT_EQ(help::result_for(c.status, c.body), c.expected);
    }
}

TEST(HelpResultFor, SerialisesOkAndCodeInThatOrder) {
    // Comparing the dumped text fixes the key order too. On success code is written as null rather
    // than left out.
    EXPECT_EQ(help::to_json(help::HelpResult{true, std::nullopt}).dump(), R"({"ok":true,"code":null})");
    EXPECT_EQ(help::to_json(help::failed(help::HelpCode::RateLimited)).dump(),
              R"({"ok":false,"code":"rate_limited"})");
}

TEST(HelpDetails, NamesTheSystemFromItsReleaseFile) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string path;
        std::string expected;
    };
    // The version is added to the name when it is usable. Digits and dots pass up to 20
    // characters, so ten times "1." is kept while 21 digits are dropped, as are versions with a
    // letter, a bracket or a blank. Without a usable name the answer is plain "Linux", even if a
    // version is present. The written files live in dir, which must outlast the loop.
    const Case cases[] = {
        {"debian", k_fixtures + "debian-12.os-release", "Debian GNU/Linux 12"},
        {"ubuntu", k_fixtures + "ubuntu-24.04.os-release", "Ubuntu 24.04"},
        {"no version", k_fixtures + "arch.os-release", "Arch Linux"},
        {"version with letters", dir.write("a", "NAME=Fedora\nVERSION_ID=40a\n").string(), "Fedora"},
        {"version with brackets", dir.write("b", "NAME=Fedora\nVERSION_ID=\"(40)\"\n").string(), "Fedora"},
        {"version with a blank", dir.write("c", "NAME=Fedora\nVERSION_ID=\"4 0\"\n").string(), "Fedora"},
        {"version of 21 characters",
         dir.write("d", "NAME=Fedora\nVERSION_ID=" + repeat("1", 21) + "\n").string(), "Fedora"},
        {"version of 20 characters",
         dir.write("e", "NAME='Fedora'\nVERSION_ID=" + repeat("1.", 10) + "\n").string(),
         "Fedora " + repeat("1.", 10)},
        {"no name", dir.write("f", "VERSION_ID=12\n").string(), "Linux"},
        {"name with control characters", dir.write("g", "NAME=\"Evil\x1b[2J\"\nVERSION_ID=1\n").string(),
         "Linux"},
        {"missing file", (dir.path() / "none").string(), "Linux"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(help::os_name(c.path), c.expected);
    }
}

TEST(HelpCommands, DetailsAnswerTheVersionAndTheSystemInOrder) {
    account::Account account;
    cmd::Table table;
    help::register_commands(table, help::Route{}, account);
    TestApp app;
    auto r = call(table, app, "help_details", nullptr);
    ASSERT_TRUE(r.ok()) << r.error();
    const cmd::Json j = r.json();
    ASSERT_EQ(j.size(), 2u);
    // With two keys in total and appVersion first, os has to be second.
    EXPECT_EQ(j.begin().key(), "appVersion");
    EXPECT_EQ(j["appVersion"], "0.9.10");
    // The system name depends on the machine running the test, so it is compared with what details
    // reports rather than with a fixed text.
    EXPECT_EQ(j["os"], help::details(app).os);
}

TEST(HelpCommands, SendChecksTheRequestThenNeedsASignedInAccount) {
    FakeServer server;
    account::Account account;
    cmd::Table table;
    help::register_commands(table, server.route(), account);
    TestApp app;
    struct Case {
        const char* name;
        cmd::Json args;
        std::string expected; // the answer, or the call's error
    };
    // A blank message answers bad_request although nobody is signed in, so the message is checked
    // before the session. Arguments of the wrong shape make the call itself fail with an error
    // text, whereas a refused message is a successful call whose result says ok is false.
    const Case cases[] = {
        {"valid but nobody signed in",
         {{"req",
           {{"message", "It broke"}, {"context", {{"where", "settings:help"}}}, {"includeDetails", true}}}},
         R"({"ok":false,"code":"not_signed_in"})"},
        {"blank message",
         {{"req", {{"message", "  "}, {"context", {{"where", "settings:help"}}}, {"includeDetails", false}}}},
         R"({"ok":false,"code":"bad_request"})"},
        {"missing req", cmd::Json::object(),
         "invalid args `req` for command `help_send`: command help_send missing required key req"},
        {"missing field",
         {{"req", {{"message", "hi"}, {"context", {{"where", "settings:help"}}}}}},
         "invalid args `req` for command `help_send`: missing field `includeDetails`"},
        {"wrong type",
         {{"req", {{"message", 5}, {"context", {{"where", "settings:help"}}}, {"includeDetails", true}}}},
         "invalid args `req` for command `help_send`: invalid type: integer `5`, expected a string"},
        {"context not an object",
         {{"req", {{"message", "hi"}, {"context", "settings:help"}, {"includeDetails", true}}}},
         "invalid args `req` for command `help_send`: invalid type: string \"settings:help\", expected "
         "struct "
         "HelpContext"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = call(table, app, "help_send", c.args);
        ASSERT_TRUE(r.handled);
        // Folds both outcomes into one string, so a case does not need to say which kind it
        // expects.
        EXPECT_EQ(r.ok() ? r.json().dump() : r.error(), c.expected);
    }
    // The server is shared by the whole table and never reset, so this covers the six cases
    // together: none of them may reach the network.
    EXPECT_EQ(server.requests(), 0u);
}

TEST(HelpSend, PostsTheBodyWithTheAccountsHeaders) {
    FakeServer server;
    server.set({200, R"({"sent":true})"});
    // The input is valid, so the optional holds a body. The outer blanks are trimmed and the inner
    // quotes appear escaped in the JSON below.
    const std::string body = *help::prepare(request(" Hello \"team\" ", "settings:help", true), k_details);
    LogRecorder log;
    EXPECT_EQ(help::send(body, k_session, server.route()), (help::HelpResult{true, std::nullopt}));

    // Stops the test here if no request arrived, since the next line indexes the first one.
    ASSERT_EQ(server.requests(), 1u);
    const auto& req = server.seen[0];
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, "/v1/help");
    EXPECT_EQ(
        req.body,
        R"({"context":{"appVersion":"0.9.10","os":"Debian GNU/Linux 12","where":"settings:help"},"message":"Hello \"team\""})");
    EXPECT_EQ(req.get_header_value("Authorization"), "Bearer tok-123.abc");
    EXPECT_EQ(req.get_header_value("X-Tuvora-Machine"), k_session.machine);
    EXPECT_EQ(req.get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(req.get_header_value("Accept"), "application/json");
    EXPECT_EQ(req.get_header_value("User-Agent"), "Tuvora");

    auto records = log.take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].target, "app_lib::help");
    // The elapsed time varies between runs, so just the start and the end of the line are matched.
    EXPECT_TRUE(records[0].text.starts_with("POST /v1/help 200 ")) << records[0].text;
    EXPECT_TRUE(records[0].text.ends_with("ms")) << records[0].text;
    // Neither the token nor the message may show up in the log. Searching for the first part of
    // each also catches a shortened form.
    for (const auto& r : records) {
        EXPECT_EQ(r.text.find("tok-123"), std::string::npos);
        EXPECT_EQ(r.text.find("Hello"), std::string::npos);
    }
}

TEST(HelpSend, BoundsTheAnswerAt8192Bytes) {
    FakeServer server;
    using help::HelpCode;
    // A JSON object of exactly n bytes whose "sent" is true.
    auto padded = [](std::size_t n) {
        const std::string head = R"({"sent":true,"pad":")";
        // The 2 makes room for the closing quote and brace. head has 20 characters, so n = 8192
        // gets 8170 filler characters. n must be at least 22, because a smaller value would wrap
        // the unsigned subtraction.
        return head + std::string(n - head.size() - 2, 'x') + "\"}";
    };
    struct Case {
        const char* name;
        FakeServer::Answer answer;
        help::HelpResult expected;
        const char* log_line; // the whole line, or the prefix of a timed one
    };
    // The bodies are valid JSON with sent true, so for status 200 it is the size that decides:
    // 8192 bytes pass and 8193 do not. A chunked answer announces no length, so the cap has to act
    // during reading. The 500 answer would be Unavailable at any size; its log line is what shows
    // that the cap applies there too.
    const Case cases[] = {
        {"8192 bytes are read", {200, padded(8192)}, {true, std::nullopt}, "POST /v1/help 200 "},
        {"a length of 8193 is refused unread",
         {200, padded(8193)},
         help::failed(HelpCode::Unavailable),
         "POST /v1/help 200 oversized-body"},
        {"an error answer too",
         {500, padded(9000)},
         help::failed(HelpCode::Unavailable),
         "POST /v1/help 500 oversized-body"},
        {"a stream that grows past the cap",
         {200, padded(20000), true},
         help::failed(HelpCode::Unavailable),
         "POST /v1/help 200 oversized-body"},
        {"a stream within the cap", {200, padded(5000), true}, {true, std::nullopt}, "POST /v1/help 200 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.set(c.answer);
        // A recorder for each case, so the single record expected below belongs to this send.
        LogRecorder log;
        EXPECT_EQ(help::send("{}", k_session, server.route()), c.expected);
        auto records = log.take();
        ASSERT_EQ(records.size(), 1u);
        // The prefix for a timed line would also match an oversized one, since both begin with the
        // status and a space. The expected result above tells the two apart.
        EXPECT_TRUE(records[0].text.starts_with(c.log_line)) << records[0].text;
    }
}

TEST(HelpSend, AnswersOfflineWhenTheServerCannotBeReached) {
    int port = 0;
    {
        // Lends a local port number and gives it up at the end of the block, so the connection
        // made later finds no listener.
        testtls::Silent gone;
        port = gone.port();
    }
    // The URL keeps its host name, but port 443 of that host is redirected to the closed local
    // port.
    help::Route route{"https://api.tuvora.marvosten.com/v1/help",
                      net::Options{"", {"api.tuvora.marvosten.com:443:127.0.0.1:" + std::to_string(port)}}};
    LogRecorder log;
    EXPECT_EQ(help::send("{}", k_session, route), help::failed(help::HelpCode::Offline));
    auto records = log.take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].text.starts_with("POST /v1/help transport-error ")) << records[0].text;
    // 111 is ECONNREFUSED on Linux, which ties the expected text to that platform.
    EXPECT_TRUE(records[0].text.ends_with("ms (Connection refused (os error 111))")) << records[0].text;
}

TEST(HelpCommands, ASignedInStudentsMessageCarriesTheAccountsTokenAndMachine) {
    FakeServer server;
    server.set({200, R"({"sent":true})"});
    TempDir dir;
    TestApp app;
    // The files written below go to the same data directory, named relative to dir. They must
    // exist before the command is called, as the session comes from them.
    app.p.app_data = dir.path() / "data";
    const std::string machine = "0d6f3a52-9c1e-4b7a-8f00-5e2d41c9a7b3";
    dir.write("data/machine.json", R"({"machine":")" + machine + R"("})");
    dir.write("data/account.json", R"({"token":"u_42.s3cr3t","name":"Ada","email":"ada@x.io"})");
    account::Account account;
    cmd::Table table;
    help::register_commands(table, server.route(), account);
    const cmd::Json args = {
        {"req", {{"message", "It broke"}, {"context", {{"where", "settings:help"}}}, {"includeDetails", false}}}};

    auto r = call(table, app, "help_send", args);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.json().dump(), R"({"ok":true,"code":null})");
    // The request must have arrived before its headers can be indexed.
    ASSERT_EQ(server.requests(), 1u);
    EXPECT_EQ(server.seen[0].get_header_value("Authorization"), "Bearer u_42.s3cr3t");
    EXPECT_EQ(server.seen[0].get_header_value("X-Tuvora-Machine"), machine);

    // A held token that carries no account identifier is not a usable session.
    TempDir other;
    // App, account and table are new as well, so no session held for the first student can be
    // picked up.
    TestApp app2;
    app2.p.app_data = other.path() / "data";
    other.write("data/account.json", R"({"token":"opaque"})");
    account::Account account2;
    cmd::Table table2;
    help::register_commands(table2, server.route(), account2);
    EXPECT_EQ(call(table2, app2, "help_send", args).json().dump(), R"({"ok":false,"code":"not_signed_in"})");
    // Still the one request from the first student: the unusable token was turned down before
    // anything was sent.
    EXPECT_EQ(server.requests(), 1u);
}
