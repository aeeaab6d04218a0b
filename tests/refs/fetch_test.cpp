// Reference pages fetched from loopback HTTPS servers, and the clipboard commands, with a fake clipboard.
#include "support/fetch_loopback.h"

#include "support/log_recorder.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace fetchtest;

// The pasted link has blanks around it, a webcal scheme and a www host, and it leads through a
// redirect, so this one fetch covers trimming, scheme change, redirect following and head reading
// together.
TEST(RefsFetch, ReadsTheTitleOfThePastedPage) {
    Fixture f;
    std::string accept;
    // The handler writes accept through a reference, so the string must outlive the server's use
    // of it. It is read only after the fetch has returned.
    f.lb.server.http.Get("/article", [&accept](const httplib::Request& req, httplib::Response& res) {
        accept = req.get_header_value("Accept");
        res.set_content("<html><head><title> A &amp; B </title><meta name=\"Author\" content=\"Ada\">"
                        "<meta property=\"article:published_time\" content=\"2024-05-01\"></head>",
                        "text/html");
    });
    redirect(f.lb, "/moved", "/article");
    f.start();
    auto r =
        f.refs_fetch("  webcal://www.pages.example.test:" + std::to_string(f.lb.server.port()) + "/moved ");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.json().dump(), cmd::Json({{"url", f.url("/moved", "www.pages.example.test")},
                                          {"title", "A & B"},
                                          {"site", "pages.example.test"},
                                          {"author", "Ada"},
                                          {"published", "2024-05-01"},
                                          {"untitled", false}})
                                   .dump());
    EXPECT_EQ(accept, "text/html, application/xhtml+xml;q=0.9, */*;q=0.1");
}

// All three pages give the same untitled result, so the log is the only place where the reasons
// can be told apart.
TEST(RefsFetch, APageThatCannotBeReadGivesAnUntitledReference) {
    // The stalled page ends only by running out of time. The lowered limit of 700 ms keeps that
    // case short.
    Fixture f([](ics::Limits& l) { l.page_total = 700ms; });
    f.lb.server.http.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
        // The padding is one byte more than 512 KiB (524,288), so the title starts beyond what is
        // read. set_content also declares the length, and such a page is refused as too big,
        // unlike the chunked page in the next test.
        res.set_content(std::string(524'289, ' ') + "<title>late</title>", "text/html");
    });
    f.lb.server.http.Get("/missing",
                         [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    f.lb.stall("/stall", "text/html");
    f.start();
    LogRecorder log;
    for (const char* path : {"/huge", "/missing", "/stall"}) {
        SCOPED_TRACE(path);
        auto r = f.refs_fetch(f.url(path, "www.pages.example.test"));
        // A page that fails still yields a successful result, so the user gets a reference with
        // its site filled in.
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.json()["untitled"], true);
        EXPECT_EQ(r.json()["site"], "pages.example.test");
    }
    const std::string host = "www.pages.example.test:" + std::to_string(f.lb.server.port());
    // The messages name the host and port but leave out the path.
    EXPECT_TRUE(log.mentions("no title from " + host + ": That page is too big to read a title from"));
    EXPECT_TRUE(log.mentions("no title from " + host + ": That page answered 404"));
    // The lambda runs only when the check fails, and then prints the whole log to show what was
    // written instead.
    EXPECT_TRUE(log.mentions("timed out reading a title from " + host)) << [&] {
        std::string all;
        for (const auto& r : log.all())
            all += r.text + "\n";
        return all;
    }();
}

TEST(RefsFetch, ALongPageWithoutALengthIsCutAndItsHeadStillRead) {
    Fixture f;
    f.lb.server.http.Get("/long", [](const httplib::Request&, httplib::Response& res) {
        // The title takes the first 24 bytes of 600,024, so it lies well inside the part that is
        // kept.
        const std::string page = "<title>Long page</title>" + std::string(600'000, 'x');
        // The provider runs after the handler has returned, so it holds its own copy of the page.
        res.set_chunked_content_provider("text/html", [page](size_t offset, httplib::DataSink& sink) {
            // The last piece is shorter: nine full pieces make 589,824 bytes and leave 10,200.
            // Without the minimum, the write would run past the end of the string.
            const std::size_t n = std::min<std::size_t>(65536, page.size() - offset);
            sink.write(page.data() + offset, n);
            if (offset + n == page.size())
                sink.done();
            return true;
        });
    });
    f.start();
    LogRecorder log;
    auto r = f.refs_fetch(f.url("/long", "www.pages.example.test"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.json()["title"], "Long page");
    bool logged = false;
    for (const auto& text : log.texts(tlog::Level::Info))
        logged = logged || (text.starts_with("GET page 200 ") && text.ends_with("ms 524288B"));
    EXPECT_TRUE(logged);
}

TEST(RefsFetch, RefusesWhatIsNotALinkAndCountsOnlyItsOwnFetches) {
    Fixture f;
    serve(f.lb, "/feed.ics", k_ics);
    serve(f.lb, "/page", "<title>t</title>", "text/html");
    f.start();
    f.clipboard->text.reset();
    EXPECT_EQ(call(f.table, f.app, "refs_fetch", cmd::Json::object()).error(), refs::k_copy_first);
    f.clipboard->answers = false;
    // A clipboard that does not answer gives the same error as one without text.
    EXPECT_EQ(call(f.table, f.app, "refs_fetch", cmd::Json::object()).error(), refs::k_copy_first);
    f.clipboard->answers = true;
    EXPECT_EQ(f.refs_fetch("http://www.pages.example.test/").error(), ics::k_bad_link);
    // The link is 332 characters long and otherwise well formed, so its length alone refuses it.
    EXPECT_EQ(f.refs_fetch("https://www.pages.example.test/?" + std::string(300, 'q')).error(),
              ics::k_too_long);

    // The calendar fetches use up their allowance of 20 first. If both commands shared a counter,
    // the first page fetch would already fail. The links refused above have not used up any of the
    // 20 page fetches either.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(f.ics_fetch(f.url("/feed.ics")).ok());
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(f.refs_fetch(f.url("/page", "www.pages.example.test")).ok()) << i;
    // The 21st fetch of each kind is refused, each with its own module's error.
    EXPECT_EQ(f.refs_fetch(f.url("/page", "www.pages.example.test")).error(), refs::k_too_many);
    EXPECT_EQ(f.ics_fetch(f.url("/feed.ics")).error(), ics::k_too_many);
}

TEST(RefsCopy, PutsTheTextOnTheClipboardOrSaysItCouldNot) {
    Fixture f;
    EXPECT_TRUE(call(f.table, f.app, "refs_copy", {{"text", "Ada (2024). A & B."}}).ok());
    EXPECT_EQ(f.clipboard->written, std::vector<std::string>{"Ada (2024). A & B."});
    // From here the fake refuses the text, and the command must report that instead of success.
    f.clipboard->takes = false;
    EXPECT_EQ(call(f.table, f.app, "refs_copy", {{"text", "x"}}).error(), refs::k_no_clipboard);
}
