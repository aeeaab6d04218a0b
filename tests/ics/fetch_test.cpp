// The checked calendar fetch against loopback HTTPS servers, through the command.
#include "support/fetch_loopback.h"

#include "support/log_recorder.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace fetchtest;

TEST(IcsFetch, AnswersTheCalendarAndItsTypeAfterTheStudentAllowsTheHost) {
    Fixture f;
    std::string accept;
    f.lb.server.http.Get("/feed.ics", [&accept](const httplib::Request& req, httplib::Response& res) {
        accept = req.get_header_value("Accept");
        res.set_content(std::string(k_ics) + "\xff", "text/calendar; charset=utf-8");
    });
    f.start();
    LogRecorder log;
    auto r = f.ics_fetch(f.url("/feed.ics?token=s3cret"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.json().dump(), cmd::Json({{"text", std::string(k_ics) + "\xEF\xBF\xBD"},
                                          {"content_type", "text/calendar; charset=utf-8"}})
                                   .dump());
    EXPECT_EQ(accept, "text/calendar, text/plain;q=0.9, */*;q=0.1");
    const std::string key = "cal.example.test:" + std::to_string(f.lb.server.port());
    EXPECT_EQ(f.consent->asked, std::vector<std::string>{key});
    EXPECT_EQ(ics::read_approvals(f.app.p.app_data), std::set<std::string>{key});
    EXPECT_TRUE(log.mentions("the student approved calendar downloads from " + key));
    EXPECT_TRUE(log.mentions("fetching a calendar from " + key));
    // The second fetch of an approved host asks nothing.
    ASSERT_TRUE(f.ics_fetch(f.url("/feed.ics")).ok());
    EXPECT_EQ(f.consent->asked.size(), 1u);
}

TEST(IcsFetch, ARefusedConsentIsAnsweredAndNothingIsRecorded) {
    Fixture f;
    f.consent->answer = false;
    serve(f.lb, "/feed.ics", k_ics);
    f.start();
    auto r = f.ics_fetch(f.url("/feed.ics"));
    EXPECT_EQ(r.error(), ics::k_not_allowed);
    EXPECT_FALSE(std::filesystem::exists(f.app.p.app_data / "calendar-hosts.json"));
}

TEST(IcsFetch, ApprovalsOnFileAreMergedOnTheFirstFetch) {
    Fixture f;
    serve(f.lb, "/feed.ics", k_ics);
    f.start();
    const std::string key = "cal.example.test:" + std::to_string(f.lb.server.port());
    ics::write_approvals(f.app.p.app_data, {key});
    ASSERT_TRUE(f.ics_fetch(f.url("/feed.ics")).ok());
    EXPECT_TRUE(f.consent->asked.empty());
}

TEST(IcsFetch, TheTwentyFirstFetchInTenMinutesIsRefusedUntilTheOldestAges) {
    Fixture f;
    serve(f.lb, "/feed.ics", k_ics);
    f.start();
    for (int i = 0; i < 20; ++i) {
        f.now = ics::Instant{} + std::chrono::seconds(i);
        ASSERT_TRUE(f.ics_fetch(f.url("/feed.ics")).ok()) << i;
    }
    EXPECT_EQ(f.ics_fetch(f.url("/feed.ics")).error(), ics::k_too_many);
    f.now = ics::Instant{} + 600s;
    EXPECT_TRUE(f.ics_fetch(f.url("/feed.ics")).ok());
}

TEST(IcsFetch, EndsEachHopAsTheLinkRulesSay) {
    Fixture f;
    // The port is known once the server runs; handlers read it then.
    auto on_port = [&f](std::string host, std::string path, int status) {
        f.lb.server.http.Get(path, [&f, host, status](const httplib::Request& req, httplib::Response& res) {
            (void)req;
            res.status = status;
            res.set_header("Location",
                           "https://" + host + ":" + std::to_string(f.lb.server.port()) + "/feed.ics");
        });
    };
    for (int i = 0; i < 6; ++i)
        redirect(f.lb, "/hop" + std::to_string(i), "/hop" + std::to_string(i + 1));
    serve(f.lb, "/hop6", k_ics);
    redirect(f.lb, "/to-http", "http://cal.example.test/feed.ics");
    on_port("private.example.test", "/to-private", 302);
    on_port("other.example.test", "/to-other", 307);
    redirect(f.lb, "/to-nowhere", "https://nowhere.invalid/feed.ics");
    f.lb.server.http.Get("/no-location",
                         [](const httplib::Request&, httplib::Response& res) { res.status = 302; });
    f.lb.server.http.Get("/bad-location", [](const httplib::Request&, httplib::Response& res) {
        res.status = 301;
        res.set_header("Location", "/caf\xc3\xa9");
    });
    for (int status : {300, 304, 404, 500})
        f.lb.server.http.Get(
            "/status" + std::to_string(status),
            [status](const httplib::Request&, httplib::Response& res) { res.status = status; });
    serve(f.lb, "/feed.ics", k_ics);
    serve(f.lb, "/plain-bom", "\xEF\xBB\xBF\r\nBEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", "text/plain");
    serve(f.lb, "/lower", "begin:vcalendar\r\nend:vcalendar\r\n", "text/plain");
    f.start();

    struct Case {
        const char* path;
        std::string error; // empty: answered
    };
    const Case cases[] = {
        {"/hop1", ""}, // five redirects followed
        {"/hop0", "The calendar server returned 302"},
        {"/to-http", std::string(ics::k_bad_link)},
        {"/to-private", std::string(ics::k_private)},
        {"/to-other", ""}, // another public host needs no new approval
        {"/to-nowhere", std::string(ics::k_no_server)},
        {"/no-location", "The calendar server returned 302"},
        {"/bad-location", "The calendar server returned 301"},
        {"/status300", "The calendar server returned 300"},
        {"/status304", "The calendar server returned 304"},
        {"/status404", "The calendar server returned 404"},
        {"/status500", "The calendar server returned 500"},
        {"/plain-bom", ""},
        {"/lower", std::string(ics::k_not_ics)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = f.ics_fetch(f.url(c.path));
        if (c.error.empty())
            EXPECT_TRUE(r.ok()) << r.error();
        else
            EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(f.consent->asked.size(), 1u);
}

TEST(IcsFetch, ConnectsOnlyToTheAddressesThatWereChecked) {
    // The system finds this server under "localhost"; the checked address is another one, and the
    // connection goes there, not where a second lookup would lead.
    Loopback lb;
    serve(lb, "/feed.ics", k_ics);
    lb.server.start();
    TestApp app;
    for (const char* checked : {"127.0.0.1", "127.0.0.2"}) {
        SCOPED_TRACE(checked);
        auto hooks = lb.hooks();
        hooks.resolve = [checked](const std::string&,
                                  std::uint16_t port) -> std::optional<std::vector<ics::Address>> {
            return std::vector<ics::Address>{*ics::Address::parse(checked, port)};
        };
        hooks.refused = [](const ics::Address&) { return false; };
        auto r = ics::fetch_inner(app, *ics::normalise_url(lb.url("localhost", "/feed.ics")), hooks);
        if (std::string_view(checked) == "127.0.0.1")
            EXPECT_TRUE(r.ok()) << r.error();
        else
            EXPECT_TRUE(!r.ok() && r.error().starts_with("Couldn't reach the calendar server ("))
                << r.error();
    }
}

TEST(IcsFetch, AcceptsExactlyFiveMebibytesWhetherDeclaredOrStreamed) {
    Fixture f;
    const std::size_t cap = 5'242'880;
    std::string body = "BEGIN:VCALENDAR\r\n";
    body.resize(cap, 'x');
    serve(f.lb, "/exact", body);
    serve(f.lb, "/over", body + "x");
    auto streamed = [](std::string content) {
        return [content](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "text/calendar", [content](size_t offset, httplib::DataSink& sink) {
                    const std::size_t n = std::min<std::size_t>(65536, content.size() - offset);
                    sink.write(content.data() + offset, n);
                    if (offset + n == content.size())
                        sink.done();
                    return true;
                });
        };
    };
    f.lb.server.http.Get("/exact-streamed", streamed(body));
    f.lb.server.http.Get("/over-streamed", streamed(body + "x"));
    f.start();
    struct Case {
        const char* path;
        bool ok;
    };
    for (const Case& c : {Case{"/exact", true}, Case{"/over", false}, Case{"/exact-streamed", true},
                          Case{"/over-streamed", false}}) {
        SCOPED_TRACE(c.path);
        auto r = f.ics_fetch(f.url(c.path));
        if (c.ok) {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(r.json()["text"].get<std::string>().size(), cap);
        } else {
            EXPECT_EQ(r.error(), ics::k_too_big);
        }
    }
}

TEST(IcsFetch, AServerThatStallsAfterItsHeadRunsOutTheWholeFetchLimit) {
    Fixture f([](ics::Limits& l) { l.calendar_total = 700ms; });
    f.lb.stall("/stall", "text/calendar");
    f.start();
    EXPECT_EQ(f.ics_fetch(f.url("/stall")).error(), ics::k_too_slow);
}

TEST(IcsFetch, ANewHostBeyondTheFifthIsRefusedWithoutADialog) {
    Fixture f;
    serve(f.lb, "/feed.ics", k_ics);
    f.start();
    f.consent->answer = false;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f.ics_fetch(f.url("/feed.ics")).error(), ics::k_not_allowed);
    EXPECT_EQ(f.ics_fetch(f.url("/feed.ics", "other.example.test")).error(), ics::k_too_many_hosts);
    EXPECT_EQ(f.consent->asked.size(), 5u);
}

TEST(IcsFetch, LogsAndErrorsNameTheHostButNeverThePathOrQuery) {
    Fixture f([](ics::Limits& l) { l.calendar_total = 700ms; });
    redirect(f.lb, "/s3cret-path/r", "/s3cret-path/missing?token=s3cret");
    f.lb.stall("/s3cret-path/stall", "text/calendar");
    f.start();
    LogRecorder log;
    std::vector<std::string> errors;
    for (const char* path : {"/s3cret-path/r?token=s3cret", "/s3cret-path/stall?token=s3cret"})
        errors.push_back(f.ics_fetch(f.url(path)).error());
    f.consent->answer = false;
    errors.push_back(f.ics_fetch(f.url("/s3cret-path/x?token=s3cret", "other.example.test")).error());
    errors.push_back(f.ics_fetch("https://cal.example.test:1/s3cret-path?token=s3cret").error());
    for (const auto& e : errors)
        EXPECT_EQ(e.find("s3cret"), std::string::npos) << e;
    EXPECT_FALSE(log.all().empty());
    for (const auto& r : log.all())
        EXPECT_EQ(r.text.find("s3cret"), std::string::npos) << r.text;
}
