// The student's account with the maker's API server: who is signed in on this computer and with which
// bearer token, the install's machine identifier, and the ten account commands (sign up, confirm the
// e-mail address, resend the code, sign in, sign out, ask for a reset code, reset with an e-mailed or
// a given code, change the password, set the university).
//
// One process-wide Account holds the state behind one lock: the session read from the session file
// (at most once per process), the machine identifier from machine.json, the request limiter's
// instants and a pending sign-up's university. No lock is held across a network request. The session
// file holds a bearer token: it is created 0600, replaced whole through a temporary file, and its
// token never reaches a log line.
#pragma once

#include "account/canonical.h"
#include "account/requests.h"
#include "account/session.h"
#include "commands.h"
#include "util/locked.h"
#include "util/result.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class App;

namespace account {

inline constexpr std::size_t k_max_password = 1024; // bytes, as typed

// What other modules need for an authenticated call to the maker's server.
struct AccountSession {
    std::string token;
    std::string account_id; // begins "u_"
    std::string machine;
    bool operator==(const AccountSession&) const = default;
};

// The held session as the commands that need one see it.
struct Held {
    std::string token;
    Record record;
    std::optional<std::string> account_id;
};

struct SignUp {
    std::string name;
    std::string email;
    std::string password;
    std::optional<std::string> university;
    std::optional<std::string> university_other;
};

class Account {
  public:
    using Clock = std::function<Instant()>;

    explicit Account(Route route = default_route(), Clock clock = &std::chrono::steady_clock::now);

    // The machine identifier, or none when it can be neither read nor made.
    std::optional<std::string> machine(App& app);
    // The signed-in session whose token carries an account identifier, else none.
    std::optional<AccountSession> account_session(App& app);
    // The held token and record; fails with "account:unavailable" without a machine identifier and
    // "account:not_signed_in" without a session.
    util::Result<Held> held_token(App& app);
    // One attempt against the limiter; answers the machine identifier for the request.
    util::Result<std::string> begin(App& app);
    // Turns an answer that carries a session into the held session and answers its Status. `name` and
    // `email` are the values the command settled; `prior` fills what they and the answer leave open.
    util::Result<cmd::Json> keep_session(App& app, const std::string& machine, std::string_view answer,
                                         std::optional<std::string> name, std::optional<std::string> email,
                                         const Record* prior);
    // The Status of the held session, or of a computer with none.
    util::Result<cmd::Json> status(App& app);

    // The commands' logic. Each answers a Status (or null where noted) or one error code.
    util::Result<cmd::Json> sign_up(App& app, const SignUp& input);
    util::Result<cmd::Json> verify_email(App& app, std::string_view email, std::string_view code);
    util::Result<cmd::Json> resend_code(App& app, std::string_view email); // null
    util::Result<cmd::Json> sign_in(App& app, std::string_view email, std::string_view password);
    util::Result<cmd::Json> sign_out(App& app);
    util::Result<cmd::Json> forgot_password(App& app, std::string_view email); // null
    util::Result<cmd::Json> reset_with_code(App& app, std::string_view email, std::string_view code,
                                            std::string_view new_password);
    util::Result<cmd::Json> reset(App& app, std::string_view email, std::string_view reset_code,
                                  std::string_view new_password);
    util::Result<cmd::Json> change_password(App& app, std::string_view password,
                                            std::string_view new_password);
    util::Result<cmd::Json> set_university(App& app, std::string_view university,
                                           std::optional<std::string_view> university_other);

  private:
    struct SignupUniversity {
        std::string email; // lower case
        University university;
    };
    struct State {
        std::optional<Record> held;
        bool loaded = false;
        std::optional<std::string> machine;
        std::vector<Instant> requests;
        std::optional<SignupUniversity> pending;
    };

    util::Result<std::string> machine_id(App& app, State& state);
    void load(App& app, State& state);
    void clear_record(App& app, State& state);
    util::Result<void> write_record(App& app, const Record& record);

    // POST through the account chain: a transport failure or refusal becomes its code, success
    // answers the answer's text.
    util::Result<std::string> account_post(std::string_view path, const std::string& body) const;
    PostResult post_bearer(std::string_view path, const std::string& token, const std::string& machine,
                           const std::string& body) const;
    // Sign-in, reset and reset with a code: the answer's name and e-mail, else the e-mail sent.
    util::Result<cmd::Json> take_session(App& app, const std::string& machine, std::string_view answer,
                                         const std::string& sent_email);

    Route m_route;
    Clock m_clock;
    util::Locked<State> m_state;
};

// The ten account commands and account_status, which answers the held session's Status so that the
// interface can show it at start.
void register_commands(cmd::Table& table, Account& account);

} // namespace account
