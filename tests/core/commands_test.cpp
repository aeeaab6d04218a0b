/*
 * Drives a command table through small test commands and checks how arguments are read, names
 * matched, bodies scheduled and replies delivered. Fixture registers the commands, and its call
 * method dispatches one with a reply that stores the outcome in an Answer. Spawned bodies are held
 * until the app is drained, so a test can look at the state before and after. Most bodies raise a
 * shared counter once their arguments have been read, which separates a rejected call from one
 * that ran. The last test exercises Reply alone.
 */
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace {

struct Answer {
    // Empty until the reply runs, which sets a missing answer apart from an error.
    std::optional<cmd::Outcome> outcome;
    bool answered() const { return outcome.has_value(); }
    // Gives an empty string both for success and for no answer yet, so check answered() first
    // where the difference matters.
    std::string error() const { return outcome && !outcome->ok() ? outcome->error() : ""; }
    // Call only after a successful answer: it reads the optional unchecked, and std::get throws if
    // the value is not JSON.
    cmd::Json json() const { return std::get<cmd::Json>(outcome->value()); }
};

// The command bodies capture this fixture's address, so it must stay in place and outlive every
// call still waiting in the app.
struct Fixture {
    TestApp app;
    cmd::Table table;
    int runs = 0;

    Fixture() {
        // Keeps asynchronous work waiting until drain(), so tests can see that no answer has
        // arrived when dispatch returns.
        app.hold_spawns = true;
        using cmd::Args;
        table.add("haptic", cmd::Mode::Sync, [this](const Args& a) -> cmd::Outcome {
            // TRY returns the error from the body at once, so a bad argument leaves the run
            // counter at 0.
            auto pattern = TRY(a.req<std::string>("pattern"));
            ++runs;
            return cmd::ok(pattern);
        });
        table.add("secret_set", cmd::Mode::Sync, [this](const Args& a) -> cmd::Outcome {
            // The key is read before the value, so when both are bad the error names the key.
            auto key = TRY(a.req<std::string>("key"));
            auto value = TRY(a.req<std::string>("value"));
            ++runs;
            return cmd::ok();
        });
        table.add("ai_model_select", cmd::Mode::Sync, [this](const Args& a) -> cmd::Outcome {
            auto provider = TRY(a.req<std::string>("provider"));
            // A missing model and a null one both come back empty and are answered as "none",
            // while a value of the wrong type is still an error.
            auto model = TRY(a.opt<std::string>("model"));
            ++runs;
            return cmd::ok(model ? cmd::Json(*model) : cmd::Json("none"));
        });
        table.add("recording_sweep", cmd::Mode::Async, [this](const Args& a) -> cmd::Outcome {
            auto keep = TRY(a.opt<std::uint32_t>("keepDays"));
            ++runs;
            return cmd::ok(keep ? cmd::Json(*keep) : cmd::Json("none"));
        });
        table.add("canvas_download", cmd::Mode::Async, [this](const Args& a) -> cmd::Outcome {
            auto id = TRY(a.req<std::uint64_t>("fileId"));
            ++runs;
            return cmd::ok(id);
        });
        table.add("canvas_request", cmd::Mode::Async, [this](const Args& a) -> cmd::Outcome {
            auto query = TRY(a.req<std::vector<std::pair<std::string, std::string>>>("query"));
            ++runs;
            return cmd::ok(query.size());
        });
        // Reads no arguments, so any payload is accepted, even an array or raw bytes.
        table.add("point_clear", cmd::Mode::Sync, [this](const Args&) {
            ++runs;
            return cmd::ok();
        });
        table.add("body_fails", cmd::Mode::Async, [](const Args&) { return cmd::fail("Add your own AI key in Settings"); });
        // The parse throws on the malformed text before an outcome exists, so the dispatcher has
        // to turn the exception into an error answer.
        table.add("body_throws", cmd::Mode::Sync, [](const Args&) -> cmd::Outcome {
            return cmd::ok(cmd::Json::parse("{broken"));
        });
    }

    // Dispatches and reports (handled, answer-at-return). The answer slot fills when the reply runs.
    std::pair<bool, bool> call(const std::string& name, cmd::Payload payload, Answer& out) {
        cmd::Call c;
        c.name = name;
        c.payload = std::move(payload);
        c.caller = "main";
        c.app = &app;
        // Holds a reference to the caller's Answer, which must therefore live until the reply has
        // run; for an asynchronous command that is during a later drain().
        cmd::Reply reply([&out](cmd::Outcome o) { out.outcome = std::move(o); });
        bool handled = table.dispatch(std::move(c), reply);
        // The pair is built before the local reply is destroyed. A reply dropped unanswered, as
        // for an unknown name, still fills the slot afterwards, so tests of that case must use the
        // returned flag rather than the Answer.
        return {handled, out.answered()};
    }

    Answer run(const std::string& name, cmd::Payload payload) {
        Answer a;
        call(name, std::move(payload), a);
        // Runs the held work while the local Answer still exists, so the same helper serves both
        // synchronous and asynchronous commands.
        app.drain();
        return a;
    }
};

cmd::Json J(const char* text) { return cmd::Json::parse(text); }

} // namespace

TEST(Dispatcher, ReadsArgumentsByTheShellsRules) {
    struct Case {
        const char* name;
        const char* command;
        cmd::Payload payload;
        std::string error; // empty: the body runs
        // Stays null for bodies that answer without a value, since their JSON compares equal to
        // null.
        cmd::Json answer = nullptr;
    };
    // The number cases sit at the edges of each type: 4294967296 is one more than a u32 can hold,
    // and 12345678901 fits only in the u64. A fraction is reported as an invalid type, but a
    // negative or too large integer as an invalid value.
    const Case cases[] = {
        {"missing required key", "secret_set", J(R"({"key":"canvas_token"})"),
         "invalid args `value` for command `secret_set`: command secret_set missing required key value"},
        {"null for a required key", "haptic", J(R"({"pattern":null})"),
         "invalid args `pattern` for command `haptic`: invalid type: null, expected a string"},
        {"wrong type", "haptic", J(R"({"pattern":3})"),
         "invalid args `pattern` for command `haptic`: invalid type: integer `3`, expected a string"},
        {"first failing argument decides", "secret_set", J(R"({"key":1})"),
         "invalid args `key` for command `secret_set`: invalid type: integer `1`, expected a string"},
        {"optional left out", "ai_model_select", J(R"({"provider":"openai"})"), "", "none"},
        {"optional null", "ai_model_select", J(R"({"provider":"openai","model":null})"), "", "none"},
        {"optional given", "ai_model_select", J(R"({"provider":"openai","model":"gpt"})"), "", "gpt"},
        {"u64 as a string of digits", "canvas_download", J(R"({"fileId":"123"})"),
         "invalid args `fileId` for command `canvas_download`: invalid type: string \"123\", expected u64"},
        {"u64 as a number", "canvas_download", J(R"({"fileId":12345678901})"), "", 12345678901ull},
        {"u32 fractional", "recording_sweep", J(R"({"keepDays":1.5})"),
         "invalid args `keepDays` for command `recording_sweep`: invalid type: floating point `1.5`, expected u32"},
        {"u32 negative", "recording_sweep", J(R"({"keepDays":-1})"),
         "invalid args `keepDays` for command `recording_sweep`: invalid value: integer `-1`, expected u32"},
        {"u32 too large", "recording_sweep", J(R"({"keepDays":4294967296})"),
         "invalid args `keepDays` for command `recording_sweep`: invalid value: integer `4294967296`, expected u32"},
        {"u32 left out", "recording_sweep", J("{}"), "", "none"},
        {"pairs of strings", "canvas_request", J(R"({"query":[["a","1"],["b","2"]]})"), "", 2},
        {"pair of the wrong length", "canvas_request", J(R"({"query":[["a"]]})"),
         "invalid args `query` for command `canvas_request`: invalid length 1, expected a tuple of size 2"},
        {"raw bytes to a keyed command", "haptic", cmd::Bytes{1, 2, 3},
         "invalid args `pattern` for command `haptic`: command haptic expected a value for key pattern but the IPC "
         "call used a bytes payload"},
        {"raw bytes for an optional key", "recording_sweep", cmd::Bytes{1},
         "invalid args `keepDays` for command `recording_sweep`: command recording_sweep expected a value for key "
         "keepDays but the IPC call used a bytes payload"},
        {"unknown members are ignored", "haptic", J(R"({"pattern":"tap","extra":true})"), "", "tap"},
        {"no arguments: any payload", "point_clear", J(R"([1,"x"])"), ""},
        {"no arguments: bytes", "point_clear", cmd::Bytes{9}, ""},
        {"no arguments: null", "point_clear", J("null"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case starts the counter at 0, so the expected 1 or 0 belongs to
        // this call alone.
        Fixture f;
        Answer a = f.run(c.command, c.payload);
        ASSERT_TRUE(a.answered());
        if (c.error.empty()) {
            ASSERT_TRUE(a.outcome->ok()) << a.error();
            EXPECT_EQ(f.runs, 1);
            EXPECT_EQ(a.json(), c.answer);
        } else {
            EXPECT_EQ(a.error(), c.error);
            EXPECT_EQ(f.runs, 0) << "the body must not run";
        }
    }
}

TEST(Dispatcher, MatchesWholeNamesExactly) {
    // Near misses of a registered name, differing in case, spaces or a single letter, along with
    // names that were never added. The payload would be valid for haptic, so only the name can
    // stop the body.
    for (const char* name : {"Haptic", "haptic ", " haptic", "hapti", "haptics", "speech_feed", "plugin:fs|read_file"}) {
        SCOPED_TRACE(name);
        Fixture f;
        Answer a;
        auto [handled, answered] = f.call(name, J(R"({"pattern":"tap"})"), a);
        EXPECT_FALSE(handled);
        EXPECT_FALSE(answered);
        EXPECT_EQ(f.runs, 0);
    }
    EXPECT_EQ(cmd::not_found_message("Haptic"), "command Haptic not found");
}

TEST(Dispatcher, SyncAnswersBeforeReturningAndAsyncAnswersLater) {
    Fixture f;
    Answer sync;
    auto [handled, answered] = f.call("haptic", J(R"({"pattern":"tap"})"), sync);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(answered);

    // Declared before the dispatch and kept until after the drain, because the held reply writes
    // into it.
    Answer async_bad;
    auto [h2, a2] = f.call("recording_sweep", J(R"({"keepDays":-1})"), async_bad);
    EXPECT_TRUE(h2);
    EXPECT_FALSE(a2) << "an asynchronous argument failure arrives after the call is handled";
    f.app.drain();
    ASSERT_TRUE(async_bad.answered());
    EXPECT_NE(async_bad.error().find("keepDays"), std::string::npos);
}

TEST(Dispatcher, EachBodyRunsOnThePoolItsModeNames) {
    // Counts the pool each spawned body went to.
    struct PoolApp : TestApp {
        int workers = 0;
        int blocking = 0;
        // Both overrides count first and then forward to TestApp, so the work still runs and the
        // answer still arrives.
        void spawn(std::function<void()> fn) override {
            ++workers;
            TestApp::spawn(std::move(fn));
        }
        void spawn_blocking(std::function<void()> fn) override {
            ++blocking;
            TestApp::spawn_blocking(std::move(fn));
        }
    };
    cmd::Table table;
    // Each body owns a copy of its name and returns it, so the answer shows which command ran.
    for (auto [name, mode] : {std::pair{"now", cmd::Mode::Sync}, std::pair{"worker", cmd::Mode::Async},
                              std::pair{"blocking", cmd::Mode::Blocking}})
        table.add(name, mode, [name = std::string(name)](const cmd::Args&) { return cmd::ok(name); });
    PoolApp app;
    for (const char* name : {"now", "worker", "blocking"}) {
        SCOPED_TRACE(name);
        auto r = call(table, app, name, cmd::Json::object());
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.json(), name);
    }
    // Three commands but only one spawn on each pool: the synchronous one must touch neither, and
    // the blocking one must not also count as a worker.
    EXPECT_EQ(app.workers, 1);
    EXPECT_EQ(app.blocking, 1);
}

TEST(Dispatcher, BodyErrorsPassUnchangedAndExceptionsBecomeErrors) {
    Fixture f;
    EXPECT_EQ(f.run("body_fails", J("{}")).error(), "Add your own AI key in Settings");
    Answer thrown = f.run("body_throws", J("{}"));
    // Guards the next line, which reads the outcome without checking that it is there.
    ASSERT_TRUE(thrown.answered());
    EXPECT_FALSE(thrown.outcome->ok());
}

TEST(Reply, AnswersExactlyOnceEvenWhenDroppedOrCalledTwice) {
    int calls = 0;
    std::string last;
    {
        cmd::Reply r([&](cmd::Outcome o) {
            ++calls;
            last = o.ok() ? "ok" : o.error();
        });
        // After the move, r must no longer answer when it is destroyed; otherwise the count would
        // exceed one.
        cmd::Reply moved(std::move(r));
        moved(cmd::ok());
        moved(cmd::fail("again"));
    }
    // Checked after the scope has closed, so the count covers the second call and the destructors
    // of both objects.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last, "ok");
    {
        // Never called, so the answer has to come from the destructor at the end of the scope.
        cmd::Reply dropped([&](cmd::Outcome o) {
            ++calls;
            last = o.ok() ? "ok" : o.error();
        });
    }
    // The counter carries on from 1, so 2 means the dropped reply answered exactly once.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(last, "the command ended without an answer");
}
