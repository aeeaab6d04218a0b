/*
 * Checks the two files in the data folder, machine.json and account.json, and how a server answer
 * becomes a stored session. An Account reads from disk on first use and then answers from memory,
 * so the tests prepare the files before the first call and use a second Account to stand for a new
 * process. Damaged content leads to a new identifier or a signed-out state, not to an error. A new
 * session that cannot be accepted or written leaves the earlier one held. Many tests also compare
 * the warnings, so the wording of those log lines is part of what is fixed here.
 */
#include "support.h"

#include <gtest/gtest.h>

using namespace accounttest;

namespace {

std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += piece;
    return out;
}

// A machine file padded with trailing spaces to exactly `size` bytes.
std::string padded_machine(std::size_t size, const std::string& id = k_machine) {
    // size must be at least the length of the text, because the subtraction is unsigned and would
    // wrap to a huge count. JSON permits trailing spaces, so the padding changes the file's size
    // and not its meaning.
    std::string text = machine_text(id);
    return text + repeat(" ", size - text.size());
}

// Compared with the logged warnings as whole strings, so a change of wording in the log has to be
// made here too.
const char* const k_not_v4 = "machine.json did not hold a v4 identifier and was replaced";
const char* const k_too_large = "machine.json is larger than 65536 bytes and was ignored";

} // namespace

TEST(AccountMachineId, RecognisesOnlyLowerCaseVersion4Identifiers) {
    struct Case {
        const char* name;
        std::string input;
        bool expected;
    };
    // The shifted row and the row with a g are both 36 characters long, like a valid identifier,
    // so a check of length alone would let them through. The hyphen positions and the digits have
    // to be tested as well.
    const Case cases[] = {
        {"valid, variant 8", "0d6f3a52-9c1e-4b7a-8f00-5e2d41c9a7b3", true},
        {"valid, variant b", "00000000-0000-4000-b000-000000000000", true},
        {"upper-case digits", "0D6F3A52-9C1E-4B7A-8F00-5E2D41C9A7B3", false},
        {"fourth group begins with c", "0d6f3a52-9c1e-4b7a-cf00-5e2d41c9a7b3", false},
        {"third group begins with 1", "0d6f3a52-9c1e-1b7a-8f00-5e2d41c9a7b3", false},
        {"no hyphens", "0d6f3a529c1e4b7a8f005e2d41c9a7b3", false},
        {"groups shifted", "0d6f3a5-29c1e-4b7a-8f00-5e2d41c9a7b3", false},
        {"six groups", "0d6f3a52-9c1e-4b7a-8f00-5e2d-41c9a7b3", false},
        {"too long", "0d6f3a52-9c1e-4b7a-8f00-5e2d41c9a7b30", false},
        {"letter past f", "0d6f3a52-9c1e-4b7a-8f00-5e2d41c9a7g3", false},
        {"braces", "{0d6f3a52-9c1e-4b7a-8f00-5e2d41c9a7b3}", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(account::is_machine_id(c.input), c.expected);
    }
}

// All-zero and all-one input show which bits are forced. The seventh byte becomes 40 or 4f, which
// fixes the version, and the ninth becomes 80 or bf, which fixes the top two bits of the variant.
// The remaining bits pass through unchanged.
TEST(AccountMachineId, NewIdentifiersCarryTheVersionAndVariantBits) {
    std::array<std::uint8_t, 16> zeros{};
    std::array<std::uint8_t, 16> ones{};
    ones.fill(0xFF);
    EXPECT_EQ(account::machine_id_from(zeros), "00000000-0000-4000-8000-000000000000");
    EXPECT_EQ(account::machine_id_from(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
}

TEST(AccountMachineFile, KeepsAValidIdentifierAndReplacesAnythingElse) {
    struct Case {
        const char* name;
        std::optional<std::string> file; // none: no file
        // True when the identifier in the file must be used and the file left as it is; false when
        // a new one must be made and written.
        bool kept;
        std::vector<std::string> warnings;
    };
    const std::string upper = "0D6F3A52-9C1E-4B7A-8F00-5E2D41C9A7B3";
    // A warning is expected for a file over the limit and for an identifier that is a string of
    // the wrong form. A missing file, broken JSON, an array or a number is replaced silently. The
    // pair at 65536 and 65537 bytes shows that the limit itself is still accepted.
    const Case cases[] = {
        {"missing", std::nullopt, false, {}},
        {"valid", machine_text(), true, {}},
        {"valid with other fields",
         R"({"made":"2025","machine":")" + std::string(k_machine) + R"("})",
         true,
         {}},
        {"exactly 65536 bytes", padded_machine(65536), true, {}},
        {"65537 bytes", padded_machine(65537), false, {k_too_large}},
        {"not JSON", "{machine", false, {}},
        {"empty", "", false, {}},
        {"an array", R"(["0d6f3a52-9c1e-4b7a-8f00-5e2d41c9a7b3"])", false, {}},
        {"identifier not a string", R"({"machine":42})", false, {}},
        {"upper-case identifier", machine_text(upper), false, {k_not_v4}},
        {"fourth group begins with c",
         machine_text("0d6f3a52-9c1e-4b7a-cf00-5e2d41c9a7b3"),
         false,
         {k_not_v4}},
        {"third group begins with 1",
         machine_text("0d6f3a52-9c1e-1b7a-8f00-5e2d41c9a7b3"),
         false,
         {k_not_v4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataApp d;
        if (c.file)
            d.write("machine.json", *c.file);
        // Has to exist before machine() is called, since that call reads the file and logs the
        // warnings.
        LogRecorder log;
        account::Account acc;
        const auto id = acc.machine(d.app);
        ASSERT_TRUE(id.has_value());
        EXPECT_TRUE(account::is_machine_id(*id)) << *id;
        if (c.kept) {
            EXPECT_EQ(*id, k_machine);
            // Comparing the whole file shows that a valid one is not rewritten: extra fields and
            // padding survive.
            EXPECT_EQ(read_file(d.machine_file()), *c.file);
        } else {
            EXPECT_NE(*id, k_machine);
            // The replacement must reach the disk, or the next process would make yet another
            // identifier.
            EXPECT_EQ(read_file(d.machine_file()), machine_text(*id));
        }
        // For rows with an empty list this also checks that nothing was warned about.
        EXPECT_EQ(log.texts(tlog::Level::Warn), c.warnings);
    }
}

TEST(AccountMachineFile, TheIdentifierStaysFixedForTheProcessEvenWhenTheFileGoes) {
    DataApp d;
    account::Account acc;
    const auto first = acc.machine(d.app);
    ASSERT_TRUE(first);
    std::filesystem::remove(d.machine_file());
    // Answered from memory, and the next check shows that the lost file is not written again.
    EXPECT_EQ(acc.machine(d.app), first);
    EXPECT_FALSE(std::filesystem::exists(d.machine_file()));

    // A new process (a new account object) reads the file, or makes a new identifier without one.
    account::Account later;
    const auto second = later.machine(d.app);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // A third account gets the same identifier, which it can know only from the file that later
    // wrote.
    EXPECT_EQ(account::Account().machine(d.app), second);
}

TEST(AccountMachineFile, WithoutAWritableDataFolderThereIsNoIdentifierAndNoSession) {
    TestApp no_folder; // no data folder at all
    account::Account acc;
    EXPECT_EQ(acc.machine(no_folder), std::nullopt);
    EXPECT_EQ(acc.account_session(no_folder), std::nullopt);
    ASSERT_FALSE(acc.held_token(no_folder).ok());
    EXPECT_EQ(acc.held_token(no_folder).error(), "account:unavailable");
    // begin answers with the machine identifier when it succeeds, so without one it fails even
    // though no attempt has been counted yet.
    EXPECT_EQ(acc.begin(no_folder).error(), "account:unavailable");

    // A data folder path that is a plain file cannot hold machine.json.
    DataApp d;
    d.dir.write("data", "not a folder");
    LogRecorder log;
    // The same account is used again after its earlier failure. The single warning shows that it
    // tries to write now instead of remembering that there was no identifier.
    EXPECT_EQ(acc.machine(d.app), std::nullopt);
    const auto warnings = log.texts(tlog::Level::Warn);
    ASSERT_EQ(warnings.size(), 1u);
    // The text in brackets depends on the cause of the failure, so only the fixed beginning is
    // compared.
    EXPECT_TRUE(warnings[0].starts_with("couldn't write machine.json (")) << warnings[0];
}

TEST(AccountSessionFile, ADamagedOrOddFileLeavesTheStudentSignedOut) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::string expected_status; // without the machine
        // Can be false while the status still shows a name, as in the last row, because a session
        // also needs an account identifier in its token.
        bool session;                // account_session answers one
        std::vector<std::string> warnings;
    };
    const std::string token = "u_42.s3cr3t";
    // This and the next string are the tail of a status object. They have no opening brace because
    // the check below puts the brace and the machine in front.
    const std::string out = R"("name":null,"email":null,"university":null,"university_other":null})";
    const std::string in = R"("name":"Ada","email":"ada@x.io","university":null,"university_other":null})";
    // The prefix "u_1." takes 4 bytes and the filler 4092, so the token is exactly 4096 bytes. The
    // row with one more x goes over the limit.
    const std::string long_token = "u_1." + repeat("t", 4096 - 4);
    // Unknown fields are skipped, but a known field of the wrong type spoils the whole file: a
    // name given as an array signs the student out even though the token is good. Of the bad
    // files, only the oversized one is warned about.
    const Case cases[] = {
        {"missing", std::nullopt, out, false, {}},
        {"valid", session_text(token, "Ada", "ada@x.io"), in, true, {}},
        {"unknown fields are ignored",
         R"({"token":"u_42.s3cr3t","name":"Ada","email":"ada@x.io","plan":"pro","since":2024})",
         in,
         true,
         {}},
        {"null optional fields",
         R"({"token":"u_42.s3cr3t","name":"Ada","email":"ada@x.io","university":null})",
         in,
         true,
         {}},
        {"university and typed name",
         R"({"token":"u_42.s3cr3t","university":"other","university_other":"Open Uni"})",
         R"("name":null,"email":null,"university":"other","university_other":"Open Uni"})",
         true,
         {}},
        {"not JSON", "{\"token\":", out, false, {}},
        {"an array", "[]", out, false, {}},
        {"no token", R"({"name":"Ada"})", out, false, {}},
        {"token not a string", R"({"token":7})", out, false, {}},
        {"name not a string", R"({"token":"u_42.s3cr3t","name":["Ada"]})", out, false, {}},
        {"empty token", R"({"token":"","name":"Ada"})", out, false, {}},
        {"4096-byte token",
         R"({"token":")" + long_token + R"(","name":"Ada","email":"ada@x.io"})",
         in,
         true,
         {}},
        {"4097-byte token",
         R"({"token":")" + long_token + R"(x","name":"Ada","email":"ada@x.io"})",
         out,
         false,
         {}},
        {"larger than 65536 bytes",
         session_text(token, "Ada", "ada@x.io") + repeat(" ", 65536),
         out,
         false,
         {"account.json is larger than 65536 bytes and was ignored"}},
        // Held (the commands can still sign it out) but unusable for the hosted allowance and help.
        {"token without an account identifier", session_text("opaque", "Ada", "ada@x.io"), in, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataApp d;
        d.write("machine.json", machine_text());
        if (c.file)
            d.write("account.json", *c.file);
        LogRecorder log;
        account::Account acc;
        // This first call loads both files, so the recorder above is already in place for the
        // warnings.
        auto status = acc.status(d.app);
        ASSERT_TRUE(status.ok()) << status.error();
        // Compares the dumped text, so the order of the fields counts, and absent values must
        // appear as null.
        EXPECT_EQ(status->dump(), R"({"machine":")" + std::string(k_machine) + "\"," + c.expected_status);
        EXPECT_EQ(acc.account_session(d.app).has_value(), c.session);
        EXPECT_EQ(log.texts(tlog::Level::Warn), c.warnings);
    }
}

TEST(AccountSessionFile, IsReadOnceAndAnsweredAsTheSession) {
    DataApp d;
    d.write("machine.json", machine_text());
    d.write("account.json", session_text("u_42.s3cr3t", "Ada", "ada@x.io"));
    account::Account acc;
    // The session joins both files: the token and the identifier cut from it come from
    // account.json, the machine from machine.json.
    EXPECT_EQ(acc.account_session(d.app), (account::AccountSession{"u_42.s3cr3t", "u_42", k_machine}));
    // Read at most once per process: a change on disk is not seen.
    std::filesystem::remove(d.session_file());
    EXPECT_TRUE(acc.account_session(d.app).has_value());
    // Gives the stored record along with the token and the identifier, still from memory as the
    // file is gone by now.
    auto held = acc.held_token(d.app);
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(held->token, "u_42.s3cr3t");
    EXPECT_EQ(held->account_id, "u_42");
    EXPECT_EQ(held->record.name, "Ada");
}

TEST(AccountRecord, IsWrittenPrettyInFieldOrderWithoutAbsentFields) {
    // The values stand in the order token, name, email, university, university_other, which is
    // also the order in the written text.
    account::Record full{"u_1.t", "Ada", "ada@x.io", "other", "Open Uni"};
    EXPECT_EQ(full.to_text(), "{\n  \"token\": \"u_1.t\",\n  \"name\": \"Ada\",\n  \"email\": \"ada@x.io\",\n"
                              "  \"university\": \"other\",\n  \"university_other\": \"Open Uni\"\n}");
    account::Record bare{"u_1.t", std::nullopt, std::nullopt, "uts", std::nullopt};
    // Absent fields are left out of the file, whereas the status shows them as null.
    EXPECT_EQ(bare.to_text(), "{\n  \"token\": \"u_1.t\",\n  \"university\": \"uts\"\n}");
    // What is written must read back as an equal record, or a restart would change the session.
    EXPECT_EQ(account::Record::parse(full.to_text()), full);
}

TEST(AccountToken, IsTakenFromAnAnswerWhenOneTo4096Bytes) {
    struct Case {
        const char* name;
        std::string answer;
        std::optional<std::string> expected;
    };
    // The limit applies to the token and not to the whole answer. A token of plain a's passes, so
    // the form of the token is not judged here; account_id_of does that.
    const Case cases[] = {
        {"token", R"({"token":"u_1.abc","name":"Ada"})", "u_1.abc"},
        {"4096 bytes", R"({"token":")" + repeat("a", 4096) + "\"}", repeat("a", 4096)},
        {"4097 bytes", R"({"token":")" + repeat("a", 4097) + "\"}", std::nullopt},
        {"empty", R"({"token":""})", std::nullopt},
        {"not a string", R"({"token":12})", std::nullopt},
        {"absent", R"({"status":"verify_email"})", std::nullopt},
        {"not JSON", "token=u_1.abc", std::nullopt},
        {"not an object", R"(["u_1.abc"])", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(account::token_from(c.answer), c.expected);
    }
}

TEST(AccountToken, CarriesTheAccountIdentifierBeforeItsFirstDot) {
    struct Case {
        const char* name;
        std::string token;
        std::optional<std::string> expected;
    };
    // The identifier ends at the first dot, so "u_1.a.b.c" gives "u_1". Something must follow that
    // dot, but nothing is required between the prefix and the dot, so "u_.secret" gives "u_".
    const Case cases[] = {
        {"identifier and secret", "u_8f3k.Zm9vYmFy", "u_8f3k"},
        {"more dots in the secret", "u_1.a.b.c", "u_1"},
        {"just the prefix", "u_.secret", "u_"},
        {"other prefix", "a_1.secret", std::nullopt},
        {"upper-case prefix", "U_1.secret", std::nullopt},
        {"no dot", "u_1secret", std::nullopt},
        {"nothing after the dot", "u_1.", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(account::account_id_of(c.token), c.expected);
    }
}

TEST(AccountUniversityIn, ReadsWhatAnAnswerSaysAboutTheUniversity) {
    using K = account::UniversityWord::Kind;
    using account::University;
    struct Case {
        const char* name;
        std::string answer;
        K kind;
        University university;
    };
    // The typed name counts only beside "other": it is trimmed, and one holding a zero-width space
    // is dropped while "other" stands. Null has a kind of its own because it clears a stored
    // university, whereas an unknown or absent one says nothing and leaves it alone.
    const Case cases[] = {
        {"listed id", R"({"university":"uts","universityOther":"ignored"})", K::Named, {"uts", std::nullopt}},
        {"other with a name",
         R"({"university":"other","universityOther":" Open Uni "})",
         K::Named,
         {"other", "Open Uni"}},
        {"other with a refused name",
         R"({"university":"other","universityOther":"a\u200bb"})",
         K::Named,
         {"other", std::nullopt}},
        {"other without a name", R"({"university":"other"})", K::Named, {"other", std::nullopt}},
        {"null", R"({"university":null})", K::NoUniversity, {}},
        {"unknown id", R"({"university":"oxford"})", K::Nothing, {}},
        {"not a string", R"({"university":3})", K::Nothing, {}},
        {"absent", R"({"token":"u_1.a"})", K::Nothing, {}},
        {"not JSON", "<html>", K::Nothing, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto word = account::university_in(c.answer);
        EXPECT_EQ(word.kind, c.kind);
        // The other kinds carry no university worth comparing; the empty value in their rows just
        // fills the field.
        if (c.kind == K::Named) {
            EXPECT_EQ(word.university, c.university);
        }
    }
}

TEST(AccountKeepSession, WritesTheSessionFileForItsOwnerOnlyAndHoldsIt) {
    DataApp d;
    d.write("machine.json", machine_text());
    // An older file with looser permissions is replaced, not rewritten in place.
    d.write("account.json", session_text("u_1.old", "Old", "old@x.io"));
    std::filesystem::permissions(d.session_file(), std::filesystem::perms(0644));
    LogRecorder log;
    account::Account acc;
    // The answer spells the field universityOther, while the file and the status use
    // university_other.
    const std::string answer =
        R"({"token":"u_7.n3w-s3cr3t","university":"other","universityOther":"Open Uni"})";
    // The name and e-mail come from the caller, as this answer has neither, and the e-mail keeps
    // its capitals. The null pointer means there is no earlier record to fill gaps from.
    auto status = acc.keep_session(d.app, k_machine, answer, "Ada", "Ada@X.io", nullptr);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(status->dump(),
              R"({"machine":")" + std::string(k_machine) +
                  R"(","name":"Ada","email":"Ada@X.io","university":"other","university_other":"Open Uni"})");
    EXPECT_EQ(read_file(d.session_file()),
              "{\n  \"token\": \"u_7.n3w-s3cr3t\",\n  \"name\": \"Ada\",\n  \"email\": \"Ada@X.io\",\n"
              "  \"university\": \"other\",\n  \"university_other\": \"Open Uni\"\n}");
    // Rewriting the old file in place would have left its mode at 0644, so 0600 shows that a new
    // file took its place.
    EXPECT_EQ(mode_of(d.session_file()), 0600u);
    EXPECT_EQ(acc.account_session(d.app), (account::AccountSession{"u_7.n3w-s3cr3t", "u_7", k_machine}));
    // Nothing but the session file itself is left in the folder: no temporary file stays behind.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(d.data()))
        names.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"account.json", "machine.json"}));
    EXPECT_FALSE(log.mentions("n3w-s3cr3t"));
}

TEST(AccountKeepSession, FillsGapsFromThePriorRecordAndTakesTheAnswersUniversity) {
    // The rows below point at this record, so it has to outlive them.
    const account::Record prior{"u_1.old", "Ada", "ada@x.io", "uts", std::nullopt};
    struct Case {
        const char* name;
        std::string answer;
        std::optional<std::string> name_given;
        // Null when there is no earlier record; the name, e-mail and university then stay null
        // unless the call or the answer supplies them.
        const account::Record* prior;
        std::string expected; // Status without the machine
    };
    // A value given with the call wins over the prior's. For the university the answer decides: a
    // known id replaces the prior's, null clears it, and an unknown id such as "mit" leaves "uts"
    // standing.
    const Case cases[] = {
        {"no name or e-mail given keeps the prior's", R"({"token":"u_1.new"})", std::nullopt, &prior,
         R"("name":"Ada","email":"ada@x.io","university":"uts","university_other":null})"},
        {"a given name wins", R"({"token":"u_1.new"})", "Ada L", &prior,
         R"("name":"Ada L","email":"ada@x.io","university":"uts","university_other":null})"},
        {"the answer's university wins", R"({"token":"u_1.new","university":"unsw"})", std::nullopt, &prior,
         R"("name":"Ada","email":"ada@x.io","university":"unsw","university_other":null})"},
        {"a null university clears the prior's", R"({"token":"u_1.new","university":null})", std::nullopt,
         &prior, R"("name":"Ada","email":"ada@x.io","university":null,"university_other":null})"},
        {"an unknown university keeps the prior's", R"({"token":"u_1.new","university":"mit"})", std::nullopt,
         &prior, R"("name":"Ada","email":"ada@x.io","university":"uts","university_other":null})"},
        {"no prior", R"({"token":"u_1.new"})", std::nullopt, nullptr,
         R"("name":null,"email":null,"university":null,"university_other":null})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataApp d;
        account::Account acc;
        // No e-mail is given in these rows, so the one in the status comes from the prior record.
        // The test writes no account.json, so the argument is the source of the old values.
        auto status = acc.keep_session(d.app, k_machine, c.answer, c.name_given, std::nullopt, c.prior);
        ASSERT_TRUE(status.ok()) << status.error();
        EXPECT_EQ(status->dump(), R"({"machine":")" + std::string(k_machine) + "\"," + c.expected);
    }
}

TEST(AccountKeepSession, RefusesAnswersWithoutAUsableTokenAndKeepsTheHeldSession) {
    struct Case {
        const char* name;
        std::string answer;
    };
    // The long token is 4 bytes of prefix and 4093 of filler, 4097 in all. The "x_1.abc" row has
    // an acceptable length but yields no account identifier, so that is refused as well.
    const Case cases[] = {
        {"no token", R"({"name":"Ada"})"},
        {"4097-byte token", R"({"token":"u_1.)" + repeat("t", 4093) + "\"}"},
        {"no account identifier", R"({"token":"x_1.abc"})"},
        {"not JSON", "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataApp d;
        d.write("machine.json", machine_text());
        const std::string before = session_text("u_1.kept", "Ada", "ada@x.io");
        d.write("account.json", before);
        account::Account acc;
        auto status = acc.keep_session(d.app, k_machine, c.answer, "Eve", "eve@x.io", nullptr);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), "account:untrusted");
        // The file must be the same byte for byte, so a refusal comes before anything is written.
        EXPECT_EQ(read_file(d.session_file()), before);
        EXPECT_EQ(acc.account_session(d.app)->token, "u_1.kept");
    }
    // 4096 bytes are kept.
    DataApp d;
    account::Account acc;
    // With 4 and 4092 bytes this token sits exactly on the limit.
    const std::string token = "u_1." + repeat("t", 4092);
    ASSERT_TRUE(acc.keep_session(d.app, k_machine, R"({"token":")" + token + "\"}", std::nullopt,
                                 std::nullopt, nullptr)
                    .ok());
    EXPECT_EQ(acc.account_session(d.app)->token, token);
}

TEST(AccountKeepSession, ASessionThatCannotBeWrittenLeavesTheHeldOneInPlace) {
    DataApp d;
    d.write("machine.json", machine_text());
    d.write("account.json", session_text("u_1.kept", "Ada", "ada@x.io"));
    account::Account acc;
    // The session must be in memory before its file is removed below; otherwise there would be
    // nothing held to fall back on.
    ASSERT_TRUE(acc.account_session(d.app)); // loaded
    // A folder in the file's place cannot be renamed over.
    std::filesystem::remove(d.session_file());
    // Writing a file beneath account.json turns that name into a folder that is not empty.
    d.write("account.json/blocker", "x");
    LogRecorder log;
    auto status = acc.keep_session(d.app, k_machine, R"({"token":"u_2.new"})", "Eve", "eve@x.io", nullptr);
    ASSERT_FALSE(status.ok());
    // A failed write is reported as unavailable, unlike an answer without a usable token, which is
    // untrusted.
    EXPECT_EQ(status.error(), "account:unavailable");
    // The new session may replace the held one only after the write has succeeded, so memory does
    // not run ahead of the disk.
    EXPECT_EQ(acc.account_session(d.app)->token, "u_1.kept");
    const auto warnings = log.texts(tlog::Level::Warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("couldn't write account.json (")) << warnings[0];
    EXPECT_FALSE(log.mentions("u_2.new"));
    // The temporary file has to be removed on failure too, since it would hold the new token.
    for (const auto& e : std::filesystem::directory_iterator(d.data()))
        EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
}
