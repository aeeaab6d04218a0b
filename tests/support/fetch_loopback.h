// A loopback HTTPS server standing in for outside calendar and page hosts, and hooks that let the
// checked fetch reach it: every name resolves to 127.0.0.1, which the address policy lets through
// (other private ranges stay refused), and links name the server's port.
#pragma once

#include "ics.h"
#include "refs.h"

#include "support/temp_dir.h"
#include "support/test_app.h"
#include "support/tls_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>

namespace fetchtest {

// Lets a test run the calendar and page fetch commands against a local HTTPS server. Loopback
// pairs a certificate for these host names with the server, and its hooks() gives the fetch code
// the matching root, resolver and address check. Fixture takes those hooks, adds its own clock,
// limits and consent, and registers both commands in one table. A test adds routes with serve,
// redirect or stall, calls start(), then ics_fetch or refs_fetch, and reads what the fakes
// recorded.
inline const std::vector<std::string> k_hosts = {"cal.example.test", "other.example.test",
                                                 "www.pages.example.test", "localhost"};

struct Loopback {
    testtls::Pki pki{k_hosts};
    testtls::Server server{pki};
    std::promise<void> release;
    // Shared, so every stalled response can hold its own copy and one set_value wakes them all.
    std::shared_future<void> released = release.get_future().share();

    // This body runs before the members are destroyed, so stalled responses wake while the server
    // still exists; one left waiting would keep its server thread blocked.
    ~Loopback() { release.set_value(); }

    std::string url(const std::string& host, const std::string& path) const {
        return "https://" + host + ":" + std::to_string(server.port()) + path;
    }

    ics::Hooks hooks() const {
        ics::Hooks h;
        h.net_options.roots_pem = pki.ca_pem;
        h.resolve = [](const std::string& host,
                       std::uint16_t port) -> std::optional<std::vector<ics::Address>> {
            if (host.starts_with("private."))
                return std::vector<ics::Address>{*ics::Address::parse("10.0.0.7", port)};
            if (host.ends_with(".example.test"))
                return std::vector<ics::Address>{*ics::Address::parse("127.0.0.1", port)};
            // localhost also ends here, although the certificate names it: it has neither the
            // prefix nor the suffix.
            return std::nullopt;
        };
        h.refused = [](const ics::Address& a) { return a.text() != "127.0.0.1" && ics::refused_address(a); };
        return h;
    }

    // A handler that sends its head and then nothing until the test ends.
    void stall(const std::string& path, const std::string& type) {
        server.http.Get(path, [this, type](const httplib::Request&, httplib::Response& res) {
            // The provider runs after this handler has returned, so it keeps a copy of the future
            // rather than a reference to a local.
            auto wait = released;
            res.set_chunked_content_provider(type, [wait](size_t, httplib::DataSink& sink) {
                static const std::string first = "<html><head>";
                sink.write(first.data(), first.size());
                wait.wait();
                // Ends the response as broken off, not as a complete body.
                return false;
            });
        });
    }
};

// Answers the dialog with a fixed answer and counts the questions.
struct FakeConsent : ics::Consent {
    bool answer = true;
    std::vector<std::string> asked;
    void ask(const std::string& host_key, std::function<void(bool)> done) override {
        // Recorded before done runs, so code reached from the answer already sees the question.
        asked.push_back(host_key);
        done(answer);
    }
};

struct FakeClipboard : refs::Clipboard {
    std::optional<std::string> text;
    bool answers = true; // false: never calls back
    bool takes = true;
    std::vector<std::string> written;
    void read(std::function<void(std::optional<std::string>)> done) override {
        if (answers)
            done(text);
    }
    // With takes false the attempt is still listed in written, but text keeps its old value.
    bool write(const std::string& t) override {
        written.push_back(t);
        if (takes)
            text = t;
        return takes;
    }
};

inline constexpr const char* k_ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n";

// Both commands registered over one loopback server, with a clock the test moves.
struct Fixture {
    Loopback lb;
    TempDir dir;
    TestApp app;
    std::shared_ptr<FakeConsent> consent = std::make_shared<FakeConsent>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    ics::Instant now{};
    cmd::Table table;

    explicit Fixture(std::function<void(ics::Limits&)> limits = {}) {
        app.p.app_data = dir.path() / "data";
        auto hooks = lb.hooks();
        // Reads now at each call, so a test can move the clock after construction; the captured
        // pointer ties the fixture to the place it was built.
        hooks.now = [this] { return now; };
        // Runs before either service is built, so both start from the same adjusted limits.
        if (limits)
            limits(hooks.limits);
        hooks.consent = consent;
        ics::register_commands(table, std::make_shared<ics::Service>(hooks));
        refs::register_commands(table, std::make_shared<refs::Service>(hooks, clipboard));
    }
    void start() { lb.server.start(); }
    std::string url(const std::string& path, const std::string& host = "cal.example.test") const {
        return lb.url(host, path);
    }
    CallResult ics_fetch(const std::string& link) { return call(table, app, "ics_fetch", {{"url", link}}); }
    CallResult refs_fetch(const std::string& link) {
        // The command gets no arguments: the link reaches it through the clipboard, replacing any
        // text a test put there.
        clipboard->text = link;
        return call(table, app, "refs_fetch", cmd::Json::object());
    }
};

inline void serve(Loopback& lb, const std::string& path, std::string body,
                  std::string type = "text/calendar") {
    lb.server.http.Get(
        path, [body, type](const httplib::Request&, httplib::Response& res) { res.set_content(body, type); });
}

inline void redirect(Loopback& lb, const std::string& path, std::string to, int status = 302) {
    lb.server.http.Get(path, [to, status](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_header("Location", to);
    });
}

} // namespace fetchtest
