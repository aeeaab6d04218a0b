/*
 * Checks how server answers turn into account error codes, how requests are rationed over time and
 * how a POST is carried over TLS. The table tests hand a status and a body to one function and
 * compare the code it returns. The transport tests run a loopback server: they set its handler,
 * send through a route that leads the expected host name to the local port, then compare the
 * result, the request the server saw and the log. A log recorder is created before the request it
 * is to observe.
 */
#include "support.h"

#include <gtest/gtest.h>

using namespace accounttest;
using namespace std::chrono_literals;

namespace {

std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += piece;
    return out;
}

// A port with nothing listening on it.
int closed_port() {
    // The port number is read while s is alive, and s is destroyed on return, so the caller gets a
    // number without a listener behind it.
    testtls::Silent s;
    return s.port();
}

} // namespace

// The rows mix words and statuses that disagree to pin down which one wins. A specific word beats
// the status, so 429 with weak_password stays weak_password. The general word bad_request does
// not, so 429 with it is rate_limited. Unknown words, empty bodies and an error that is not a
// string leave the decision to the status.
TEST(AccountError, MapsTheServersErrorBeforeTheStatus) {
    struct Case {
        std::uint16_t status;
        std::string answer;
        std::string expected;
    };
    // A revoked answer is split by its reason: "inactive" gives account:inactive, while a missing
    // reason, another word or the number 7 gives account:signed_out.
    const Case cases[] = {
        {403, R"({"error":"inactive"})", "account:inactive"},
        {403, R"({"error":"revoked","reason":"inactive"})", "account:inactive"},
        {403, R"({"error":"revoked"})", "account:signed_out"},
        {403, R"({"error":"revoked","reason":"password_changed"})", "account:signed_out"},
        {403, R"({"error":"revoked","reason":7})", "account:signed_out"},
        {400, R"({"error":"bad_code"})", "account:wrong_code"},
        {409, R"({"error":"email_taken"})", "account:email_taken"},
        {502, R"({"error":"email_failed"})", "account:email_failed"},
        {503, R"({"error":"email_not_configured"})", "account:email_not_configured"},
        {403, R"({"error":"email_unverified"})", "account:email_unverified"},
        {400, R"({"error":"weak_password"})", "account:weak_password"},
        {429, R"({"error":"weak_password"})", "account:weak_password"},
        {403, R"({"error":"reset_required"})", "account:reset_required"},
        {401, R"({"error":"bad_credentials"})", "account:bad_credentials"},
        {401, R"({"error":"token_not_valid"})", "account:untrusted"},
        {429, R"({"error":"bad_request"})", "account:rate_limited"},
        {429, R"({"error":"something_new"})", "account:rate_limited"},
        {429, "", "account:rate_limited"},
        {429, "Too Many Requests", "account:rate_limited"},
        {400, R"({"error":"bad_request"})", "account:bad_details"},
        {503, R"({"error":"rate_limited"})", "account:rate_limited"},
        {503, "", "account:unavailable"},
        {500, R"({"error":"something_new"})", "account:unavailable"},
        {400, R"({"error":["bad_request"]})", "account:unavailable"},
        {404, R"(["error","inactive"])", "account:unavailable"},
        {302, "", "account:unavailable"},
    };
    for (const auto& c : cases) {
        // The rows share one expectation, so the trace is what tells which row failed.
        SCOPED_TRACE(std::to_string(c.status) + " " + c.answer);
        EXPECT_EQ(account::account_error(c.status, c.answer), c.expected);
    }
}

// Differs from account_error for two statuses: a 400 with bad_request or no body blames the
// university, and an empty 401 means not signed in. Specific words still win, as weak_password
// does under 400. The 422 row shows that bad_request alone does not lead to bad_university.
TEST(AccountError, TheUniversityRequestReads400And401ItsOwnWay) {
    struct Case {
        std::uint16_t status;
        std::string answer;
        std::string expected;
    };
    const Case cases[] = {
        {400, R"({"error":"bad_request"})", "account:bad_university"},
        {400, "", "account:bad_university"},
        {400, R"({"error":"weak_password"})", "account:weak_password"},
        {401, "", "account:not_signed_in"},
        {401, R"({"error":"token_not_valid"})", "account:untrusted"},
        {403, R"({"error":"revoked"})", "account:signed_out"},
        {422, R"({"error":"bad_request"})", "account:bad_details"},
        {500, "", "account:unavailable"},
        {429, "", "account:rate_limited"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.answer);
        EXPECT_EQ(account::university_error(c.status, c.answer), c.expected);
    }
}

TEST(AccountLimiter, AllowsTenRequestsInAnySlidingWindowOf600Seconds) {
    const account::Instant t0{};
    // admit both decides and records: an accepted instant is added to this list, which the caller
    // keeps between calls.
    std::vector<account::Instant> kept;
    // The ten accepted instants are seconds 0 to 9, so places come free one at a time, from second
    // 600 onwards.
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(account::admit(kept, t0 + std::chrono::seconds(i)));
    }
    // Refused attempts are not kept, so they do not push the window on.
    EXPECT_FALSE(account::admit(kept, t0 + 100s));
    EXPECT_FALSE(account::admit(kept, t0 + 200s));
    EXPECT_FALSE(account::admit(kept, t0 + 599s));
    EXPECT_EQ(kept.size(), 10u);
    // The first is 599.999 seconds old: still inside, counted in whole seconds.
    EXPECT_FALSE(account::admit(kept, t0 + 600s - 1ms));
    // Once it is 600 seconds old the next passes, and the one after that waits for the second.
    EXPECT_TRUE(account::admit(kept, t0 + 600s));
    // The list now covers seconds 1 to 9 and 600, which is ten again. At 601 the entry from second
    // 1 is 600 seconds old and makes room.
    EXPECT_FALSE(account::admit(kept, t0 + 600s));
    EXPECT_TRUE(account::admit(kept, t0 + 601s));
}

TEST(AccountLimiter, TheAccountCountsAttemptsOnItsClock) {
    DataApp d;
    account::Instant now{};
    // The clock reads now by reference, so the test moves time by changing the variable; now is
    // declared first and so outlives acc.
    account::Account acc(account::Route{}, [&now] { return now; });
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(acc.begin(d.app).ok()) << i;
    auto refused = acc.begin(d.app);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "account:rate_limited");
    // The first ten attempts all happened at the same instant, so this one step expires them
    // together.
    now += 600s;
    auto passed = acc.begin(d.app);
    ASSERT_TRUE(passed.ok());
    EXPECT_TRUE(account::is_machine_id(*passed));
}

namespace {

// A loopback server for the transport tests, answering /v1/t as the test says.
struct Transport {
    // Members are built in declaration order, and the server needs the certificates, so pki has to
    // stay above it.
    testtls::Pki pki{{k_host}};
    testtls::Server server{pki};
    // Has to be set before a request arrives, because calling an empty std::function throws.
    std::function<void(const httplib::Request&, httplib::Response&)> handler;
    std::vector<httplib::Request> seen;
    Transport() {
        // The callback holds this, so a Transport must stay where it was built while the server
        // runs.
        server.http.Post("/v1/t", [this](const httplib::Request& req, httplib::Response& res) {
            seen.push_back(req);
            handler(req, res);
        });
        server.start();
    }
    // Trusts the authority made for this server and keeps k_host as the host name, while the
    // connection itself goes to the loopback port.
    account::Route route() const { return {k_host, net::Options{pki.ca_pem, {server.route(k_host)}}}; }
};

} // namespace

TEST(AccountSendPost, SendsJsonWithTheHeadersInOrderAndLogsThePathOnly) {
    Transport t;
    t.handler = [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"ok":1})", "application/json");
    };
    LogRecorder log;
    const auto r = account::send_post(
        t.route(), "/v1/t", {{"authorization", "Bearer u_1.secret"}, {"X-Tuvora-Machine", k_machine}},
        R"({"a":"b"})");
    EXPECT_EQ(r.kind, account::PostResult::Kind::Answer);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.text, R"({"ok":1})");
    ASSERT_EQ(t.seen.size(), 1u);
    const auto& req = t.seen[0];
    EXPECT_EQ(req.body, R"({"a":"b"})");
    EXPECT_EQ(req.get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(req.get_header_value("Accept"), "application/json");
    // Header names are matched without regard to case, so the lower-case "authorization" sent
    // above is found here.
    EXPECT_EQ(req.get_header_value("Authorization"), "Bearer u_1.secret");
    EXPECT_EQ(req.get_header_value("X-Tuvora-Machine"), k_machine);
    EXPECT_EQ(req.get_header_value("User-Agent"), "Tuvora");
    const auto lines = log.texts(tlog::Level::Info);
    ASSERT_EQ(lines.size(), 1u);
    // The duration varies between runs, so just the two ends are compared. The body {"ok":1} is
    // eight bytes long, hence 8B.
    EXPECT_TRUE(lines[0].starts_with("POST /v1/t 200 ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("ms 8B")) << lines[0];
    EXPECT_FALSE(log.mentions(k_host));
    EXPECT_FALSE(log.mentions("secret"));
}

TEST(AccountSendPost, CapsAnswersAt8192Bytes) {
    struct Case {
        const char* name;
        std::size_t size;
        bool chunked;
        account::PostResult::Kind expected;
    };
    using K = account::PostResult::Kind;
    const Case cases[] = {
        {"8192 bytes declared", 8192, false, K::Answer},
        {"8193 bytes declared", 8193, false, K::Unavailable},
        {"8192 bytes streamed", 8192, true, K::Answer},
        {"8193 bytes streamed", 8193, true, K::Unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Transport t;
        const std::string body = repeat("x", c.size);
        t.handler = [&](const httplib::Request&, httplib::Response& res) {
            // A declared body announces its length in a header. A chunked one does not, so its
            // excess shows only while it is being read.
            if (!c.chunked) {
                res.set_content(body, "application/json");
                return;
            }
            res.set_chunked_content_provider("application/json", [&body](size_t, httplib::DataSink& out) {
                // Writes pieces of at most 1000 bytes: 8193 bytes go out as eight full pieces and
                // one of 193.
                for (std::size_t at = 0; at < body.size(); at += 1000)
                    out.write(body.data() + at, std::min<std::size_t>(1000, body.size() - at));
                // Ends the chunked body; without it httplib would call the provider again.
                out.done();
                return true;
            });
        };
        LogRecorder log;
        const auto r = account::send_post(t.route(), "/v1/t", {}, "{}");
        EXPECT_EQ(r.kind, c.expected);
        if (c.expected == K::Answer) {
            EXPECT_EQ(r.text.size(), c.size);
        } else {
            // The status had already arrived, so the line keeps 200 and puts oversized-body where
            // the time and size would stand.
            EXPECT_EQ(log.texts(tlog::Level::Info),
                      (std::vector<std::string>{"POST /v1/t 200 oversized-body"}));
        }
    }
}

TEST(AccountSendPost, AnEmptyAnswerKeepsItsStatusAndBrokenTextIsReplaced) {
    Transport t;
    // A 503 is still an Answer: the kind says that a reply came back, not that it was a success.
    t.handler = [](const httplib::Request&, httplib::Response& res) { res.status = 503; };
    auto r = account::send_post(t.route(), "/v1/t", {}, "{}");
    EXPECT_EQ(r.kind, account::PostResult::Kind::Answer);
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.text, "");

    t.handler = [](const httplib::Request&, httplib::Response& res) {
        res.status = 400;
        // The byte 0xFF cannot occur in UTF-8, so it comes back as U+FFFD with the text around it
        // unchanged.
        res.set_content("{\"error\":\"bad\xff\"}", "application/json");
    };
    r = account::send_post(t.route(), "/v1/t", {}, "{}");
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.text, "{\"error\":\"bad\uFFFD\"}");
}

TEST(AccountSendPost, AnUnreachableServerIsOfflineWithOneTransportErrorLine) {
    LogRecorder log;
    // The mapping sends port 443 of the host to the closed loopback port, so connecting fails
    // before certificates play a part.
    account::Route route{
        k_host, net::Options{{}, {std::string(k_host) + ":443:127.0.0.1:" + std::to_string(closed_port())}}};
    const auto r = account::send_post(route, "/v1/signin", {}, "{}");
    EXPECT_EQ(r.kind, account::PostResult::Kind::Offline);
    const auto lines = log.texts(tlog::Level::Info);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("POST /v1/signin transport-error ")) << lines[0];
    EXPECT_TRUE(lines[0].find("ms (") != std::string::npos) << lines[0];
    EXPECT_FALSE(log.mentions(k_host));
}

TEST(AccountSendPost, AServerOutsideTheTrustedRootsIsOffline) {
    Transport t;
    t.handler = [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    };
    account::Route route = t.route();
    // The second authority is made for the same host name, so the signer is what differs and not
    // the name.
    route.net.roots_pem = testtls::Pki({k_host}).ca_pem; // another authority
    EXPECT_EQ(account::send_post(route, "/v1/t", {}, "{}").kind, account::PostResult::Kind::Offline);
    // The handshake fails before the request is sent, so the handler never ran.
    EXPECT_TRUE(t.seen.empty());
}
