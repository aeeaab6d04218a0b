#include "net.h"

#include "support/tls_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr const char* k_host = "api.example.test";

// A server for k_host with the options that make a client trust and reach it.
struct Loopback {
    testtls::Pki pki{{k_host}};
    testtls::Server server{pki};
    net::Options options() const { return net::Options{pki.ca_pem, {server.route(k_host)}}; }
    std::string url(const std::string& path) const { return std::string("https://") + k_host + path; }
};

// Collects an answer.
struct Collect final : net::Sink {
    int status = 0;
    std::vector<net::Header> headers;
    std::string body;
    int pieces = 0;
    net::Flow head(const net::Head& h) override {
        status = h.status;
        headers = h.headers;
        return net::Flow::Go;
    }
    net::Flow piece(std::string_view bytes) override {
        body.append(bytes);
        ++pieces;
        return net::Flow::Go;
    }
};

net::Sent get(const net::Client& client, const std::string& url, net::Sink& sink) {
    net::Request r;
    r.url = url;
    return client.send(r, sink);
}

// A port with nothing listening on it.
int closed_port() {
    testtls::Silent s;
    return s.port();
}

} // namespace

TEST(NetReason, WordsAFailureByTimeOutThenInnermostCauseThenStage) {
    using S = net::Failure::Stage;
    struct Case {
        const char* name;
        net::Failure failure;
        std::string expected;
    };
    const Case cases[] = {
        {"time-out with causes", {true, S::Connect, {"outer", "middle", "inner"}}, "timed out"},
        {"time-out without causes", {true, S::Request, {}}, "timed out"},
        {"connect failure without cause", {false, S::Connect, {}}, "connection failed"},
        {"later failure without cause", {false, S::Request, {}}, "request failed"},
        {"three causes deep", {false, S::Request, {"first", "second", "third"}}, "third"},
        {"one cause",
         {false, S::Connect, {"Connection refused (os error 111)"}},
         "Connection refused (os error 111)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(net::reason(c.failure), c.expected);
    }
}

TEST(NetLength, ReadsAWholeNumberWithAnOptionalPlus) {
    struct Case {
        const char* input;
        std::optional<std::uint64_t> expected;
    };
    const Case cases[] = {
        {"8192", 8192},
        {"+8193", 8193},
        {"0", 0},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-1", std::nullopt},
        {"12a", std::nullopt},
        {" 12", std::nullopt},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(net::parse_length(c.input), c.expected);
    }
}

TEST(NetClient, SendsTheUserAgentAndStreamsTheAnswer) {
    Loopback lb;
    std::string agent;
    std::string body(100000, 'x');
    lb.server.http.Get("/hello", [&](const httplib::Request& req, httplib::Response& res) {
        agent = req.get_header_value("User-Agent");
        res.set_header("X-Answer", "yes");
        res.set_content(body, "text/plain");
    });
    lb.server.start();

    auto client = net::client(10s, lb.options());
    ASSERT_TRUE(client.ok());
    Collect sink;
    auto sent = get(*client, lb.url("/hello"), sink);
    ASSERT_TRUE(sent.complete()) << net::reason(sent.failure);
    EXPECT_EQ(agent, "Tuvora");
    EXPECT_EQ(sink.status, 200);
    EXPECT_EQ(sink.body, body);
    net::Head head{sink.status, sink.headers};
    EXPECT_EQ(head.header("x-answer"), "yes");
    EXPECT_EQ(head.header("Content-Length"), "100000");
}

TEST(NetClient, PostsItsBodyAndHeaders) {
    Loopback lb;
    httplib::Request seen;
    lb.server.http.Post("/v1/thing", [&](const httplib::Request& req, httplib::Response& res) {
        seen = req;
        res.status = 201;
    });
    lb.server.start();

    auto client = net::client(10s, lb.options());
    ASSERT_TRUE(client.ok());
    net::Request r;
    r.method = "POST";
    r.url = lb.url("/v1/thing");
    r.headers = {{"Content-Type", "application/json"}, {"X-Tab", "a\tb"}};
    r.body = std::string(5000, 'b');
    Collect sink;
    auto sent = client->send(r, sink);
    ASSERT_TRUE(sent.complete()) << net::reason(sent.failure);
    EXPECT_EQ(sink.status, 201);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, r.body);
    EXPECT_EQ(seen.get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(seen.get_header_value("X-Tab"), "a\tb");
    EXPECT_FALSE(seen.has_header("Expect"));
}

TEST(NetClient, RefusesPlainHttpBeforeConnecting) {
    testtls::Silent listener;
    auto client = net::client(10s, net::Options{});
    ASSERT_TRUE(client.ok());
    const std::string urls[] = {
        "http://127.0.0.1:" + std::to_string(listener.port()) + "/",
        "HTTP://127.0.0.1:" + std::to_string(listener.port()) + "/",
        "ftp://127.0.0.1:" + std::to_string(listener.port()) + "/",
    };
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        Collect sink;
        auto sent = get(*client, url, sink);
        ASSERT_TRUE(sent.failed());
        EXPECT_EQ(net::reason(sent.failure), "URL scheme is not allowed");
        EXPECT_EQ(sink.status, 0);
    }
    EXPECT_FALSE(listener.contacted());
}

TEST(NetClient, RefusesHeaderValuesAHeaderCannotCarryBeforeConnecting) {
    Loopback lb;
    std::atomic<int> requests{0};
    lb.server.http.Get("/", [&](const httplib::Request&, httplib::Response&) { ++requests; });
    lb.server.start();
    auto client = net::client(10s, lb.options());
    ASSERT_TRUE(client.ok());

    struct Case {
        const char* name;
        std::string value;
    };
    const Case cases[] = {
        {"line break", "key\r\nX-Injected: 1"},
        {"nul", std::string("key\0", 4)},
        {"escape", "key\x1b"},
        {"delete", "key\x7f"},
        {"non-ASCII", "kéy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        net::Request r;
        r.url = lb.url("/");
        r.headers = {{"x-api-key", c.value}};
        Collect sink;
        auto sent = client->send(r, sink);
        ASSERT_TRUE(sent.failed());
        EXPECT_EQ(net::reason(sent.failure), "failed to parse header value");
    }
    EXPECT_EQ(requests.load(), 0);
}

TEST(NetClient, HandsARedirectToTheCallerWithoutFollowingIt) {
    Loopback lb;
    std::atomic<int> followed{0};
    lb.server.http.Get("/old", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/new");
    });
    lb.server.http.Get("/new", [&](const httplib::Request&, httplib::Response& res) {
        ++followed;
        res.set_content("moved here", "text/plain");
    });
    lb.server.start();

    auto client = net::client(10s, lb.options());
    ASSERT_TRUE(client.ok());
    Collect sink;
    auto sent = get(*client, lb.url("/old"), sink);
    ASSERT_TRUE(sent.complete()) << net::reason(sent.failure);
    EXPECT_EQ(sink.status, 302);
    EXPECT_EQ((net::Head{sink.status, sink.headers}.header("location")), "/new");
    EXPECT_EQ(followed.load(), 0);
}

TEST(NetClient, CutsOffAServerThatNeverAnswersAtTheCallersLimit) {
    Loopback lb;
    std::promise<void> release;
    auto released = release.get_future().share();
    lb.server.http.Get("/stall", [released](const httplib::Request&, httplib::Response& res) {
        released.wait();
        res.set_content("late", "text/plain");
    });
    lb.server.start();

    auto client = net::client(300ms, lb.options());
    ASSERT_TRUE(client.ok());
    Collect sink;
    auto sent = get(*client, lb.url("/stall"), sink);
    release.set_value();
    ASSERT_TRUE(sent.failed());
    EXPECT_TRUE(sent.failure.timed_out);
    EXPECT_EQ(net::reason(sent.failure), "timed out");
    EXPECT_EQ(sink.status, 0);
}

TEST(NetClient, AHandshakeThatNeverCompletesReadsTimedOut) {
    testtls::Silent silent;
    net::Options options{"", {std::string(k_host) + ":443:127.0.0.1:" + std::to_string(silent.port())}};
    auto client = net::client(300ms, options);
    ASSERT_TRUE(client.ok());
    Collect sink;
    auto sent = get(*client, std::string("https://") + k_host + "/", sink);
    ASSERT_TRUE(sent.failed());
    EXPECT_EQ(net::reason(sent.failure), "timed out");
}

TEST(NetClient, AGapBetweenPiecesLongerThanTheReadTimeOutEndsTheTransfer) {
    Loopback lb;
    std::promise<void> release;
    auto released = release.get_future().share();
    lb.server.http.Get("/slow", [released](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [released, sent = false](size_t, httplib::DataSink& out) mutable {
                                             if (!sent) {
                                                 sent = true;
                                                 return out.write("first", 5);
                                             }
                                             released.wait();
                                             return false;
                                         });
    });
    lb.server.start();

    // Long enough that a busy machine still delivers the first piece before the gap is judged.
    auto client = net::client_builder(lb.options()).read_timeout(1500ms).build();
    ASSERT_TRUE(client.ok());
    Collect sink;
    auto sent = get(*client, lb.url("/slow"), sink);
    release.set_value();
    ASSERT_TRUE(sent.failed());
    EXPECT_EQ(net::reason(sent.failure), "timed out");
    EXPECT_EQ(sink.status, 200);
    EXPECT_EQ(sink.body, "first");
}

TEST(NetClient, WordsConnectionFailuresByTheirDeepestCause) {
    Loopback lb;
    lb.server.http.Get(
        "/", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
    lb.server.start();

    struct Case {
        const char* name;
        net::Options options;
        std::string expected_part;
    };
    const Case cases[] = {
        {"refused",
         {lb.pki.ca_pem, {std::string(k_host) + ":443:127.0.0.1:" + std::to_string(closed_port())}},
         "Connection refused (os error 111)"},
        {"untrusted server", {"", {lb.server.route(k_host)}}, "certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = net::client_builder(c.options).timeout(10s).no_proxy().build();
        ASSERT_TRUE(client.ok());
        Collect sink;
        auto sent = get(*client, lb.url("/"), sink);
        ASSERT_TRUE(sent.failed());
        EXPECT_FALSE(sent.failure.timed_out);
        EXPECT_EQ(sent.failure.stage, net::Failure::Stage::Connect);
        EXPECT_NE(net::reason(sent.failure).find(c.expected_part), std::string::npos)
            << net::reason(sent.failure);
    }
}

TEST(NetClient, ASinkOrACancelStopsTheTransfer) {
    Loopback lb;
    std::promise<void> arrived;
    std::promise<void> release;
    auto released = release.get_future().share();
    lb.server.http.Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(1 << 20, 'z'), "application/octet-stream");
    });
    lb.server.http.Get("/stall", [&arrived, released](const httplib::Request&, httplib::Response& res) {
        arrived.set_value();
        released.wait();
        res.set_content("late", "text/plain");
    });
    lb.server.start();
    auto client = net::client(10s, lb.options());
    ASSERT_TRUE(client.ok());

    // Stopping at the head reads none of the body.
    int pieces = 0;
    net::FnSink at_head([](const net::Head&) { return net::Flow::Stop; },
                        [&](std::string_view) {
                            ++pieces;
                            return net::Flow::Go;
                        });
    EXPECT_TRUE(get(*client, lb.url("/big"), at_head).stopped());
    EXPECT_EQ(pieces, 0);

    // A cancel from another thread ends a transfer that is waiting for the server.
    net::Cancel cancel;
    auto canceller = std::thread([&] {
        arrived.get_future().wait();
        cancel.cancel();
    });
    Collect sink;
    net::Request r;
    r.url = lb.url("/stall");
    auto sent = client->send(r, sink, &cancel);
    canceller.join();
    release.set_value();
    EXPECT_TRUE(sent.stopped());
    EXPECT_EQ(sink.status, 0);
}

TEST(NetClient, TrailersAfterAChunkedBodyDoNotMakeASecondHead) {
    testtls::Pki pki{{k_host}};
    testtls::RawServer server(pki, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Sum\r\n\r\n"
                                   "5\r\nhello\r\n6\r\n world\r\n0\r\nX-Sum: 11\r\n\r\n");
    auto client = net::client(10s, net::Options{pki.ca_pem, {server.route(k_host)}});
    ASSERT_TRUE(client.ok());
    int heads = 0;
    std::string body;
    net::FnSink sink(
        [&](const net::Head& h) {
            ++heads;
            EXPECT_EQ(h.status, 200);
            return net::Flow::Go;
        },
        [&](std::string_view piece) {
            body.append(piece);
            return net::Flow::Go;
        });
    auto sent = get(*client, std::string("https://") + k_host + "/", sink);
    EXPECT_TRUE(sent.complete()) << net::reason(sent.failure);
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(body, "hello world");
}

TEST(NetClient, APinnedNameConnectsOnlyToItsAddressesAndStillChecksTheCertificate) {
    Loopback lb;
    lb.server.http.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("here", "text/plain"); });
    lb.server.start();
    const std::string port = std::to_string(lb.server.port());
    const std::string url = std::string("https://") + k_host + ":" + port + "/";
    struct Case {
        const char* name;
        std::string pin;
        std::string url;
        bool reached;
    };
    const Case cases[] = {
        {"pinned to the server", std::string(k_host) + ":" + port + ":127.0.0.1", url, true},
        {"pinned elsewhere", std::string(k_host) + ":" + port + ":127.0.0.2", url, false},
        {"the certificate names another host", "other.example.test:" + port + ":127.0.0.1",
         "https://other.example.test:" + port + "/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = net::client_builder(net::Options{lb.pki.ca_pem, {}}).no_proxy().resolve(c.pin).timeout(10s).build();
        ASSERT_TRUE(client.ok());
        Collect sink;
        auto sent = get(*client, c.url, sink);
        EXPECT_EQ(sent.complete(), c.reached) << net::reason(sent.failure);
        EXPECT_EQ(sink.body, c.reached ? "here" : "");
    }
}

TEST(NetCapped, AnAnswerThatBreaksOffAfterItsHeadSaysWhy) {
    testtls::Pki pki{{k_host}};
    testtls::RawServer server(pki, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nX-Seen: yes\r\n\r\nonly this");
    auto client = net::client(10s, net::Options{pki.ca_pem, {server.route(k_host)}});
    ASSERT_TRUE(client.ok());
    net::Request r;
    r.url = std::string("https://") + k_host + "/";
    auto got = net::send_capped(*client, r, 1000);
    EXPECT_EQ(got.kind, net::Capped::Kind::Offline);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ((net::Head{got.status, got.headers}.header("x-seen")), "yes");
    EXPECT_FALSE(got.failure.causes.empty());
    EXPECT_NE(net::reason(got.failure), "request failed");
}
