#include "secrets.h"

#include "support/test_app.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>

namespace {

// An in-memory keyring. The test keeps the state while the keyring owns the backend. A read can be
// held after it has taken its value, so a test can change the item while that read is in flight.
struct FakeState {
    std::map<std::string, std::string> items;
    int reads = 0;
    int stores = 0;
    int erases = 0;
    std::optional<std::string> fail_next; // the next call of any kind fails with this text

    std::promise<void> read_taken;
    std::shared_future<void> release;
    bool hold_next_read = false;
};

class FakeBackend final : public secrets::Backend {
  public:
    explicit FakeBackend(std::shared_ptr<util::Locked<FakeState>> state) : m_state(std::move(state)) {}

    util::Result<std::optional<std::string>> read(std::string_view name) override {
        std::optional<std::string> value;
        std::optional<std::string> failed;
        bool hold = false;
        std::shared_future<void> release;
        m_state->with([&](FakeState& s) {
            ++s.reads;
            failed = std::exchange(s.fail_next, std::nullopt);
            if (auto it = s.items.find(std::string(name)); it != s.items.end())
                value = it->second;
            hold = std::exchange(s.hold_next_read, false);
            if (hold) {
                s.read_taken.set_value();
                release = s.release;
            }
        });
        if (hold)
            release.wait();
        if (failed)
            return util::err(*failed);
        return value;
    }

    util::Result<void> store(std::string_view name, std::string_view value) override {
        return m_state->with([&](FakeState& s) -> util::Result<void> {
            ++s.stores;
            if (auto f = std::exchange(s.fail_next, std::nullopt))
                return util::err(*f);
            s.items[std::string(name)] = std::string(value);
            return {};
        });
    }

    util::Result<void> erase(std::string_view name) override {
        return m_state->with([&](FakeState& s) -> util::Result<void> {
            ++s.erases;
            if (auto f = std::exchange(s.fail_next, std::nullopt))
                return util::err(*f);
            s.items.erase(std::string(name));
            return {};
        });
    }

  private:
    std::shared_ptr<util::Locked<FakeState>> m_state;
};

struct Fixture {
    std::shared_ptr<util::Locked<FakeState>> state = std::make_shared<util::Locked<FakeState>>();
    secrets::Keyring keyring{std::make_unique<FakeBackend>(state)};
    cmd::Table table;
    TestApp app;

    Fixture() { secrets::register_commands(table, keyring); }

    CallResult run(const std::string& name, cmd::Json args) { return call(table, app, name, std::move(args)); }
    int reads() { return state->with([](FakeState& s) { return s.reads; }); }
    int calls() { return state->with([](FakeState& s) { return s.reads + s.stores + s.erases; }); }
    std::optional<std::string> item(const std::string& name) {
        return state->with([&](FakeState& s) -> std::optional<std::string> {
            auto it = s.items.find(name);
            return it == s.items.end() ? std::nullopt : std::optional<std::string>(it->second);
        });
    }
    void put(const std::string& name, const std::string& value) {
        state->with([&](FakeState& s) { s.items[name] = value; });
    }
    void fail_next(const std::string& text) {
        state->with([&](FakeState& s) { s.fail_next = text; });
    }
};

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

TEST(Secrets, ValueAndNameAreCheckedBeforeTheKeyringIsTouched) {
    // 170 three-byte characters and two letters: 512 bytes, far fewer characters.
    const std::string max = repeat("€", 170) + "ab";
    struct Case {
        const char* name;
        const char* command;
        cmd::Json args;
        std::string error; // empty: succeeds
        int keyring_calls;
    };
    const Case cases[] = {
        {"empty value before an unknown name", "secret_set", {{"key", "bogus"}, {"value", ""}},
         "Secret value must not be empty", 0},
        {"blank value", "secret_set", {{"key", "canvas_token"}, {"value", " \n\t "}}, "Secret value must not be empty", 0},
        {"long value before an unknown name", "secret_set", {{"key", "bogus"}, {"value", max + "c"}},
         "Secret value is too long (max 512 bytes)", 0},
        {"513 bytes after trimming", "secret_set", {{"key", "canvas_token"}, {"value", "  " + max + "c  "}},
         "Secret value is too long (max 512 bytes)", 0},
        {"unknown name on store", "secret_set", {{"key", "bogus"}, {"value", "x"}}, "Unknown secret key", 0},
        {"name in another case", "secret_exists", {{"key", "Canvas_token"}}, "Unknown secret key", 0},
        {"unknown name on test", "secret_exists", {{"key", "github_token"}}, "Unknown secret key", 0},
        {"unknown name on delete", "secret_delete", {{"key", "github_token"}}, "Unknown secret key", 0},
        {"value missing from the call", "secret_set", {{"key", "canvas_token"}},
         "invalid args `value` for command `secret_set`: command secret_set missing required key value", 0},
        {"512 bytes after trimming", "secret_set", {{"key", "canvas_token"}, {"value", " \n" + max + "\t"}}, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto r = f.run(c.command, c.args);
        ASSERT_TRUE(r.handled);
        if (c.error.empty())
            EXPECT_TRUE(r.ok()) << r.error();
        else
            EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(f.calls(), c.keyring_calls);
    }
    Fixture f;
    ASSERT_TRUE(f.run("secret_set", {{"key", "canvas_token"}, {"value", " \n" + max + "\t"}}).ok());
    EXPECT_EQ(f.item("canvas_token"), max);
}

TEST(Secrets, StoredValueIsTrimmedAndReadBack) {
    Fixture f;
    ASSERT_TRUE(f.run("secret_set", {{"key", "anthropic_api_key"}, {"value", " \n sk-ant-123 \t\n"}}).ok());
    EXPECT_EQ(f.item("anthropic_api_key"), "sk-ant-123");
    auto value = f.keyring.get("anthropic_api_key");
    ASSERT_TRUE(value.ok()) << value.error();
    EXPECT_EQ(*value, "sk-ant-123");
    EXPECT_EQ(f.run("secret_exists", {{"key", "anthropic_api_key"}}).json(), true);
}

TEST(Secrets, CachedAbsenceIsClearedByAStore) {
    Fixture f;
    EXPECT_EQ(f.run("secret_exists", {{"key", "canvas_token"}}).json(), false);
    EXPECT_EQ(f.run("secret_exists", {{"key", "canvas_token"}}).json(), false);
    EXPECT_EQ(f.reads(), 1) << "the second test is answered from memory";
    ASSERT_TRUE(f.run("secret_set", {{"key", "canvas_token"}, {"value", "7~abc"}}).ok());
    EXPECT_EQ(f.run("secret_exists", {{"key", "canvas_token"}}).json(), true);
    EXPECT_EQ(f.reads(), 2);
}

TEST(Secrets, DeletingAMissingItemSucceedsAndForgetsTheCachedValue) {
    Fixture f;
    auto never_stored = f.run("secret_delete", {{"key", "xai_api_key"}});
    ASSERT_TRUE(never_stored.ok()) << never_stored.error();
    EXPECT_TRUE(never_stored.json().is_null());

    f.put("openai_api_key", "sk-1");
    EXPECT_EQ(*f.keyring.get("openai_api_key"), "sk-1");
    ASSERT_TRUE(f.run("secret_delete", {{"key", "openai_api_key"}}).ok());
    EXPECT_EQ(*f.keyring.get("openai_api_key"), std::nullopt);
    EXPECT_EQ(f.reads(), 2);
}

TEST(Secrets, ItemOfOnlyWhiteSpaceReadsAsAbsentAndStoredPaddingIsTrimmed) {
    Fixture f;
    f.put("gemini_api_key", " \n\t\u3000");
    f.put("canvas_token", "\n7~token \n");
    EXPECT_EQ(f.run("secret_exists", {{"key", "gemini_api_key"}}).json(), false);
    EXPECT_EQ(*f.keyring.get("canvas_token"), "7~token");
}

TEST(Secrets, FailedReadsAreNotCachedAndKeepTheirWording) {
    Fixture f;
    f.put("canvas_token", "7~abc");
    f.fail_next(secrets::unavailable("The name org.freedesktop.secrets was not provided by any .service files"));
    EXPECT_EQ(f.run("secret_exists", {{"key", "canvas_token"}}).error(),
              "Couldn't access platform secure storage: The name org.freedesktop.secrets was not provided by any "
              ".service files");
    EXPECT_EQ(f.run("secret_exists", {{"key", "canvas_token"}}).json(), true);
    EXPECT_EQ(f.reads(), 2);

    f.put("xai_api_key", "bad \xff bytes");
    EXPECT_EQ(f.keyring.get("xai_api_key").error(), "Data is not UTF-8 encoded");
    EXPECT_EQ(f.keyring.get("xai_api_key").error(), "Data is not UTF-8 encoded");
    EXPECT_EQ(f.reads(), 4);
}

TEST(Secrets, FailedStoreKeepsTheCacheAndFailedDeleteForgetsIt) {
    Fixture f;
    f.put("canvas_token", "old");
    EXPECT_EQ(*f.keyring.get("canvas_token"), "old");
    f.fail_next(secrets::failure("The operation was refused"));
    EXPECT_EQ(f.run("secret_set", {{"key", "canvas_token"}, {"value", "new"}}).error(),
              "Platform secure storage failure: The operation was refused");
    EXPECT_EQ(*f.keyring.get("canvas_token"), "old");
    EXPECT_EQ(f.reads(), 1);

    f.fail_next(secrets::failure("The operation was refused"));
    EXPECT_EQ(f.run("secret_delete", {{"key", "canvas_token"}}).error(),
              "Platform secure storage failure: The operation was refused");
    EXPECT_EQ(*f.keyring.get("canvas_token"), "old");
    EXPECT_EQ(f.reads(), 2) << "a delete that reached the keyring makes the next read ask again";
}

// A read that took the old value before a store or delete of the same name finished must not put that
// old value into the cache afterwards.
TEST(Secrets, ReadOverlappingAChangeOfTheSameNameDoesNotCacheTheOldValue) {
    struct Case {
        const char* name;
        bool remove; // delete rather than store
        std::optional<std::string> after;
    };
    const Case cases[] = {
        {"store", false, "new"},
        {"delete", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.put("canvas_token", "old");
        std::promise<void> release;
        std::future<void> taken = f.state->with([&](FakeState& s) {
            s.hold_next_read = true;
            s.release = release.get_future().share();
            return s.read_taken.get_future();
        });
        auto reader = std::async(std::launch::async, [&] { return f.keyring.get("canvas_token"); });
        taken.wait();
        if (c.remove)
            ASSERT_TRUE(f.keyring.secret_delete("canvas_token").ok());
        else
            ASSERT_TRUE(f.keyring.secret_set("canvas_token", "new").ok());
        release.set_value();
        auto in_flight = reader.get();
        ASSERT_TRUE(in_flight.ok());
        EXPECT_EQ(*in_flight, "old") << "the overlapping read answers what it read";

        auto next = f.keyring.get("canvas_token");
        ASSERT_TRUE(next.ok());
        EXPECT_EQ(*next, c.after);
        EXPECT_EQ(f.reads(), 2);
        EXPECT_EQ(*f.keyring.get("canvas_token"), c.after);
        EXPECT_EQ(f.reads(), 2) << "a read after the change is cached again";
    }
}

TEST(Secrets, ReadsOfOtherNamesAreNotHeldUpByASlowRead) {
    Fixture f;
    f.put("canvas_token", "7~abc");
    f.put("anthropic_api_key", "sk-ant");
    EXPECT_EQ(*f.keyring.get("anthropic_api_key"), "sk-ant");
    std::promise<void> release;
    std::future<void> taken = f.state->with([&](FakeState& s) {
        s.hold_next_read = true;
        s.release = release.get_future().share();
        return s.read_taken.get_future();
    });
    auto slow = std::async(std::launch::async, [&] { return f.keyring.get("canvas_token"); });
    taken.wait();
    // The slow read holds no lock: a cached name answers while it waits.
    EXPECT_EQ(*f.keyring.get("anthropic_api_key"), "sk-ant");
    release.set_value();
    EXPECT_EQ(*slow.get(), "7~abc");
}

TEST(Secrets, AKeyringWithoutABackendFailsAsUnavailable) {
    secrets::Keyring keyring;
    auto r = keyring.get("canvas_token");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Couldn't access platform secure storage: no keyring has been set up");
    EXPECT_EQ(keyring.get("bogus").error(), "Unknown secret key");
}
