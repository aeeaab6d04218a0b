/*
 * Runs the account commands against the API server and keeps the resulting session in memory and
 * on disk. Apart from sign_out and status, a command checks its input, passes begin for the
 * request limiter and the machine identifier, and posts a JSON body. An answer that carries a
 * session goes to keep_session, which writes the session file before it replaces the held record.
 * The shared state lives in m_state, and helpers that take a State& expect to be called from
 * inside m_state.with. Because the lock is released while a request is out, sign_out and
 * set_university compare the held session again before they change it.
 */
#include "account.h"

#include "app.h"
#include "log.h"
#include "permissions.h"
#include "util/files.h"
#include "util/text.h"

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <array>
#include <utility>

namespace account {

namespace {

constexpr std::string_view k_target = "app_lib::account";
constexpr std::string_view k_session_file = permissions::k_account_file;
// The session file carries a bearer token: only its owner may read it. machine.json is an ordinary
// state file.
constexpr util::Access k_session_access = util::Access::Private;
constexpr util::Access k_machine_access = util::Access::Readable;

// Gives functions with different result types, such as Result<Held> and Result<cmd::Json>, one way
// to fail with a code constant.
util::Error code(std::string_view c) {
    return util::err(std::string(c));
}

// An empty app_data path means there is no folder to use. machine_id (with nothing cached) and
// write_record turn that into an error, while load and clear_record just stop.
std::optional<std::filesystem::path> data_folder(App& app) {
    const auto& folder = app.paths().app_data;
    if (folder.empty())
        return std::nullopt;
    return folder;
}

// The data folder may not exist yet on a first start, so it is made before the file is written.
util::Result<void> write_state(const std::filesystem::path& path, std::string_view text, util::Access access) {
    std::error_code ec;
    // A folder that already exists is no error here, so this runs before every write. The
    // error_code overload reports a failure through ec instead of throwing.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec)
        return util::err(util::os_error(ec));
    return util::write_whole(path, text, access);
}

// Counts bytes, not characters: 1024 bytes pass and 1025 fail, so a password made of two-byte
// UTF-8 characters may hold at most 512 of them. Nothing is trimmed or normalised.
bool password_ok(std::string_view password) {
    return !password.empty() && password.size() <= k_max_password;
}

// Request bodies: a plain nlohmann::json object keeps its keys in ascending byte order, which is the
// order the server expects.
std::string body_text(const nlohmann::json& body) {
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string signup_body(const std::string& email, const std::string& machine, const std::string& name,
                        std::string_view password, const std::optional<University>& university) {
    // The order of the pairs here has no effect on the output, because the object sorts its keys.
    // "university" comes before "universityOther" since it is a prefix of it.
    nlohmann::json b = {{"email", email}, {"machine", machine}, {"name", name}, {"password", password}};
    // Without a university both keys are left out. With one, both are present, and universityOther
    // is null when there is no free text.
    if (university) {
        b["university"] = university->id;
        b["universityOther"] =
            university->other ? nlohmann::json(*university->other) : nlohmann::json(nullptr);
    }
    return body_text(b);
}

std::string verify_email_body(const std::string& code, const std::string& email, const std::string& machine) {
    return body_text({{"code", code}, {"email", email}, {"machine", machine}});
}

// Shared by resend_code and forgot_password, whose requests name only the address and leave out
// the machine identifier.
std::string email_only_body(const std::string& email) {
    return body_text({{"email", email}});
}

std::string signin_body(const std::string& email, const std::string& machine, std::string_view password) {
    return body_text({{"email", email}, {"machine", machine}, {"password", password}});
}

// The token travels in the body here, as it does in password_body; only post_bearer puts it in a
// header.
std::string signout_body(const std::string& token) {
    return body_text({{"token", token}});
}

// This body sends its code under "code" and reset_body sends its own under "reset_code". They go
// to different endpoints and pass different canonical checks, so the two aren't interchangeable.
std::string reset_code_body(const std::string& code, const std::string& email, const std::string& machine,
                            std::string_view new_password) {
    return body_text(
        {{"code", code}, {"email", email}, {"machine", machine}, {"new_password", new_password}});
}

std::string reset_body(const std::string& email, const std::string& machine, std::string_view new_password,
                       const std::string& reset_code) {
    return body_text(
        {{"email", email}, {"machine", machine}, {"new_password", new_password}, {"reset_code", reset_code}});
}

std::string password_body(std::string_view new_password, std::string_view password,
                          const std::string& token) {
    return body_text({{"new_password", new_password}, {"password", password}, {"token", token}});
}

// Unlike in signup_body, both keys are present in every case, with null standing for no free text.
std::string university_body(const University& u) {
    return body_text({{"university", u.id},
                      {"universityOther", u.other ? nlohmann::json(*u.other) : nlohmann::json(nullptr)}});
}

// A record holding only a university, to fill the gaps of a session the server gave.
Record university_only(const University& u) {
    // The token is left unset, so this record is fit only to be the prior argument of
    // keep_session, which reads the other fields from it and must not be stored as a session
    // itself.
    Record r;
    r.university = u.id;
    r.university_other = u.other;
    return r;
}

// Two holders of a session are the same account when their tokens carry the same identifier, or,
// for tokens that carry none, when the tokens are the same.
bool same_account(const Held& sent_for, const Record& now) {
    // If a password change swaps token A for token B while a request is out, both carry the same
    // identifier and still match. When either side lacks one, the whole tokens are compared. A
    // held token without an identifier can only come from the session file, since keep_session
    // refuses such tokens.
    const auto id = account_id_of(now.token);
    if (sent_for.account_id && id)
        return *sent_for.account_id == *id;
    return sent_for.token == now.token;
}

// A sign-up answer without a session that says the server e-mailed a confirmation code.
bool asks_for_code(std::string_view answer) {
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // object and so gives false.
    const auto j = nlohmann::json::parse(answer, nullptr, false);
    if (!j.is_object())
        return false;
    auto it = j.find("status");
    // The is_string test must come before get_ref, which throws when the value has another type.
    return it != j.end() && it->is_string() && it->get_ref<const std::string&>() == "verify_email";
}

} // namespace

// Nothing is read from disk here; the machine identifier and the session are loaded on first use.
Account::Account(Route route, Clock clock) : m_route(std::move(route)), m_clock(std::move(clock)) {}

// --- State ------------------------------------------------------------------------------------------

util::Result<std::string> Account::machine_id(App& app, State& state) {
    // Tries the cached value, then the file, then makes a new identifier. The cache is filled only
    // after a good read or a successful write, so after a failure the next call starts over.
    if (state.machine)
        return *state.machine;
    const auto folder = data_folder(app);
    if (!folder)
        return util::err("no app data folder");
    const auto path = *folder / k_machine_file;

    // Only a stored string that passes is_machine_id is returned from this block. Every other
    // outcome, such as malformed JSON or a "machine" that isn't a string, falls through to a new
    // identifier that replaces the file.
    const util::FileRead file = util::read_whole(path, k_max_state_file);
    if (file.kind == util::FileRead::Kind::TooLarge) {
        tlog::warn(k_target, "{} is larger than {} bytes and was ignored", k_machine_file, k_max_state_file);
    } else if (file.kind == util::FileRead::Kind::Text) {
        const auto parsed = nlohmann::json::parse(file.text, nullptr, false);
        if (parsed.is_object()) {
            auto it = parsed.find("machine");
            if (it != parsed.end() && it->is_string()) {
                const auto& stored = it->get_ref<const std::string&>();
                if (is_machine_id(stored)) {
                    state.machine = stored;
                    return stored;
                }
                tlog::warn(k_target, "{} did not hold a v4 identifier and was replaced", k_machine_file);
            }
        }
    }

    std::array<std::uint8_t, 16> bytes{};
    // RAND_bytes reports success only with 1. Its result must be checked, because after a failure
    // the array can't be relied on to hold random bytes and the identifier might not be unique.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        return util::err("the system's random source failed");
    std::string id = machine_id_from(bytes);
    nlohmann::ordered_json doc = {{"machine", id}};
    // The identifier is stored before it is cached or returned. One that couldn't be written is
    // not handed out, since the next process would not find it and would present a different one.
    if (auto written = write_state(path, doc.dump(2), k_machine_access); !written.ok()) {
        tlog::warn(k_target, "couldn't write {} ({})", k_machine_file, written.error());
        return std::move(written).take_error();
    }
    state.machine = id;
    return id;
}

void Account::load(App& app, State& state) {
    if (state.loaded)
        return;
    // Set before the read, so a missing folder, a missing file or a rejected record also counts as
    // loaded and the disk isn't tried again on each call.
    state.loaded = true;
    const auto folder = data_folder(app);
    if (!folder)
        return;
    const util::FileRead file = util::read_whole(*folder / k_session_file, k_max_state_file);
    if (file.kind == util::FileRead::Kind::TooLarge) {
        tlog::warn(k_target, "{} is larger than {} bytes and was ignored", k_session_file, k_max_state_file);
        return;
    }
    if (file.kind != util::FileRead::Kind::Text)
        return;
    auto record = Record::parse(file.text);
    // A record that can't be parsed, or whose token is empty or longer than k_max_token, counts as
    // no session and the file is left as it is. A token without an account identifier is accepted
    // here; held_token will return it, but account_session won't.
    if (!record || record->token.empty() || record->token.size() > k_max_token)
        return;
    state.held = std::move(record);
}

void Account::clear_record(App& app, State& state) {
    // Memory is cleared first, so this process drops the session even if there is no data folder
    // or the removal fails.
    state.held.reset();
    const auto folder = data_folder(app);
    if (!folder)
        return;
    std::error_code ec;
    // Removing a file that doesn't exist leaves ec clear, so that case logs nothing.
    std::filesystem::remove(*folder / k_session_file, ec);
    if (ec)
        tlog::warn(k_target, "couldn't remove {} ({})", k_session_file, ec.message());
}

util::Result<void> Account::write_record(App& app, const Record& record) {
    // Changes only the file. Both callers update the held record after this succeeds, so a failed
    // write leaves the session in memory as it was.
    const auto folder = data_folder(app);
    if (!folder)
        return util::err("no app data folder");
    auto written = write_state(*folder / k_session_file, record.to_text(), k_session_access);
    if (!written.ok())
        tlog::warn(k_target, "couldn't write {} ({})", k_session_file, written.error());
    return written;
}

// --- Accessors --------------------------------------------------------------------------------------

std::optional<std::string> Account::machine(App& app) {
    // The lock is held across the file access, so two first calls at once can't make two different
    // identifiers.
    return m_state.with([&](State& s) -> std::optional<std::string> {
        auto id = machine_id(app, s);
        if (!id.ok())
            return std::nullopt;
        return std::move(id).value();
    });
}

std::optional<AccountSession> Account::account_session(App& app) {
    return m_state.with([&](State& s) -> std::optional<AccountSession> {
        auto id = machine_id(app, s);
        if (!id.ok())
            return std::nullopt;
        load(app, s);
        if (!s.held)
            return std::nullopt;
        // A session read from the file may lack an account identifier. It is reported as none
        // here, although status and held_token still treat it as held.
        auto account = account_id_of(s.held->token);
        if (!account)
            return std::nullopt;
        return AccountSession{s.held->token, std::move(*account), std::move(id).value()};
    });
}

util::Result<Held> Account::held_token(App& app) {
    return m_state.with([&](State& s) -> util::Result<Held> {
        // The identifier itself isn't returned, but its absence is checked first, so "unavailable"
        // takes precedence over "not signed in".
        if (!machine_id(app, s).ok())
            return code(codes::unavailable);
        load(app, s);
        if (!s.held || s.held->token.empty())
            return code(codes::not_signed_in);
        // Everything is copied out, because the caller uses it for a request after the lock is
        // released and the held record may be replaced meanwhile.
        return Held{s.held->token, *s.held, account_id_of(s.held->token)};
    });
}

util::Result<std::string> Account::begin(App& app) {
    const Instant now = m_clock();
    return m_state.with([&](State& s) -> util::Result<std::string> {
        // The limiter's instants are shared by all commands that call begin and live only in
        // memory, so each process starts with none. Admission comes before the identifier is
        // looked up.
        if (!admit(s.requests, now))
            return code(codes::rate_limited);
        auto id = machine_id(app, s);
        if (!id.ok())
            return code(codes::unavailable);
        return id;
    });
}

util::Result<cmd::Json> Account::keep_session(App& app, const std::string& machine, std::string_view answer,
                                              std::optional<std::string> name,
                                              std::optional<std::string> email, const Record* prior) {
    // An answer without a token, or with one that carries no account identifier, is refused before
    // the file or the held record is touched.
    auto token = token_from(answer);
    if (!token || !account_id_of(*token))
        return code(codes::untrusted);
    Record record;
    record.token = std::move(*token);
    // The caller's value wins, then the one in prior. change_password passes no name or e-mail, so
    // both come from the record it held before the request.
    record.name = name ? std::move(name) : (prior ? prior->name : std::nullopt);
    record.email = email ? std::move(email) : (prior ? prior->email : std::nullopt);
    const UniversityWord word = university_in(answer);
    // A university named in the answer wins, and an answer that says nothing about one falls back
    // to prior. For any other kind both fields stay unset even if prior has a university.
    if (word.kind == UniversityWord::Kind::Named) {
        record.university = word.university.id;
        record.university_other = word.university.other;
    } else if (word.kind == UniversityWord::Kind::Nothing && prior) {
        record.university = prior->university;
        record.university_other = prior->university_other;
    }
    // The file is written under the lock, so the file and the held record always name the same
    // session even when two commands keep a session at once.
    return m_state.with([&](State& s) -> util::Result<cmd::Json> {
        if (!write_record(app, record).ok())
            return code(codes::unavailable);
        // Marks the state as loaded so that a later load returns at once instead of reading the
        // file over the record just kept.
        s.loaded = true;
        s.held = std::move(record);
        return status_json(machine, &*s.held);
    });
}

util::Result<cmd::Json> Account::status(App& app) {
    return m_state.with([&](State& s) -> util::Result<cmd::Json> {
        auto id = machine_id(app, s);
        if (!id.ok())
            return code(codes::unavailable);
        load(app, s);
        // The pointer leads into the locked state, so the Status has to be built before the lock
        // is released. A null pointer stands for nobody signed in.
        return status_json(*id, s.held ? &*s.held : nullptr);
    });
}

// --- Requests ---------------------------------------------------------------------------------------

util::Result<std::string> Account::account_post(std::string_view path, const std::string& body) const {
    PostResult r = send_post(m_route, path, {}, body);
    switch (r.kind) {
    case PostResult::Kind::Offline:
        return code(codes::offline);
    case PostResult::Kind::Unavailable:
        return code(codes::unavailable);
    case PostResult::Kind::Answer:
        break;
    }
    // Only 200 to 299 counts as success, so a 302 is turned into an error code just like a 401.
    if (r.status < 200 || r.status > 299)
        return util::err(account_error(r.status, r.text));
    return std::move(r.text);
}

PostResult Account::post_bearer(std::string_view path, const std::string& token, const std::string& machine,
                                const std::string& body) const {
    // Returns the raw result where account_post would return a code, because set_university maps
    // refusals with university_error instead of account_error.
    return send_post(m_route, path, {{"authorization", "Bearer " + token}, {"X-Tuvora-Machine", machine}},
                     body);
}

util::Result<cmd::Json> Account::take_session(App& app, const std::string& machine, std::string_view answer,
                                              const std::string& sent_email) {
    // The prior is null, so a name or university missing from the answer stays unset and nothing
    // is carried over from an account that was held before.
    auto name = checked_field(answer, "name", canonical_name);
    auto email = checked_field(answer, "email", canonical_email);
    return keep_session(app, machine, answer, std::move(name), email ? std::move(email) : sent_email,
                        nullptr);
}

// --- Commands ---------------------------------------------------------------------------------------

util::Result<cmd::Json> Account::sign_up(App& app, const SignUp& input) {
    // Fields are checked in the order name, e-mail, university, password, and the first bad one
    // decides the code. All of this comes before begin, so bad input costs no attempt at the
    // limiter.
    auto name = canonical_name(input.name);
    if (!name)
        return code(codes::bad_name);
    auto email = canonical_email(input.email);
    if (!email)
        return code(codes::bad_email);
    std::optional<University> university;
    // university_other is looked at only when a university was given; alone it is ignored.
    if (input.university) {
        university = canonical_university(*input.university, input.university_other);
        if (!university)
            return code(codes::bad_university);
    }
    if (!password_ok(input.password))
        return code(codes::bad_password);
    const std::string machine = TRY(begin(app));

    const std::string answer =
        TRY(account_post("/v1/signup", signup_body(*email, machine, *name, input.password, university)));
    // The server's form of the address, when it passes the check, replaces the typed one from here
    // on.
    auto settled = checked_field(answer, "email", canonical_email);
    const std::string settled_email = settled ? *settled : *email;
    // Every accepted sign-up replaces the pending entry or clears it, so a university chosen in an
    // earlier sign-up can't be attached to a later one. The address is kept in lower case because
    // verify_email compares it that way.
    m_state.with([&](State& s) {
        if (university)
            s.pending = SignupUniversity{util::ascii_lower(settled_email), *university};
        else
            s.pending.reset();
    });

    if (token_from(answer)) {
        // Only the university has to come through prior, since the name and e-mail are passed to
        // keep_session directly.
        const std::optional<Record> prior =
            university ? std::optional(university_only(*university)) : std::nullopt;
        return keep_session(app, machine, answer, *name, settled_email, prior ? &*prior : nullptr);
    }
    // The sign-up has succeeded at this point, but with no session to report the result is an
    // error code that tells the caller to go on to verify_email.
    if (asks_for_code(answer))
        return code(codes::verify_email);
    return code(codes::untrusted);
}

util::Result<cmd::Json> Account::verify_email(App& app, std::string_view email_text,
                                              std::string_view code_text) {
    auto email = canonical_email(email_text);
    if (!email)
        return code(codes::bad_email);
    auto email_code = canonical_email_code(code_text);
    if (!email_code)
        return code(codes::wrong_code);
    const std::string machine = TRY(begin(app));

    // A refused or undelivered request returns here, before the pending sign-up is taken, so
    // another try with a new code can still use the chosen university.
    const std::string answer =
        TRY(account_post("/v1/email/verify", verify_email_body(*email_code, *email, machine)));
    auto name = checked_field(answer, "name", canonical_name);
    auto settled = checked_field(answer, "email", canonical_email);
    const std::string settled_email = settled ? *settled : *email;
    // The pending sign-up is used up by this confirmation whatever its outcome.
    const auto pending = m_state.with([](State& s) { return std::exchange(s.pending, std::nullopt); });
    std::optional<Record> fallback;
    // The pending university is used only for the address it was entered with. Letter case is
    // ignored because both sides are in lower case.
    if (pending && pending->email == util::ascii_lower(settled_email))
        fallback = university_only(pending->university);
    return keep_session(app, machine, answer, std::move(name), settled_email,
                        fallback ? &*fallback : nullptr);
}

util::Result<cmd::Json> Account::resend_code(App& app, std::string_view email_text) {
    auto email = canonical_email(email_text);
    if (!email)
        return code(codes::bad_email);
    // Called for the limiter alone; the identifier it returns isn't sent. The pending sign-up
    // stays in place for the confirmation that follows.
    TRY_VOID(begin(app));
    TRY_VOID(account_post("/v1/email/resend", email_only_body(*email)));
    return cmd::Json(nullptr);
}

util::Result<cmd::Json> Account::sign_in(App& app, std::string_view email_text, std::string_view password) {
    auto email = canonical_email(email_text);
    if (!email)
        return code(codes::bad_email);
    if (!password_ok(password))
        return code(codes::bad_password);
    const std::string machine = TRY(begin(app));
    // A failure here leaves any session already held untouched; it is replaced only once
    // keep_session has written the new one.
    const std::string answer = TRY(account_post("/v1/signin", signin_body(*email, machine, password)));
    return take_session(app, machine, answer, *email);
}

util::Result<cmd::Json> Account::sign_out(App& app) {
    // There is no call to begin, so the limiter can't refuse a sign-out.
    const Held held = TRY(held_token(app));
    auto sent = account_post("/v1/signout", signout_body(held.token));
    // Any other failure, such as being offline, returns with the session still held and its file
    // in place, so the sign-out can be repeated.
    if (!sent.ok()) {
        const std::string& failure = sent.error();
        // These say the server no longer honours the session, so it is dropped here too.
        if (failure != codes::inactive && failure != codes::untrusted && failure != codes::signed_out)
            return std::move(sent).take_error();
    }
    return m_state.with([&](State& s) -> util::Result<cmd::Json> {
        auto id = machine_id(app, s);
        if (!id.ok())
            return code(codes::unavailable);
        // Compares whole tokens instead of using same_account: if a password change stored a new
        // token for the same account meanwhile, that newer session is kept.
        if (s.held && s.held->token == held.token)
            clear_record(app, s);
        s.loaded = true;
        // A session kept by another command while this one was out stays, and the answer says so.
        return status_json(*id, s.held ? &*s.held : nullptr);
    });
}

util::Result<cmd::Json> Account::forgot_password(App& app, std::string_view email_text) {
    auto email = canonical_email(email_text);
    if (!email)
        return code(codes::bad_email);
    TRY_VOID(begin(app));
    TRY_VOID(account_post("/v1/password/forgot", email_only_body(*email)));
    return cmd::Json(nullptr);
}

util::Result<cmd::Json> Account::reset_with_code(App& app, std::string_view email_text,
                                                 std::string_view code_text, std::string_view new_password) {
    auto email = canonical_email(email_text);
    if (!email)
        return code(codes::bad_email);
    // A malformed e-mailed code fails with wrong_code without a request, while reset answers
    // bad_code for its own kind of code.
    auto email_code = canonical_email_code(code_text);
    if (!email_code)
        return code(codes::wrong_code);
    if (!password_ok(new_password))
        return code(codes::bad_password);
    const std::string machine = TRY(begin(app));
    const std::string answer = TRY(
        account_post("/v1/password/reset-code", reset_code_body(*email_code, *email, machine, new_password)));
    // The answer is handled as in sign_in, so a successful reset also leaves the student signed in
    // on this computer.
    return take_session(app, machine, answer, *email);
}

util::Result<cmd::Json> Account::reset(App& app, std::string_view email_text,
                                       std::string_view reset_code_text, std::string_view new_password) {
    auto email = canonical_email(email_text);
    if (!email)
        return code(codes::bad_email);
    auto reset_code = canonical_reset_code(reset_code_text);
    if (!reset_code)
        return code(codes::bad_code);
    if (!password_ok(new_password))
        return code(codes::bad_password);
    const std::string machine = TRY(begin(app));
    const std::string answer =
        TRY(account_post("/v1/reset", reset_body(*email, machine, new_password, *reset_code)));
    return take_session(app, machine, answer, *email);
}

util::Result<cmd::Json> Account::change_password(App& app, std::string_view password,
                                                 std::string_view new_password) {
    if (!password_ok(password) || !password_ok(new_password))
        return code(codes::bad_password);
    // Looked up before begin, so a call with nobody signed in doesn't use an attempt at the
    // limiter.
    const Held held = TRY(held_token(app));
    const std::string machine = TRY(begin(app));
    const std::string answer =
        TRY(account_post("/v1/password", password_body(new_password, password, held.token)));
    // The answer must carry a session token of its own, or keep_session fails with untrusted. The
    // name, e-mail and, if the answer is silent about it, the university come from the record
    // copied before the request.
    return keep_session(app, machine, answer, std::nullopt, std::nullopt, &held.record);
}

util::Result<cmd::Json> Account::set_university(App& app, std::string_view university_text,
                                                std::optional<std::string_view> university_other) {
    auto university = canonical_university(university_text, university_other);
    if (!university)
        return code(codes::bad_university);
    const Held held = TRY(held_token(app));
    const std::string machine = TRY(begin(app));

    PostResult r = post_bearer("/v1/university", held.token, machine, university_body(*university));
    if (r.kind == PostResult::Kind::Offline)
        return code(codes::offline);
    if (r.kind == PostResult::Kind::Unavailable)
        return code(codes::unavailable);
    if (r.status < 200 || r.status > 299)
        return util::err(university_error(r.status, r.text));

    // If the server names a university, its form is stored; otherwise the canonical value that was
    // sent is kept.
    const UniversityWord word = university_in(r.text);
    const University keep = word.kind == UniversityWord::Kind::Named ? word.university : *university;
    return m_state.with([&](State& s) -> util::Result<cmd::Json> {
        // Another command may have signed out or in as someone else while the request was out.
        if (!s.held || !same_account(held, *s.held))
            return code(codes::not_signed_in);
        // Starts from the record held now, not from the copy taken before the request. If the
        // token went from A to B for the same account meanwhile, B is kept and only the university
        // fields change. Working on a copy also leaves s.held intact when the write fails.
        Record next = *s.held;
        next.university = keep.id;
        next.university_other = keep.other;
        if (!write_record(app, next).ok())
            return code(codes::unavailable);
        s.held = std::move(next);
        return status_json(machine, &*s.held);
    });
}

// --- Registration -----------------------------------------------------------

void register_commands(cmd::Table& table, Account& account) {
    using cmd::Args;
    using cmd::Mode;
    using cmd::Outcome;
    // Every body runs on the worker pool: each reads or writes files and most reach the network.
    auto answer = [](util::Result<cmd::Json> r) -> Outcome {
        // Joins the two result types: an error passes through with its code, and a value is
        // wrapped as a successful outcome.
        if (!r.ok())
            return std::move(r).take_error();
        return cmd::ok(std::move(r).value());
    };
    // The handlers keep this plain pointer, so the Account must outlive the table and any command
    // still running on the pool.
    Account* a = &account;

    // In each handler a missing or mistyped argument returns from TRY before the account is
    // called, so it reaches neither the limiter nor the network.
    table.add("account_sign_up", Mode::Async, [a, answer](const Args& args) -> Outcome {
        SignUp input;
        input.name = TRY(args.req<std::string>("name"));
        input.email = TRY(args.req<std::string>("email"));
        input.password = TRY(args.req<std::string>("password"));
        input.university = TRY(args.opt<std::string>("university"));
        input.university_other = TRY(args.opt<std::string>("universityOther"));
        return answer(a->sign_up(args.app(), input));
    });
    table.add("account_verify_email", Mode::Async, [a, answer](const Args& args) -> Outcome {
        auto email = TRY(args.req<std::string>("email"));
        auto code_text = TRY(args.req<std::string>("code"));
        return answer(a->verify_email(args.app(), email, code_text));
    });
    table.add("account_resend_code", Mode::Async, [a, answer](const Args& args) -> Outcome {
        auto email = TRY(args.req<std::string>("email"));
        return answer(a->resend_code(args.app(), email));
    });
    table.add("account_sign_in", Mode::Async, [a, answer](const Args& args) -> Outcome {
        auto email = TRY(args.req<std::string>("email"));
        auto password = TRY(args.req<std::string>("password"));
        return answer(a->sign_in(args.app(), email, password));
    });
    table.add("account_sign_out", Mode::Async,
              [a, answer](const Args& args) -> Outcome { return answer(a->sign_out(args.app())); });
    table.add("account_forgot_password", Mode::Async, [a, answer](const Args& args) -> Outcome {
        auto email = TRY(args.req<std::string>("email"));
        return answer(a->forgot_password(args.app(), email));
    });
    table.add("account_reset_with_code", Mode::Async, [a, answer](const Args& args) -> Outcome {
        auto email = TRY(args.req<std::string>("email"));
        auto code_text = TRY(args.req<std::string>("code"));
        auto new_password = TRY(args.req<std::string>("newPassword"));
        return answer(a->reset_with_code(args.app(), email, code_text, new_password));
    });
    table.add("account_reset", Mode::Async, [a, answer](const Args& args) -> Outcome {
        auto email = TRY(args.req<std::string>("email"));
        auto reset_code = TRY(args.req<std::string>("resetCode"));
        auto new_password = TRY(args.req<std::string>("newPassword"));
        return answer(a->reset(args.app(), email, reset_code, new_password));
    });
    table.add("account_change_password", Mode::Async, [a, answer](const Args& args) -> Outcome {
        auto password = TRY(args.req<std::string>("password"));
        auto new_password = TRY(args.req<std::string>("newPassword"));
        return answer(a->change_password(args.app(), password, new_password));
    });
    table.add("account_set_university", Mode::Async, [a, answer](const Args& args) -> Outcome {
        auto university = TRY(args.req<std::string>("university"));
        auto other = TRY(args.opt<std::string>("universityOther"));
        // The view points into the local string other, which stays alive until the call returns.
        // An absent argument is passed on as none, not as empty text.
        return answer(a->set_university(args.app(), university,
                                        other ? std::optional<std::string_view>(*other) : std::nullopt));
    });
    table.add("account_status", Mode::Async,
              [a, answer](const Args& args) -> Outcome { return answer(a->status(args.app())); });
}

} // namespace account
