/*
 * Follows the choice between a provider's own key, the trial allowance and no route at all, from
 * the parts up to the commands. The first tests feed literal text and made-up times to the parser,
 * the choice, the cache and the reader of access answers. The RouteCommands tests then call
 * ai_route and ai_trial_request through a command table, with a loopback server giving the answers
 * and recording what was asked. The allowance cache is shared by the whole process, so each of
 * those tests starts by emptying it.
 */
#include "ai_route.h"

#include "ai/fake_hosts.h"
#include "support/fake_keyring.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

using ai_route::TrialAllowance;
using ai_route::TrialBlock;
using ai_route::TrialRequest;
using aitest::Script;

namespace {

// The token is expected back in the authorization header and is also the key of the cache; the
// machine is expected in x-tuvora-machine.
const account::AccountSession k_session{"u_7.tok", "u_7", "0d6f3a52-9c1e-4b7a-8f00-5e2d41c9a7b3"};

// A record that can be used as it stands: enabled, approved, not blocked, and with 5000000 -
// 1000000 = 4000000 left. The extra note key makes each test that parses it depend on unknown keys
// being skipped.
const char* const k_approved = R"({"enabled":true,"model":"claude-haiku-5","maxTokens":4096,"maxBodyBytes":200000,
  "budgetMicros":5000000,"spentMicros":1000000,"remainingMicros":4000000,"blocked":null,"request":"approved",
  "requestAgainAt":null,"note":"unknown keys are ignored"})";

// A record is taken whole or not at all: one bad field gives nullopt, never a partly filled
// allowance.
TEST(TrialAllowance, ReadsTheServersRecordStrictly) {
    TrialAllowance full;
    full.enabled = true;
    full.model = "claude-haiku-5";
    full.max_tokens = 4096;
    full.max_body_bytes = 200000;
    full.budget_micros = 5000000;
    full.spent_micros = 1000000;
    full.remaining_micros = 4000000;
    full.request = TrialRequest::Approved;
    TrialAllowance only_enabled;
    only_enabled.enabled = true;
    TrialAllowance blocked = only_enabled;
    blocked.blocked = TrialBlock::UsedOnThisMac;
    blocked.request_again_at = "2026-12-17T00:00:00Z";

    struct Row {
        const char* name;
        std::string text;
        std::optional<TrialAllowance> expected;
    };
    // Only enabled is required. A null is fine for blocked and requestAgainAt, as the approved
    // record shows, but not for enabled or request. A repeated known key is refused instead of
    // letting one of the two win, and 4294967296 is 2^32, the first value that no longer fits 32
    // bits.
    const Row rows[] = {
        {"a whole record", k_approved, full},
        {"only enabled: the rest takes defaults", R"({"enabled":true})", only_enabled},
        {"a block and a time", R"({"enabled":true,"blocked":"used_on_this_mac","requestAgainAt":"2026-12-17T00:00:00Z"})",
         blocked},
        {"enabled missing", R"({"model":"m"})", std::nullopt},
        {"enabled null", R"({"enabled":null})", std::nullopt},
        {"an unknown block", R"({"enabled":true,"blocked":"asleep"})", std::nullopt},
        {"an unknown request state", R"({"enabled":true,"request":"maybe"})", std::nullopt},
        {"a null request state", R"({"enabled":true,"request":null})", std::nullopt},
        {"a known key twice", R"({"enabled":true,"enabled":false})", std::nullopt},
        {"maxTokens beyond 32 bits", R"({"enabled":true,"maxTokens":4294967296})", std::nullopt},
        {"a negative amount", R"({"enabled":true,"spentMicros":-1})", std::nullopt},
        {"a fractional amount", R"({"enabled":true,"budgetMicros":1.5})", std::nullopt},
        {"a number for the model", R"({"enabled":true,"model":5})", std::nullopt},
        {"not an object", R"([true])", std::nullopt},
        {"not JSON", "<html>", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TrialAllowance::parse(r.text), r.expected);
    }
    // Writing gives out each key even when it holds a default, with request as "none", so a reader
    // need not handle missing keys.
    EXPECT_EQ(ai_route::to_json(blocked).dump(),
              R"({"enabled":true,"model":"","maxTokens":0,"maxBodyBytes":0,"budgetMicros":0,"spentMicros":0,)"
              R"("remainingMicros":0,"blocked":"used_on_this_mac","request":"none","requestAgainAt":"2026-12-17T00:00:00Z"})");
}

TEST(TrialAllowance, TheRouteIsTheAllowanceOnlyWhenItCanBeUsed) {
    const TrialAllowance good = *TrialAllowance::parse(k_approved);
    // Copies the usable record and changes one field, so each None row fails for a single reason.
    auto with = [&](auto change) {
        TrialAllowance a = good;
        change(a);
        return a;
    };
    struct Row {
        const char* name;
        bool provider;
        TrialAllowance allowance;
        ai_route::RouteKind kind;
    };
    // The own key wins even over a usable allowance. Without one, the trial needs all four at
    // once: enabled, approved, not blocked and something left.
    const Row rows[] = {
        {"usable", false, good, ai_route::RouteKind::Trial},
        {"a provider's key comes first", true, good, ai_route::RouteKind::OwnKey},
        {"nothing left", false, with([](auto& a) { a.remaining_micros = 0; }), ai_route::RouteKind::None},
        {"blocked", false, with([](auto& a) { a.blocked = TrialBlock::DailyCeiling; }), ai_route::RouteKind::None},
        {"not approved", false, with([](auto& a) { a.request = TrialRequest::Requested; }), ai_route::RouteKind::None},
        {"not enabled", false, with([](auto& a) { a.enabled = false; }), ai_route::RouteKind::None},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ai_route::kind_of(r.provider, r.allowance), r.kind);
    }
}

// Times are passed in, so the minute is tested without waiting. A record is still given at 59
// seconds and gone at exactly 60, and a different token does not get it.
TEST(AllowanceCache, KeepsOneTokensRecordForAMinuteAndTakesUsage) {
    ai_route::Cache cache;
    const auto t0 = ai_route::Cache::Clock::now();
    TrialAllowance a = *TrialAllowance::parse(k_approved);
    cache.remember("tok", a, t0);
    EXPECT_EQ(cache.cached("tok", t0 + std::chrono::seconds(59)), a);
    EXPECT_FALSE(cache.cached("tok", t0 + std::chrono::seconds(60)));
    EXPECT_FALSE(cache.cached("other", t0));

    // Spent is worked out as budget minus remaining, not by adding the reported cost of 700. Here
    // 5000000 - 6000000 would wrap round in unsigned arithmetic, so it is held at 0.
    cache.apply({700, 6000000});
    auto after = cache.cached("tok", t0);
    EXPECT_EQ(after->remaining_micros, 6000000u);
    EXPECT_EQ(after->spent_micros, 0u); // the report exceeds the budget
    EXPECT_FALSE(after->blocked);
    // With nothing remaining, spent becomes the whole budget of 5000000 and the record is marked
    // as spent, which closes the trial route without asking the server.
    cache.apply({700, 0});
    after = cache.cached("tok", t0 + std::chrono::seconds(59));
    EXPECT_EQ(after->spent_micros, 5000000u);
    EXPECT_EQ(after->blocked, TrialBlock::Spent);

    cache.forget();
    EXPECT_FALSE(cache.cached("tok", t0));
    cache.apply({1, 1}); // nothing kept: nothing to change
    EXPECT_FALSE(cache.cached("tok", t0));
}

TEST(TrialRequests, BodyAndAnswers) {
    EXPECT_EQ(ai_route::request_body(std::nullopt).dump(), "{}");
    // A no-break space counts as blank too, so this note is empty after trimming and the key is
    // left out.
    EXPECT_EQ(ai_route::request_body(" \n\t\u00a0").dump(), "{}");
    EXPECT_EQ(ai_route::request_body("  for my thesis \n").dump(), R"({"note":"for my thesis"})");
    const std::string long_note(600, 'e');
    // The limit is 500 characters, not bytes: the accented letter and 499 more make 500 characters
    // in 501 bytes.
    EXPECT_EQ(ai_route::request_body("é" + long_note)["note"].get<std::string>(), "é" + long_note.substr(0, 499));

    struct Row {
        std::uint16_t status;
        std::string body;
        std::string expected; // the state, or "error:" and the code
    };
    // Statuses 401, 403 and 429 settle the code whatever the body says. For the other failures the
    // body's own code is passed on only if it looks like one: an uppercase letter or a 41st
    // character makes it "unavailable", while 40 characters still pass. A success with an unknown
    // state is "unavailable" as well.
    const Row rows[] = {
        {200, R"({"request":"requested"})", "requested"},
        {201, R"({"request":"approved","x":1})", "approved"},
        {200, R"({"request":"soon"})", "error:unavailable"},
        {200, "not json", "error:unavailable"},
        {401, R"({"error":"bad_note"})", "error:not_signed_in"},
        {403, "", "error:inactive"},
        {429, R"({"error":"too_many"})", "error:rate_limited"},
        {400, R"({"error":"note_too_long"})", "error:note_too_long"},
        {400, R"({"error":""})", "error:"},
        {400, R"({"error":"Note_too_long"})", "error:unavailable"},
        {400, R"({"error":")" + std::string(41, 'a') + R"("})", "error:unavailable"},
        {409, R"({"error":")" + std::string(40, 'a') + R"("})", "error:" + std::string(40, 'a')},
        {500, "<html>", "error:unavailable"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.body);
        auto got = ai_route::read_request_answer(r.status, r.body);
        // Folds success and failure into one string, so a state can't be mistaken for an error
        // code of the same spelling.
        EXPECT_EQ(got.ok() ? std::string(ai_route::name(*got)) : "error:" + got.error(), r.expected);
    }
}

class RouteCommands : public testing::Test {
  protected:
    // The cache outlives the fixture, so a record kept by an earlier test would answer here unless
    // it is dropped first. The server's options must be filled in before the commands are
    // registered, as the table goes on using those it was given.
    void SetUp() override {
        ai_route::forget();
        app.p.app_data = dir.path() / "data";
        server.net = hosts.options();
        // Reads the member at each call, so a test can sign out after registration by resetting
        // session.
        server.session = [this](App&) { return session; };
        ai_route::register_commands(table, keys.keyring, server);
    }
    CallResult route(cmd::Json args = cmd::Json::object()) { return call(table, app, "ai_route", std::move(args)); }
    // Counts the requests for one exact path, where hosts.count() counts those for all paths
    // together.
    std::size_t asked(const std::string& path) {
        std::size_t n = 0;
        for (const auto& s : hosts.seen())
            n += s.path == path;
        return n;
    }

    aitest::FakeHosts hosts;
    TempDir dir;
    TestApp app;
    testkeys::Keys keys;
    cmd::Table table;
    ai_route::Server server;
    std::optional<account::AccountSession> session = k_session;
};

// An own key settles the route, so by default the allowance is not fetched and trial is null. With
// withTrial the record is fetched and returned for display, but the kind stays own_key.
TEST_F(RouteCommands, AnActiveProviderIsTheRouteWithoutAskingTheServer) {
    keys.state().with([](testkeys::State& s) { s.items["gemini_api_key"] = "g-key"; });
    auto r = route();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.json().dump(), R"({"kind":"own_key","trial":null,"provider":"gemini"})");
    EXPECT_EQ(hosts.count(), 0u);

    hosts.script("/v1/ai/allowance", Script{200, "application/json", {k_approved}});
    r = route({{"withTrial", true}});
    EXPECT_EQ(r.json()["kind"], "own_key");
    EXPECT_EQ(r.json()["trial"]["request"], "approved");
    EXPECT_EQ(r.json()["provider"], "gemini");
    const auto seen = hosts.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].header("authorization"), "Bearer u_7.tok");
    EXPECT_EQ(seen[0].header("x-tuvora-machine"), k_session.machine);
    EXPECT_EQ(seen[0].header("accept"), "application/json");
}

TEST_F(RouteCommands, WithoutASessionNothingIsFetched) {
    session.reset();
    // Both flags ask for a fetch, yet without a session the answer is made up locally: a disabled
    // record blocked as not signed in.
    auto r = route({{"withTrial", true}, {"fresh", true}});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.json()["kind"], "none");
    EXPECT_EQ(r.json()["trial"]["enabled"], false);
    EXPECT_EQ(r.json()["trial"]["blocked"], "not_signed_in");
    EXPECT_EQ(r.json()["provider"], nullptr);
    EXPECT_EQ(hosts.count(), 0u);
}

TEST_F(RouteCommands, TheAllowanceAnswerDecidesTheRecord) {
    struct Row {
        int status;
        std::string body;
        std::string kind;
        cmd::Json blocked;
    };
    // A refusal is judged by its status alone, so the 401 row stays blocked although its body says
    // enabled. A 200 with cut-off JSON counts as offline, the same as a 500.
    const Row rows[] = {
        {200, k_approved, "trial", nullptr},
        {200, "{\"enabled\":tru", "none", "offline"},
        {401, R"({"enabled":true})", "none", "not_signed_in"},
        {403, "", "none", "inactive"},
        {503, "", "none", "disabled"},
        {500, "", "none", "offline"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        hosts.script("/v1/ai/allowance", Script{row.status, "application/json", {row.body}});
        // Without fresh, each row after the first would get the record kept from the row before.
        auto r = route({{"fresh", true}});
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.json()["kind"], row.kind);
        EXPECT_EQ(r.json()["trial"]["blocked"], row.blocked);
        // Every answer is kept: the next read within the minute does not ask again.
        const auto before = hosts.count();
        EXPECT_EQ(route().json(), r.json());
        EXPECT_EQ(hosts.count(), before);
    }
}

TEST_F(RouteCommands, TheCacheHoldsUntilFreshOrAnAccessRequest) {
    hosts.script("/v1/ai/allowance", Script{200, "application/json", {k_approved}});
    EXPECT_EQ(route().json()["kind"], "trial");
    EXPECT_EQ(route().json()["kind"], "trial");
    EXPECT_EQ(asked("/v1/ai/allowance"), 1u);
    route({{"fresh", true}});
    EXPECT_EQ(asked("/v1/ai/allowance"), 2u);

    hosts.script("/v1/ai/request", Script{200, "application/json", {R"({"request":"requested"})"}});
    // A successful access request drops the kept allowance, since the server may now answer
    // differently. That is why the next plain route call makes the third fetch.
    auto r = call(table, app, "ai_trial_request", {{"note", "  for my thesis  "}});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.json(), "requested");
    route();
    EXPECT_EQ(asked("/v1/ai/allowance"), 3u);

    const auto seen = hosts.seen();
    // The two allowance fetches hold places 0 and 1, the access request is 2, and the fetch after
    // it is 3.
    const auto& req = seen[2];
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, "/v1/ai/request");
    EXPECT_EQ(req.body, R"({"note":"for my thesis"})");
    EXPECT_EQ(req.header("authorization"), "Bearer u_7.tok");
    EXPECT_EQ(req.header("x-tuvora-machine"), k_session.machine);
    EXPECT_EQ(req.header("content-type"), "application/json");
}

TEST_F(RouteCommands, AnUnreachableServerIsOfflineAndNotKept) {
    server.net = hosts.options_to(aitest::closed_port());
    cmd::Table t;
    // A second table is needed because the first keeps the options it was registered with. Both
    // share the one cache, so what either table fetches can be seen by the other.
    ai_route::register_commands(t, keys.keyring, server);
    hosts.script("/v1/ai/allowance", Script{200, "application/json", {k_approved}});
    auto r = call(t, app, "ai_route", cmd::Json::object());
    EXPECT_EQ(r.json()["trial"]["blocked"], "offline");
    // No answer at all is not kept, unlike a 500, which also reads as offline but stays for the
    // minute.
    EXPECT_FALSE(ai_route::cached(k_session.token));
    EXPECT_EQ(call(t, app, "ai_trial_request", cmd::Json::object()).error(), "offline");

    // The previous record stays when a later fetch gets no answer.
    EXPECT_EQ(route().json()["kind"], "trial");
    EXPECT_EQ(call(t, app, "ai_route", {{"fresh", true}}).json()["trial"]["blocked"], "offline");
    EXPECT_EQ(route().json()["kind"], "trial");
}

TEST_F(RouteCommands, AccessRequestsNeedASession) {
    session.reset();
    // The session is checked before anything is sent, and a null note is accepted as no note.
    EXPECT_EQ(call(table, app, "ai_trial_request", {{"note", nullptr}}).error(), "not_signed_in");
    EXPECT_EQ(hosts.count(), 0u);
}

TEST_F(RouteCommands, UsageReportsUpdateTheCacheAndReachEveryWindow) {
    hosts.script("/v1/ai/allowance", Script{200, "application/json", {k_approved}});
    // Fills the cache first, because a usage report only changes a record that is already kept.
    route();
    // A report without costMicros, or one that is not an object, is dropped whole: no event goes
    // out.
    ai_route::note_usage(app, cmd::Json{{"remainingMicros", 0}});
    ai_route::note_usage(app, "not a report");
    EXPECT_TRUE(app.emitted.empty());
    ai_route::note_usage(app, cmd::Json{{"costMicros", 4000000}, {"remainingMicros", 0}});
    ASSERT_EQ(app.emitted.size(), 1u);
    EXPECT_EQ(app.emitted[0].payload.dump(), R"({"costMicros":4000000,"remainingMicros":0})");
    // The server would still answer with the approved record, so getting "none" shows that this
    // came from the updated cache. Spent is again the budget less what remains, 5000000 - 0.
    auto r = route().json();
    EXPECT_EQ(r["kind"], "none");
    EXPECT_EQ(r["trial"]["blocked"], "spent");
    EXPECT_EQ(r["trial"]["spentMicros"], 5000000);
}

} // namespace
