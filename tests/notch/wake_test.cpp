// The wake from a system sleep, heard on a private bus set up like the system bus: a stand-in login
// manager owns its name and announces the sleep, and a stranger sends the same signal, to everyone and
// straight to the watcher.
#include "notch/wake.h"

#include "support/private_bus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

using notch::WakeWatch;

namespace {

constexpr const char* k_login = "org.freedesktop.login1";

// One connection of its own on the bus: the stand-in login manager, or a stranger.
class Sender {
  public:
    explicit Sender(const PrivateBus& bus) : m_bus(bus.connect()) {}
    ~Sender() {
        if (m_bus) {
            g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
            g_object_unref(m_bus);
        }
    }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    bool connected() const { return m_bus != nullptr; }
    std::string name() const { return g_dbus_connection_get_unique_name(m_bus); }

    // Takes the login manager's name; true once it is the owner.
    bool own() { return call_bus("RequestName", g_variant_new("(su)", k_login, 4u)) == 1; }
    bool release() { return call_bus("ReleaseName", g_variant_new("(s)", k_login)) == 1; }

    // PrepareForSleep, to everyone (`to` empty) or to one connection; `args` is the signal's body.
    void announce(GVariant* args, const std::string& to = {}) {
        g_dbus_connection_emit_signal(m_bus, to.empty() ? nullptr : to.c_str(), "/org/freedesktop/login1",
                                      "org.freedesktop.login1.Manager", "PrepareForSleep", args, nullptr);
    }

    // A round trip to `who`: its answer comes after every message this connection sent it before.
    void ping(const std::string& who) {
        GVariant* reply =
            g_dbus_connection_call_sync(m_bus, who.c_str(), "/", "org.freedesktop.DBus.Peer", "Ping", nullptr,
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
        EXPECT_NE(reply, nullptr) << "no answer to a ping from " << who;
        if (reply)
            g_variant_unref(reply);
    }

  private:
    guint32 call_bus(const char* method, GVariant* args) {
        GVariant* reply = g_dbus_connection_call_sync(
            m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
        guint32 answer = 0;
        if (reply) {
            g_variant_get(reply, "(u)", &answer);
            g_variant_unref(reply);
        }
        return answer;
    }

    GDBusConnection* m_bus;
};

// Runs the main context until `done` holds, or fails after ten seconds.
bool until(const std::function<bool()>& done) {
    bool late = false;
    const guint timer = g_timeout_add_seconds(
        10,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &late);
    while (!done() && !late)
        g_main_context_iteration(nullptr, TRUE);
    if (!late)
        g_source_remove(timer);
    return done();
}

// Everything already waiting on the main context.
void drain() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

class NotchWake : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(m_bus.address().empty()) << m_bus.failure();
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus.address().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }

    PrivateBus m_bus{k_login};
};

TEST(NotchWakeSignal, OnlyTheManagersEndOfSleepIsAWake) {
    struct Case {
        const char* sender;
        const char* manager;
        const char* signature;
        bool starting;
        bool wake;
    };
    const Case cases[] = {
        {":1.4", ":1.4", "(b)", false, true},  // the manager, waking
        {":1.4", ":1.4", "(b)", true, false},  // the manager, going to sleep
        {":1.9", ":1.4", "(b)", false, false}, // someone else
        {":1.4", "", "(b)", false, false},     // no manager on the bus
        {"", "", "(b)", false, false},
        {":1.4", ":1.4", "(s)", false, false}, // not the manager's signal's arguments
        {":1.4", ":1.4", "(bb)", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(notch::is_wake(c.sender, c.manager, c.signature, c.starting), c.wake)
            << c.sender << " / " << c.manager << " " << c.signature << " " << c.starting;
}

TEST_F(NotchWake, TheManagersWakeIsReportedOnceAndStrangersAreIgnored) {
    Sender manager(m_bus), stranger(m_bus);
    ASSERT_TRUE(manager.connected() && stranger.connected());
    int wakes = 0;
    WakeWatch watch([&] { ++wakes; });
    ASSERT_TRUE(until([&] { return watch.listening(); }));
    ASSERT_TRUE(manager.own());
    ASSERT_TRUE(until([&] { return watch.manager() == manager.name(); }));

    struct Case {
        const char* what;
        Sender* from;
        bool direct; // sent straight to the watcher rather than to everyone
        GVariant* (*args)();
        int wakes;
    };
    const Case cases[] = {
        {"the manager going to sleep", &manager, false, [] { return g_variant_new("(b)", TRUE); }, 0},
        {"the manager waking", &manager, false, [] { return g_variant_new("(b)", FALSE); }, 1},
        {"the manager waking, told directly", &manager, true, [] { return g_variant_new("(b)", FALSE); }, 1},
        {"the manager with other arguments", &manager, false, [] { return g_variant_new("(s)", "awake"); },
         0},
        {"a stranger's wake to everyone", &stranger, false, [] { return g_variant_new("(b)", FALSE); }, 0},
        {"a stranger's wake sent to the watcher", &stranger, true, [] { return g_variant_new("(b)", FALSE); },
         0},
    };
    for (const auto& c : cases) {
        wakes = 0;
        c.from->announce(c.args(), c.direct ? watch.name() : std::string());
        // The answer comes after the signal reached the watcher's connection, which has queued its
        // handling on the main context by then.
        c.from->ping(watch.name());
        drain();
        EXPECT_EQ(wakes, c.wakes) << c.what;
    }
}

TEST_F(NotchWake, AManagerThatLeftIsNoLongerBelieved) {
    Sender former(m_bus), current(m_bus);
    int wakes = 0;
    WakeWatch watch([&] { ++wakes; });
    ASSERT_TRUE(until([&] { return watch.listening(); }));
    // The manager may come after the watch started.
    ASSERT_TRUE(former.own());
    ASSERT_TRUE(until([&] { return watch.manager() == former.name(); }));
    ASSERT_TRUE(former.release());
    ASSERT_TRUE(until([&] { return watch.manager().empty(); }));

    former.announce(g_variant_new("(b)", FALSE), watch.name());
    former.ping(watch.name());
    drain();
    EXPECT_EQ(wakes, 0);

    ASSERT_TRUE(current.own());
    ASSERT_TRUE(until([&] { return watch.manager() == current.name(); }));
    former.announce(g_variant_new("(b)", FALSE), watch.name());
    former.ping(watch.name());
    current.announce(g_variant_new("(b)", FALSE));
    current.ping(watch.name());
    drain();
    EXPECT_EQ(wakes, 1);
}

TEST(NotchWakeBus, WithoutASystemBusNothingIsReported) {
    TempDir dir;
    const std::string nowhere = "unix:path=" + (dir.path() / "no-bus").string();
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", nowhere.c_str(), 1);
    WakeWatch watch([] { ADD_FAILURE() << "no wake without a bus"; });
    EXPECT_TRUE(until([&] { return !watch.connecting(); }));
    EXPECT_FALSE(watch.listening());
    EXPECT_EQ(watch.name(), "");
    EXPECT_EQ(watch.manager(), "");
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

} // namespace
