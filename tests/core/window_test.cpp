/*
 * Exercises the rule that decides which addresses the application window may load itself, which go
 * out to an external opener and which are dropped. attach_handlers ties a shared opener to the
 * navigation and new_window callbacks of a request, and build_main passes such a request for the
 * configured main window to a factory. The fakes below record what reaches them, so a test can
 * check both the returned decision and its side effect. No real window or browser takes part:
 * opened addresses end up in a vector and log lines are gathered through a temporary sink.
 */
#include "log.h"
#include "window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// With fail set, open returns an error and leaves opened unchanged, so the vector holds the
// successful opens in call order.
struct RecordingOpener : window::Opener {
    std::vector<std::string> opened;
    bool fail = false;
    util::Result<void> open(const std::string& address) override {
        if (fail)
            return util::err("no handler for this address");
        opened.push_back(address);
        return {};
    }
};

// The sink captures this, so the object must stay in place while it is installed. The destructor
// puts in an empty sink before lines is destroyed, which keeps later log records from reaching a
// dead vector.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        tlog::set_sink([this](const tlog::Record& r) { lines.push_back(r.target + ": " + r.text); });
    }
    ~LogCapture() { tlog::set_sink({}); }
};

// Keeps the whole request, handlers included, so a test can still call them after build_main has
// returned.
struct FakeFactory : window::Factory {
    std::vector<window::Request> built;
    util::Result<void> build(window::Request spec) override {
        built.push_back(std::move(spec));
        return {};
    }
};

} // namespace

TEST(LinkPolicy, DecidesEachAddressAndHandsOnlyHttpsAndMailtoToTheOpener) {
    struct Case {
        const char* name;
        const char* address;
        window::Navigation expected;
        bool opened;
    };
    using N = window::Navigation;
    // Deny alone does not mean dropped: the opened column tells whether the same call also handed
    // the address out. The custom scheme is allowed with port 1234 as well as without a port, but
    // the https form on port 8443 is no longer the app origin, so it is treated as a web link:
    // denied and opened. User info on the custom scheme is denied and goes nowhere, while on an
    // https page it does not stop the opening.
    const Case cases[] = {
        {"app page", "tuvora://localhost/index.html", N::Allow, false},
        {"app page with a port", "tuvora://localhost:1234/index.html", N::Allow, false},
        {"app page with a query", "tuvora://localhost/index.html?surface=orb", N::Allow, false},
        {"user name on the app origin", "tuvora://student@localhost/index.html", N::Deny, false},
        {"password on the app origin", "tuvora://:secret@localhost/index.html", N::Deny, false},
        {"asset scheme on another host", "tuvora://example.com/", N::Deny, false},
        {"http form of the origin", "http://tuvora.localhost/index.html", N::Allow, false},
        {"https form of the origin", "https://tuvora.localhost/index.html", N::Allow, false},
        {"http form with its default port", "http://tuvora.localhost:80/", N::Allow, false},
        {"https form with another port", "https://tuvora.localhost:8443/", N::Deny, true},
        {"plain localhost over https", "https://localhost/", N::Deny, true},
        {"a web page", "https://example.org/syllabus", N::Deny, true},
        {"user info on a web page", "https://user:pw@example.org/", N::Deny, true},
        {"plain http", "http://example.org/", N::Deny, false},
        {"mail", "mailto:tutor@example.edu", N::Deny, true},
        {"phone", "tel:+61299999999", N::Deny, false},
        {"local file", "file:///etc/passwd", N::Deny, false},
        {"not an address", "::::", N::Deny, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new opener for each case keeps the count at 0 or 1 instead of adding up over the
        // table.
        auto opener = std::make_shared<RecordingOpener>();
        auto spec = window::attach_handlers(opener, window::Request{});
        EXPECT_EQ(spec.handlers.navigation(c.address), c.expected);
        EXPECT_EQ(opener->opened.size(), c.opened ? 1u : 0u);
    }
}

TEST(LinkPolicy, NewWindowRequestsNeverAllowAndOpenOnlyHttpsOrMailto) {
    auto opener = std::make_shared<RecordingOpener>();
    auto spec = window::attach_handlers(opener, window::Request{});
    for (const char* a : {"https://example.org/a", "http://example.org/b", "mailto:x@example.edu",
                          "tuvora://localhost/index.html", "javascript:alert(1)"})
        spec.handlers.new_window(a);
    // Two of the five addresses get through, in call order. The app's own page, which navigation
    // allows, is not opened from a new window request.
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"https://example.org/a", "mailto:x@example.edu"}));
}

TEST(LinkPolicy, OpenExternallyLogsRefusalsAndOpenerFailures) {
    LogCapture log;
    RecordingOpener opener;
    window::open_externally(opener, "http://example.org/");
    window::open_externally(opener, "tel:123");
    opener.fail = true;
    window::open_externally(opener, "https://example.org/page");
    window::open_externally(opener, "mailto:someone@example.edu");
    // A refusal names the scheme alone. When the opener fails, an https link is logged by its host
    // without the path, and a mail link without the recipient. Comparing the whole vector also
    // proves one line per call.
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "app_lib::window: refused a link with scheme http",
                             "app_lib::window: refused a link with scheme tel",
                             "app_lib::window: couldn't open example.org in the browser (no handler for this address)",
                             "app_lib::window: couldn't open mailto in the browser (no handler for this address)",
                         }));
}

TEST(MainWindow, IsBuiltFromTheConfigurationWithTheLinkPolicyAttached) {
    FakeFactory factory;
    auto opener = std::make_shared<RecordingOpener>();
    auto r = window::build_main(factory, config::built_in(), opener);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(factory.built.size(), 1u);
    const auto& spec = factory.built[0];
    EXPECT_EQ(spec.config.label, "main");
    EXPECT_EQ(spec.config.url, "index.html");
    EXPECT_EQ(spec.config.title, "Tuvora");
    EXPECT_EQ(spec.config.width, 1440);
    EXPECT_EQ(spec.config.height, 900);
    EXPECT_EQ(spec.config.min_width, 1100);
    EXPECT_EQ(spec.config.min_height, 700);
    EXPECT_TRUE(spec.config.center);
    EXPECT_TRUE(spec.config.decorations);
    ASSERT_TRUE(spec.handlers.navigation);
    // Calling the stored handler shows that it is tied to the opener given to build_main: the page
    // is denied and the count goes from 0 to 1.
    EXPECT_EQ(spec.handlers.navigation("https://example.org/"), window::Navigation::Deny);
    EXPECT_EQ(opener->opened.size(), 1u);
}

TEST(MainWindow, AConfigurationWithoutMainFailsAndBuildsNothing) {
    FakeFactory factory;
    // A local copy, so clearing its windows leaves nothing for the lookup of the main window to
    // find. The error has to come before the factory is asked to build.
    auto config = config::built_in();
    config.windows.clear();
    auto r = window::build_main(factory, config, std::make_shared<RecordingOpener>());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "the configuration has no \"main\" window");
    EXPECT_TRUE(factory.built.empty());
}
