/*
 * Runs the account commands through the command table against a fake server, and checks both sides
 * of each exchange: the answer or error the caller gets, and the request, session file, held
 * session and log left behind. A fixture ties server, application data, account, table and a
 * hand-moved clock together. Tests set the server's answer for a path first, then run the command,
 * then look at what was sent. Request bodies, answers and the session file are mostly compared as
 * exact text, so key order and spacing are part of what is tested.
 */
#include "support.h"

#include <gtest/gtest.h>

using namespace accounttest;
using namespace std::chrono_literals;

namespace {

// The count is in copies, so a two-byte character repeated 512 times gives 1024 bytes.
std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += piece;
    return out;
}

// The null case needs its own branch because a JSON string cannot be built from a null pointer.
cmd::Json str_or_null(const char* s) {
    return s ? cmd::Json(s) : cmd::Json(nullptr);
}

// The Status answer as JSON text, for this test's machine identifier.
std::string status_of(const char* name, const char* email, const char* university = nullptr,
                      const char* other = nullptr) {
    // The keys are set in the order the command writes them, because the comparison is between
    // dumped texts. A null argument still yields its key, with the value null.
    cmd::Json j = cmd::Json::object();
    j["machine"] = k_machine;
    j["name"] = str_or_null(name);
    j["email"] = str_or_null(email);
    j["university"] = str_or_null(university);
    j["university_other"] = str_or_null(other);
    return j.dump();
}

// Signed out is not an empty answer: the machine is still given and the four account fields are
// null.
const std::string k_signed_out = status_of(nullptr, nullptr);
// The part before the dot is the account's identifier, "u_42"; the log checks search for the part
// after it, or for the identifier with its dot.
const char* const k_token = "u_42.s3cr3t";

// The members are built in the order they are declared: the server must exist before the account
// asks for its route. The account's clock captures this, so a copied fixture would go on reading
// the first one's time; build one in place for each test or case.
struct Fixture {
    FakeServer server;
    DataApp d;
    // Time stands still unless a test moves it, so the request limit depends on the test's own
    // steps and not on how fast it runs.
    account::Instant now{};
    account::Account acc{server.route(), [this] { return now; }};
    cmd::Table table;
    LogRecorder log;

    // The machine file is written before any command can run, so request bodies and status answers
    // carry the known k_machine.
    Fixture() {
        d.write("machine.json", machine_text());
        account::register_commands(table, acc);
    }
    // The answer's JSON text, or the call's error.
    std::string run(const std::string& name, cmd::Json args = cmd::Json::object()) {
        // An unhandled call is reported by the command's name, which tells it apart from a command
        // that ran and gave the wrong answer.
        auto r = call(table, d.app, name, std::move(args));
        EXPECT_TRUE(r.handled) << name;
        // Success and failure share one string so that a table needs a single expected column.
        // They cannot be confused: an error is bare text such as account:offline, while a JSON
        // string would carry quotes and an empty answer reads null.
        return r.ok() ? r.json().dump() : r.error();
    }
    // Puts a session on disk without any request, so only_request still counts from zero. Call it
    // before the first command. The name, address and university here are the ones later status
    // checks expect to find unchanged.
    void signed_in(const std::string& token = k_token) const {
        d.write("account.json",
                "{\n  \"token\": \"" + token +
                    "\",\n  \"name\": \"Ada\",\n  \"email\": \"ada@x.io\",\n  \"university\": \"uts\"\n}");
    }
    // Requires exactly one request since the start or the last forget(), so a test with several
    // exchanges calls forget() between them. With none recorded it returns an empty value, because
    // front() on an empty vector is undefined and the failure is already noted.
    FakeServer::Seen only_request() {
        auto seen = server.requests();
        EXPECT_EQ(seen.size(), 1u);
        return seen.empty() ? FakeServer::Seen{} : seen.front();
    }
    // Gives no value when no session is held, which lets one comparison check both that there is a
    // session and which token it has.
    std::optional<std::string> held_token() {
        return acc.account_session(d.app) ? std::optional(acc.account_session(d.app)->token) : std::nullopt;
    }
};

} // namespace

// The names and the count work together: a missing or renamed command fails in the loop, and an
// added one fails the size check. No server is needed, since nothing is called.
TEST(AccountCommands, AreRegisteredUnderTheirNames) {
    cmd::Table table;
    account::Account acc;
    account::register_commands(table, acc);
    for (const char* name :
         {"account_sign_up", "account_verify_email", "account_resend_code", "account_sign_in",
          "account_sign_out", "account_forgot_password", "account_reset_with_code", "account_reset",
          "account_change_password", "account_set_university", "account_status"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(table.contains(name));
    }
    EXPECT_EQ(table.size(), 11u);
}

// Many rows hold two faults at once, and the expected error shows which check comes first. For
// sign-up the order is name, address, university, password: an empty password with "other" and no
// typed name gives account:bad_university. No session exists here, so rows with bad input for the
// session commands also show that input is checked before the session.
TEST(AccountCommands, InputIsCheckedInOrderBeforeAnythingIsSent) {
    Fixture f;
    struct Case {
        const char* name;
        const char* command;
        cmd::Json args;
        std::string expected;
    };
    // One byte over the limit of 1024; APasswordOf1024BytesIsSentAsTyped covers the other side.
    const std::string long_password = repeat("p", 1025);
    const Case cases[] = {
        {"sign-in address", "account_sign_in", {{"email", "ada@"}, {"password", "pw"}}, "account:bad_email"},
        {"address before password",
         "account_sign_in",
         {{"email", "ada"}, {"password", ""}},
         "account:bad_email"},
        {"empty password",
         "account_sign_in",
         {{"email", "ada@x.io"}, {"password", ""}},
         "account:bad_password"},
        {"1025-byte password",
         "account_sign_in",
         {{"email", "ada@x.io"}, {"password", long_password}},
         "account:bad_password"},
        {"sign-up name before address",
         "account_sign_up",
         {{"name", "a@b"}, {"email", "x"}, {"password", "pw"}},
         "account:bad_name"},
        {"sign-up address",
         "account_sign_up",
         {{"name", "Ada"}, {"email", "x"}, {"password", "pw"}},
         "account:bad_email"},
        {"sign-up other without a name",
         "account_sign_up",
         {{"name", "Ada"}, {"email", "ada@x.io"}, {"password", ""}, {"university", "other"}},
         "account:bad_university"},
        {"sign-up unknown university",
         "account_sign_up",
         {{"name", "Ada"}, {"email", "ada@x.io"}, {"password", "pw"}, {"university", "UTS"}},
         "account:bad_university"},
        {"sign-up password",
         "account_sign_up",
         {{"name", "Ada"}, {"email", "ada@x.io"}, {"password", ""}, {"university", "uts"}},
         "account:bad_password"},
        {"confirmation address",
         "account_verify_email",
         {{"email", "no"}, {"code", "12"}},
         "account:bad_email"},
        {"confirmation code",
         "account_verify_email",
         {{"email", "ada@x.io"}, {"code", "12345"}},
         "account:wrong_code"},
        {"resend address", "account_resend_code", {{"email", "ada@@x.io"}}, "account:bad_email"},
        {"forgot address", "account_forgot_password", {{"email", "a b@x.io"}}, "account:bad_email"},
        {"reset-with-code code",
         "account_reset_with_code",
         {{"email", "ada@x.io"}, {"code", "1234567"}, {"newPassword", "pw"}},
         "account:wrong_code"},
        {"reset-with-code password",
         "account_reset_with_code",
         {{"email", "ada@x.io"}, {"code", "123456"}, {"newPassword", ""}},
         "account:bad_password"},
        {"reset code with U",
         "account_reset",
         {{"email", "ada@x.io"}, {"resetCode", "ABCDEFGHJU"}, {"newPassword", "pw"}},
         "account:bad_code"},
        {"reset password",
         "account_reset",
         {{"email", "ada@x.io"}, {"resetCode", "ABCDEFGHJK"}, {"newPassword", long_password}},
         "account:bad_password"},
        {"change password before the session",
         "account_change_password",
         {{"password", ""}, {"newPassword", "b"}},
         "account:bad_password"},
        {"change password without a session",
         "account_change_password",
         {{"password", "a"}, {"newPassword", "b"}},
         "account:not_signed_in"},
        {"university before the session",
         "account_set_university",
         {{"university", "Other"}},
         "account:bad_university"},
        {"university without a session",
         "account_set_university",
         {{"university", "uts"}},
         "account:not_signed_in"},
        {"sign-out without a session", "account_sign_out", cmd::Json::object(), "account:not_signed_in"},
        {"missing argument",
         "account_sign_in",
         {{"email", "ada@x.io"}},
         "invalid args `password` for command `account_sign_in`: command account_sign_in missing required "
         "key "
         "password"},
        {"snake-case key",
         "account_reset",
         {{"email", "ada@x.io"}, {"reset_code", "x"}, {"newPassword", "pw"}},
         "invalid args `resetCode` for command `account_reset`: command account_reset missing required key "
         "resetCode"},
        {"ill-typed optional",
         "account_set_university",
         {{"university", "other"}, {"universityOther", 5}},
         "invalid args `universityOther` for command `account_set_university`: invalid type: integer `5`, "
         "expected a string"},
    };
    // All rows share one fixture, so the request count and the limiter check after the loop cover
    // the whole table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.run(c.command, c.args), c.expected);
    }
    EXPECT_EQ(f.server.count(), 0u);
    // None of them used up a request: ten may still go out.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(f.acc.begin(f.d.app).ok()) << i;
}

// The address is trimmed, including the ideographic space, and keeps its case, but the password
// goes out with its spaces, since they may be part of it. The name in the server's answer is
// trimmed as well before it is kept.
TEST(AccountCommands, SignInSendsTheCanonicalAddressAndKeepsTheSession) {
    Fixture f;
    f.server.answer(
        "/v1/signin", 200,
        R"({"token":"u_42.s3cr3t","name":" Ada Lovelace ","email":"Ada@Example.com","university":"unsw"})");
    EXPECT_EQ(f.run("account_sign_in", {{"email", "  Ada@Example.com\u3000"}, {"password", " my pass "}}),
              status_of("Ada Lovelace", "Ada@Example.com", "unsw"));

    const auto req = f.only_request();
    EXPECT_EQ(req.path, "/v1/signin");
    // Keys in a request body are in alphabetical order, unlike those of the status answer and the
    // session file.
    EXPECT_EQ(req.body, R"({"email":"Ada@Example.com","machine":")" + std::string(k_machine) +
                            R"(","password":" my pass "})");
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    EXPECT_EQ(req.header("Accept"), "application/json");
    // At sign-in the machine travels in the body; the two headers belong to the university
    // request, which is made with a session.
    EXPECT_FALSE(req.has("Authorization"));
    EXPECT_FALSE(req.has("X-Tuvora-Machine"));

    // The account identifier is not in the answer as a field; it is taken from the token, up to
    // the dot.
    EXPECT_EQ(f.acc.account_session(f.d.app), (account::AccountSession{k_token, "u_42", k_machine}));
    // The file ends without a newline, and university_other is left out when there is none, where
    // the status answer would show null.
    EXPECT_EQ(
        read_file(f.d.session_file()),
        "{\n  \"token\": \"u_42.s3cr3t\",\n  \"name\": \"Ada Lovelace\",\n  \"email\": \"Ada@Example.com\",\n"
        "  \"university\": \"unsw\"\n}");
    // Only the owner may read or write the file, because it holds the token in plain text.
    EXPECT_EQ(mode_of(f.d.session_file()), 0600u);
    EXPECT_FALSE(f.log.mentions("s3cr3t"));
    EXPECT_FALSE(f.log.mentions("my pass"));
    EXPECT_EQ(f.run("account_status"), status_of("Ada Lovelace", "Ada@Example.com", "unsw"));
}

// Only the token is indispensable. A name that fails the name rules becomes null and an unusable
// address gives way to the one sent, but without a token, or with one that has no account part
// before a dot, the whole answer is refused. A usable address in the answer wins, even when only
// its case differs.
TEST(AccountCommands, SignInTakesTheSentAddressWhenTheAnswerGivesNoUsableOne) {
    struct Case {
        const char* name;
        std::string answer;
        std::string expected;
    };
    const Case cases[] = {
        {"token only", R"({"token":"u_1.a"})", status_of(nullptr, "ada@x.io")},
        {"refused name and address", R"({"token":"u_1.a","name":"a\u202eb","email":"nope"})",
         status_of(nullptr, "ada@x.io")},
        {"address of another case", R"({"token":"u_1.a","email":"ADA@X.IO"})",
         status_of(nullptr, "ADA@X.IO")},
        {"no token", R"({"name":"Ada"})", "account:untrusted"},
        {"token without an account", R"({"token":"abc"})", "account:untrusted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each row keeps a session from one row out of the next.
        Fixture f;
        f.server.answer("/v1/signin", 200, c.answer);
        EXPECT_EQ(f.run("account_sign_in", {{"email", "ada@x.io"}, {"password", "pw"}}), c.expected);
    }
}

// The limit counts bytes, not characters. The server's own refusal as the result proves that the
// password passed the local check and was sent.
TEST(AccountCommands, APasswordOf1024BytesIsSentAsTyped) {
    Fixture f;
    f.server.answer("/v1/signin", 401, R"({"error":"bad_credentials"})");
    const std::string password = repeat("\u00e9", 512); // 1024 bytes in 512 characters
    EXPECT_EQ(f.run("account_sign_in", {{"email", "ada@x.io"}, {"password", password}}),
              "account:bad_credentials");
    // The body is parsed rather than compared as text, so the check does not depend on how the
    // non-ASCII characters are escaped.
    const auto body = nlohmann::json::parse(f.only_request().body);
    EXPECT_EQ(body["password"], password);
    EXPECT_FALSE(std::filesystem::exists(f.d.session_file()));
}

// No choice, or a null one, leaves both university keys out, even when a name was typed. A listed
// university sends the typed name as null, and "other" sends it trimmed.
TEST(AccountCommands, SignUpSendsTheUniversityOnlyWhenOneWasChosen) {
    struct Case {
        const char* name;
        cmd::Json extra;
        // It can simply be appended because both university keys sort after "password" in the
        // body.
        std::string tail; // the body after "password"
    };
    const Case cases[] = {
        {"no university", cmd::Json::object(), ""},
        {"null university", {{"university", nullptr}, {"universityOther", "Ignored"}}, ""},
        {"listed university",
         {{"university", "uts"}, {"universityOther", "Ignored"}},
         R"(,"university":"uts","universityOther":null)"},
        {"other",
         {{"university", "other"}, {"universityOther", " Open Uni "}},
         R"(,"university":"other","universityOther":"Open Uni")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.server.answer("/v1/signup", 200, R"({"status":"verify_email"})");
        cmd::Json args = {{"name", " Ada "}, {"email", " ada@x.io "}, {"password", "pw"}};
        // Merges the row's keys into the common arguments; an empty object changes nothing.
        args.update(c.extra);
        // A sign-up that waits for confirmation comes back as an error, not an answer, although
        // the server said 200; no session exists yet, hence no file.
        EXPECT_EQ(f.run("account_sign_up", args), "account:verify_email");
        EXPECT_EQ(f.only_request().body, R"({"email":"ada@x.io","machine":")" + std::string(k_machine) +
                                             R"(","name":"Ada","password":"pw")" + c.tail + "}");
        EXPECT_FALSE(std::filesystem::exists(f.d.session_file()));
    }
}

// The answer holds nothing but a token, so the name, address and university must come from the
// arguments of the call.
TEST(AccountCommands, SignUpWithASessionSignsInAtOnceWithTheChosenUniversity) {
    Fixture f;
    f.server.answer("/v1/signup", 200, R"({"token":"u_9.abc"})");
    EXPECT_EQ(f.run("account_sign_up", {{"name", "Ada"},
                                        {"email", "ada@x.io"},
                                        {"password", "pw"},
                                        {"university", "other"},
                                        {"universityOther", "Open Uni"}}),
              status_of("Ada", "ada@x.io", "other", "Open Uni"));
    EXPECT_EQ(f.held_token(), "u_9.abc");

    // Without a token, the only status accepted is verify_email; another one such as "queued" is
    // refused even with a 200.
    f.server.answer("/v1/signup", 200, R"({"status":"queued"})");
    EXPECT_EQ(f.run("account_sign_up", {{"name", "Ada"}, {"email", "ada@x.io"}, {"password", "pw"}}),
              "account:untrusted");
}

TEST(AccountCommands, ConfirmationRestoresTheUniversityChosenAtSignUpForTheSameAddress) {
    Fixture f;
    f.server.answer("/v1/signup", 200, R"({"status":"verify_email"})");
    ASSERT_EQ(f.run("account_sign_up", {{"name", "Ada"},
                                        {"email", "Ada@X.io"},
                                        {"password", "pw"},
                                        {"university", "other"},
                                        {"universityOther", "Open Uni"}}),
              "account:verify_email");
    // Clears the sign-up from the record, so that only_request sees the confirmation alone.
    f.server.forget();
    f.server.answer("/v1/email/verify", 200, R"({"token":"u_5.t","name":"Ada"})");
    EXPECT_EQ(f.run("account_verify_email", {{"email", "ada@x.io"}, {"code", " 123-456 "}}),
              status_of("Ada", "ada@x.io", "other", "Open Uni"));
    EXPECT_EQ(f.only_request().body,
              R"({"code":"123456","email":"ada@x.io","machine":")" + std::string(k_machine) + R"("})");

    // The pending sign-up is used up: confirming again brings no university.
    EXPECT_EQ(f.run("account_verify_email", {{"email", "ada@x.io"}, {"code", "123456"}}),
              status_of("Ada", "ada@x.io"));
}

TEST(AccountCommands, ConfirmationForAnotherAddressGetsNoUniversityAndEndsThePendingSignUp) {
    Fixture f;
    f.server.answer("/v1/signup", 200, R"({"status":"verify_email"})");
    ASSERT_EQ(f.run("account_sign_up",
                    {{"name", "Ada"}, {"email", "ada@x.io"}, {"password", "pw"}, {"university", "uts"}}),
              "account:verify_email");
    f.server.answer("/v1/email/verify", 200, R"({"token":"u_6.t"})");
    // The name is null because the answer gave none: of the pending sign-up only the university is
    // carried over, not the name typed there.
    EXPECT_EQ(f.run("account_verify_email", {{"email", "bob@x.io"}, {"code", "123456"}}),
              status_of(nullptr, "bob@x.io"));
    EXPECT_EQ(f.run("account_verify_email", {{"email", "ada@x.io"}, {"code", "123456"}}),
              status_of(nullptr, "ada@x.io"));

    // A university in the confirmation's answer wins over the one chosen at sign-up.
    ASSERT_EQ(f.run("account_sign_up",
                    {{"name", "Ada"}, {"email", "ada@x.io"}, {"password", "pw"}, {"university", "uts"}}),
              "account:verify_email");
    f.server.answer("/v1/email/verify", 200, R"({"token":"u_6.t","university":"anu"})");
    EXPECT_EQ(f.run("account_verify_email", {{"email", "ada@x.io"}, {"code", "123456"}}),
              status_of(nullptr, "ada@x.io", "anu"));
    // A failed confirmation keeps the pending sign-up for the next try.
    ASSERT_EQ(f.run("account_sign_up",
                    {{"name", "Ada"}, {"email", "ada@x.io"}, {"password", "pw"}, {"university", "mq"}}),
              "account:verify_email");
    // The server's bad_code reaches the caller as account:wrong_code, the same error a malformed
    // code gets without a request.
    f.server.answer("/v1/email/verify", 400, R"({"error":"bad_code"})");
    EXPECT_EQ(f.run("account_verify_email", {{"email", "ada@x.io"}, {"code", "123456"}}),
              "account:wrong_code");
    f.server.answer("/v1/email/verify", 200, R"({"token":"u_6.t"})");
    // "mq" can only come from the sign-up before the failed attempt, as this answer names no
    // university.
    EXPECT_EQ(f.run("account_verify_email", {{"email", "ada@x.io"}, {"code", "123456"}}),
              status_of(nullptr, "ada@x.io", "mq"));
}

// Both commands work with or without a session and must leave a held one as it is. The server's
// {"sent":true} is not passed on; the caller gets null.
TEST(AccountCommands, ResendAndForgotSendTheAddressAloneAndAnswerNull) {
    for (const auto& [command, path] : {std::pair{"account_resend_code", "/v1/email/resend"},
                                        std::pair{"account_forgot_password", "/v1/password/forgot"}}) {
        SCOPED_TRACE(command);
        Fixture f;
        f.signed_in();
        f.server.answer(path, 200, R"({"sent":true})");
        EXPECT_EQ(f.run(command, {{"email", " Ada@X.io "}}), "null");
        const auto req = f.only_request();
        EXPECT_EQ(req.path, path);
        EXPECT_EQ(req.body, R"({"email":"Ada@X.io"})");
        EXPECT_EQ(f.held_token(), k_token);
        // The reason in the body takes precedence over the status: a 502 that says email_failed
        // keeps that name, while bare server failures elsewhere in these tests become
        // account:unavailable.
        f.server.answer(path, 502, R"({"error":"email_failed"})");
        EXPECT_EQ(f.run(command, {{"email", "ada@x.io"}}), "account:email_failed");
    }
}

// The two resets differ in path, code and field name: the six-digit code goes as "code" to
// /v1/password/reset-code, the ten-character one as "reset_code" to /v1/reset. Both send the
// password as "new_password", exactly as typed, and a token in the answer signs the user in.
TEST(AccountCommands, ResetsSendTheCanonicalCodesAndSignIn) {
    Fixture f;
    f.server.answer("/v1/password/reset-code", 200, R"({"token":"u_3.r","name":"Ada","email":"ada@x.io"})");
    EXPECT_EQ(f.run("account_reset_with_code",
                    {{"email", "ada@x.io"}, {"code", "123 456"}, {"newPassword", "n p"}}),
              status_of("Ada", "ada@x.io"));
    EXPECT_EQ(f.only_request().body, R"({"code":"123456","email":"ada@x.io","machine":")" +
                                         std::string(k_machine) + R"(","new_password":"n p"})");

    f.server.forget();
    f.server.answer("/v1/reset", 200, R"({"token":"u_3.s"})");
    EXPECT_EQ(
        f.run("account_reset", {{"email", "ada@x.io"}, {"resetCode", "abcde-0il23"}, {"newPassword", "np"}}),
        status_of(nullptr, "ada@x.io"));
    // The typed "abcde-0il23" loses its hyphen, is put in upper case, and has i and l read as 1,
    // which gives ABCDE01123.
    EXPECT_EQ(f.only_request().body, R"({"email":"ada@x.io","machine":")" + std::string(k_machine) +
                                         R"(","new_password":"np","reset_code":"ABCDE01123"})");
    EXPECT_EQ(f.held_token(), "u_3.s");

    // A refused reset must not disturb the session kept by the earlier one.
    f.server.answer("/v1/reset", 403, R"({"error":"reset_required"})");
    EXPECT_EQ(
        f.run("account_reset", {{"email", "ada@x.io"}, {"resetCode", "ABCDE01123"}, {"newPassword", "np"}}),
        "account:reset_required");
    EXPECT_EQ(f.held_token(), "u_3.s");
}

// The answer brings only a new token, so the other fields have to be carried over from the held
// session. If the old token were kept, later requests would use one the server has replaced.
TEST(AccountCommands, ChangingThePasswordKeepsTheNameAddressAndUniversity) {
    Fixture f;
    f.signed_in();
    f.server.answer("/v1/password", 200, R"({"token":"u_42.n3w"})");
    EXPECT_EQ(f.run("account_change_password", {{"password", "old pw"}, {"newPassword", "new pw"}}),
              status_of("Ada", "ada@x.io", "uts"));
    const auto req = f.only_request();
    // Here the token goes in the body and not in an Authorization header, and no machine is sent.
    EXPECT_EQ(req.body, R"({"new_password":"new pw","password":"old pw","token":"u_42.s3cr3t"})");
    EXPECT_FALSE(req.has("Authorization"));
    EXPECT_EQ(f.held_token(), "u_42.n3w");
    // The file must change together with the held session, or a restart would bring back the old
    // token.
    EXPECT_NE(read_file(f.d.session_file()).find("u_42.n3w"), std::string::npos);

    f.server.answer("/v1/password", 400, R"({"error":"weak_password"})");
    EXPECT_EQ(f.run("account_change_password", {{"password", "new pw"}, {"newPassword", "x"}}),
              "account:weak_password");
    EXPECT_EQ(f.held_token(), "u_42.n3w");
    // Searching for the identifier with its dot catches both the old and the new token.
    EXPECT_FALSE(f.log.mentions("u_42."));
}

// Signing out clears the held session and its file together. The ten begin() calls use up the
// limiter's allowance without sending anything, so the one recorded request is the sign-out
// itself.
TEST(AccountCommands, SignOutForgetsTheSessionAndItsFile) {
    Fixture f;
    f.signed_in();
    f.server.answer("/v1/signout", 200, "{}");
    // The limiter does not hold sign-out back.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(f.acc.begin(f.d.app).ok());
    EXPECT_EQ(f.run("account_sign_out"), k_signed_out);
    EXPECT_EQ(f.only_request().body, R"({"token":"u_42.s3cr3t"})");
    EXPECT_FALSE(std::filesystem::exists(f.d.session_file()));
    EXPECT_EQ(f.acc.account_session(f.d.app), std::nullopt);
    EXPECT_EQ(f.run("account_status"), k_signed_out);
    // The second call finds no session and fails before a request is made.
    EXPECT_EQ(f.run("account_sign_out"), "account:not_signed_in");
    EXPECT_FALSE(f.log.mentions("s3cr3t"));
}

// The reason decides, not the status alone: a 401 with token_not_valid ends the session, while a
// 401 with bad_credentials keeps it. When the session is dropped the caller sees an ordinary
// signed-out answer instead of an error, because the aim is reached. In the other rows the session
// stays, so the user can try again.
TEST(AccountCommands, SignOutDropsTheSessionOnlyWhenTheServerNoLongerHonoursIt) {
    struct Case {
        const char* name;
        int status;
        std::string answer;
        std::string expected;
        bool kept;
    };
    const Case cases[] = {
        {"token not valid", 401, R"({"error":"token_not_valid"})", k_signed_out, false},
        {"revoked", 403, R"({"error":"revoked"})", k_signed_out, false},
        {"inactive", 403, R"({"error":"inactive"})", k_signed_out, false},
        {"server failure", 500, "", "account:unavailable", true},
        {"rate limited", 429, "", "account:rate_limited", true},
        {"bad credentials", 401, R"({"error":"bad_credentials"})", "account:bad_credentials", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.signed_in();
        f.server.answer("/v1/signout", c.status, c.answer);
        EXPECT_EQ(f.run("account_sign_out"), c.expected);
        // File and held session are checked separately, as one could be cleared without the other.
        EXPECT_EQ(std::filesystem::exists(f.d.session_file()), c.kept);
        EXPECT_EQ(f.held_token().has_value(), c.kept);
    }
}

// Without an answer from the server the token may still be valid there, so the session is kept
// both in memory and on disk. This test builds its own account, because the route has to lead to a
// port where nobody answers.
TEST(AccountCommands, SignOutWhileOfflineKeepsTheStudentSignedIn) {
    DataApp d;
    d.write("machine.json", machine_text());
    d.write("account.json", session_text(k_token, "Ada", "ada@x.io"));
    int port = 0;
    {
        // The listener lives only inside this block. It yields a real local port number, and it is
        // gone before the account tries to connect.
        testtls::Silent s;
        port = s.port();
    }
    account::Account acc(account::Route{
        k_host, net::Options{{}, {std::string(k_host) + ":443:127.0.0.1:" + std::to_string(port)}}});
    cmd::Table table;
    account::register_commands(table, acc);
    LogRecorder log;
    auto r = call(table, d.app, "account_sign_out", cmd::Json::object());
    EXPECT_EQ(r.error(), "account:offline");
    EXPECT_TRUE(acc.account_session(d.app));
    EXPECT_TRUE(std::filesystem::exists(d.session_file()));
    // Being offline leaves exactly one line at Info level, and the next check makes sure the token
    // is not in the log.
    EXPECT_EQ(log.texts(tlog::Level::Info).size(), 1u);
    EXPECT_FALSE(log.mentions("s3cr3t"));
}

// This request proves who is asking through headers, the bearer token and the machine, so its body
// carries nothing but the university. Token, name and address are kept in the file as they were.
TEST(AccountCommands, SettingTheUniversitySendsTheBearerTokenAndMachineAndStoresIt) {
    Fixture f;
    f.signed_in();
    f.server.answer("/v1/university", 200, R"({"ok":true})");
    EXPECT_EQ(f.run("account_set_university", {{"university", "other"}, {"universityOther", " Open Uni "}}),
              status_of("Ada", "ada@x.io", "other", "Open Uni"));
    const auto req = f.only_request();
    EXPECT_EQ(req.body, R"({"university":"other","universityOther":"Open Uni"})");
    EXPECT_EQ(req.header("Authorization"), "Bearer u_42.s3cr3t");
    EXPECT_EQ(req.header("X-Tuvora-Machine"), k_machine);
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    EXPECT_EQ(read_file(f.d.session_file()),
              "{\n  \"token\": \"u_42.s3cr3t\",\n  \"name\": \"Ada\",\n  \"email\": \"ada@x.io\",\n"
              "  \"university\": \"other\",\n  \"university_other\": \"Open Uni\"\n}");
    EXPECT_EQ(mode_of(f.d.session_file()), 0600u);

    // A listed university sends no typed name; the answer's own university wins when it names one.
    f.server.forget();
    f.server.answer("/v1/university", 200, R"({"university":"unsw"})");
    // Moving from "other" to a listed university also clears the stored "Open Uni", and the typed
    // "x" is ignored.
    EXPECT_EQ(f.run("account_set_university", {{"university", "uts"}, {"universityOther", "x"}}),
              status_of("Ada", "ada@x.io", "unsw"));
    EXPECT_EQ(f.only_request().body, R"({"university":"uts","universityOther":null})");
    // A null university in the answer counts as none given, so the one asked for, "acu", is
    // stored.
    f.server.answer("/v1/university", 200, R"({"university":null})");
    EXPECT_EQ(f.run("account_set_university", {{"university", "acu"}}), status_of("Ada", "ada@x.io", "acu"));
    EXPECT_FALSE(f.log.mentions("s3cr3t"));
}

// For this request a 400 means a bad university with or without a reason, and a bare 401 means not
// signed in. With "revoked", the more specific "inactive" is what the caller sees. Unlike
// sign-out, none of these drops the session.
TEST(AccountCommands, ARefusedUniversityKeepsTheOldOne) {
    struct Case {
        const char* name;
        int status;
        std::string answer;
        std::string expected;
    };
    const Case cases[] = {
        {"bad request", 400, R"({"error":"bad_request"})", "account:bad_university"},
        {"400 without a reason", 400, "", "account:bad_university"},
        {"401 without a reason", 401, "", "account:not_signed_in"},
        {"revoked", 403, R"({"error":"revoked","reason":"inactive"})", "account:inactive"},
        {"server failure", 503, "", "account:unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.signed_in();
        // Taken before the command, so the later comparison shows that not a byte of the file
        // changed.
        const std::string before = read_file(f.d.session_file());
        f.server.answer("/v1/university", c.status, c.answer);
        EXPECT_EQ(f.run("account_set_university", {{"university", "anu"}}), c.expected);
        EXPECT_EQ(read_file(f.d.session_file()), before);
        EXPECT_EQ(f.run("account_status"), status_of("Ada", "ada@x.io", "uts"));
    }
}

// The account is compared again once the answer is in, by identifier and not by token. The request
// left for u_42 and u_77 is signed in when it returns, so nothing is stored; otherwise Bob would
// get another account's university.
TEST(AccountCommands, AUniversityAnsweredAfterAnotherAccountSignedInIsNotStored) {
    Fixture f;
    f.signed_in();
    f.server.answer("/v1/university", 200, "{}");
    // While the request is out, another command keeps a session for a different account.
    f.server.during = [&f] {
        // ASSERT_TRUE inside a lambda leaves only the lambda, not the test, so the checks after
        // the command still run.
        ASSERT_TRUE(
            f.acc.keep_session(f.d.app, k_machine, R"({"token":"u_77.other"})", "Bob", "bob@x.io", nullptr)
                .ok());
    };
    EXPECT_EQ(f.run("account_set_university", {{"university", "anu"}}), "account:not_signed_in");
    EXPECT_EQ(f.run("account_status"), status_of("Bob", "bob@x.io"));
    EXPECT_EQ(read_file(f.d.session_file()).find("anu"), std::string::npos);

    // The same account signed in afresh meanwhile still gets the university.
    f.server.during = [&f] {
        ASSERT_TRUE(
            f.acc.keep_session(f.d.app, k_machine, R"({"token":"u_77.renewed"})", "Bob", "bob@x.io", nullptr)
                .ok());
    };
    // The identifier is u_77 before and after, so the answer is stored even though the token
    // changed; it must go with the renewed token and not bring back the one the request was sent
    // with.
    EXPECT_EQ(f.run("account_set_university", {{"university", "anu"}}), status_of("Bob", "bob@x.io", "anu"));
    EXPECT_EQ(f.held_token(), "u_77.renewed");
}

// The allowance is shared by the commands and counts attempts the server turned down as well,
// since every sign-in here fails with bad_credentials.
TEST(AccountCommands, AtMostTenRequestsLeaveInTenMinutes) {
    Fixture f;
    f.server.answer("/v1/signin", 401, R"({"error":"bad_credentials"})");
    const cmd::Json args = {{"email", "ada@x.io"}, {"password", "pw"}};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.run("account_sign_in", args), "account:bad_credentials");
        // The ten attempts fall at 0, 30, and so on to 270 s, and the clock stands at 300 s after
        // the loop.
        f.now += 30s;
    }
    EXPECT_EQ(f.run("account_sign_in", args), "account:rate_limited");
    EXPECT_EQ(f.run("account_forgot_password", {{"email", "ada@x.io"}}), "account:rate_limited");
    EXPECT_EQ(f.server.count(), 10u);
    // The first attempt was at 0 s; at 600 s it has left the window.
    f.now = account::Instant{} + 600s;
    // Nine attempts, from 30 to 270 s, are still in the window, so exactly one more fits and the
    // next is refused. The two refused at 300 s were not counted; had they been, this one would
    // fail too.
    EXPECT_EQ(f.run("account_sign_in", args), "account:bad_credentials");
    EXPECT_EQ(f.run("account_sign_in", args), "account:rate_limited");
    EXPECT_EQ(f.server.count(), 11u);
}

// The expected text is written out by hand instead of through status_of, so a wrong key order in
// that helper could not hide the same mistake in the command.
TEST(AccountCommands, StatusAnswersTheHeldSessionWithItsKeysInOrder) {
    Fixture f;
    EXPECT_EQ(f.run("account_status"),
              R"({"machine":")" + std::string(k_machine) +
                  R"(","name":null,"email":null,"university":null,"university_other":null})");
    Fixture g;
    g.signed_in();
    EXPECT_EQ(g.run("account_status"), status_of("Ada", "ada@x.io", "uts"));
    // Status is answered from the held session alone and never contacts the server.
    EXPECT_EQ(g.server.count(), 0u);
}

// An application without a data folder has no machine identifier to offer, and the commands fail
// before a request is made. That includes status, which would otherwise need no server, because
// its answer contains the machine.
TEST(AccountCommands, WithoutAMachineIdentifierNothingIsSent) {
    FakeServer server;
    TestApp no_folder;
    account::Account acc(server.route());
    cmd::Table table;
    account::register_commands(table, acc);
    EXPECT_EQ(call(table, no_folder, "account_sign_in", {{"email", "ada@x.io"}, {"password", "pw"}}).error(),
              "account:unavailable");
    EXPECT_EQ(call(table, no_folder, "account_status", cmd::Json::object()).error(), "account:unavailable");
    EXPECT_EQ(server.count(), 0u);
}
