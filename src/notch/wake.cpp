/*
 * Opens a private system bus connection without blocking and turns the login manager's
 * end-of-sleep signal into a call of on_wake. The constructor starts the connect; its completion
 * hands the connection to State::connected, which watches the owner of the login manager's name
 * and subscribes to the signal. Both callbacks share State: the watch keeps `manager` current, and
 * the signal handler checks each sender against it through is_wake. They hold a raw State pointer,
 * so State's destructor removes them before the connection goes.
 */
#include "notch/wake.h"

#include <gio/gio.h>

namespace notch {
namespace {

constexpr const char* k_login = "org.freedesktop.login1";
constexpr const char* k_manager_interface = "org.freedesktop.login1.Manager";
constexpr const char* k_manager_path = "/org/freedesktop/login1";

} // namespace

// The empty check matters because a missing sender is passed as "" too and would equal a manager
// not yet known. With sender and manager both ":1.4" and type "(b)", starting false gives true and
// starting true gives false.
bool is_wake(const std::string& sender, const std::string& manager, const std::string& signature,
             bool starting) {
    return !manager.empty() && sender == manager && signature == "(b)" && !starting;
}

struct WakeWatch::State {
    std::function<void()> on_wake;
    GCancellable* cancel = g_cancellable_new();
    GDBusConnection* bus = nullptr;
    guint subscription = 0;
    guint watch = 0;
    std::string manager;
    bool connecting = true;

    ~State() {
        // A connect may still be in flight. Its callback runs later all the same, but finds the
        // weak reference expired.
        g_cancellable_cancel(cancel);
        g_object_unref(cancel);
        if (!bus)
            return;
        // Neither callback runs once its subscription is gone.
        if (watch)
            g_bus_unwatch_name(watch);
        if (subscription)
            g_dbus_connection_signal_unsubscribe(bus, subscription);
        g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
        g_object_unref(bus);
    }

    void connected(GDBusConnection* connection) {
        bus = connection;
        // Signals are taken from any sender and checked against the owner of the login manager's name as
        // seen here: a match on the name alone would let through a signal sent straight to this connection
        // by anyone (older GDBus releases do not check that themselves).
        watch = g_bus_watch_name_on_connection(
            bus, k_login, G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar* owner, gpointer self) {
                // Until this first runs, manager is empty and is_wake turns down every signal.
                static_cast<State*>(self)->manager = owner ? owner : "";
            },
            [](GDBusConnection*, const gchar*, gpointer self) { static_cast<State*>(self)->manager.clear(); },
            this, nullptr);
        subscription = g_dbus_connection_signal_subscribe(
            bus, nullptr, k_manager_interface, "PrepareForSleep", k_manager_path, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
               GVariant* args, gpointer self) {
                auto* state = static_cast<State*>(self);
                const char* type = g_variant_get_type_string(args);
                // Stays TRUE when the arguments have another type, so they cannot read as a wake,
                // and g_variant_get is not called with a format that doesn't match.
                gboolean starting = TRUE;
                if (g_variant_is_of_type(args, G_VARIANT_TYPE("(b)")))
                    g_variant_get(args, "(b)", &starting);
                if (is_wake(sender ? sender : "", state->manager, type, starting))
                    state->on_wake();
            },
            this, nullptr);
    }
};

WakeWatch::WakeWatch(std::function<void()> on_wake) : m_state(std::make_shared<State>()) {
    m_state->on_wake = std::move(on_wake);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!address) {
        m_state->connecting = false;
        return;
    }
    // The answer may come after this watch is gone: it holds only a weak reference.
    g_dbus_connection_new_for_address(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, m_state->cancel,
        [](GObject*, GAsyncResult* result, gpointer data) {
            // Takes back the heap-allocated weak_ptr, so it is freed on every path, failure and
            // cancellation included.
            std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
            GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, nullptr);
            // The strong reference lasts to the end of the callback, so State cannot go away
            // during connected().
            auto state = weak->lock();
            if (state)
                state->connecting = false;
            if (!bus)
                return;
            if (state) {
                state->connected(bus);
            } else {
                // The connect succeeded after the watch was dropped: no State will own this
                // reference, so it is released here.
                g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
                g_object_unref(bus);
            }
        },
        new std::weak_ptr<State>(m_state));
    g_free(address);
}

WakeWatch::~WakeWatch() = default;

bool WakeWatch::connecting() const {
    return m_state->connecting;
}

bool WakeWatch::listening() const {
    // Set once connected() has subscribed, whether or not a login manager owns its name; manager()
    // tells that.
    return m_state->subscription != 0;
}

std::string WakeWatch::name() const {
    const char* own = m_state->bus ? g_dbus_connection_get_unique_name(m_state->bus) : nullptr;
    return own ? own : "";
}

std::string WakeWatch::manager() const {
    return m_state->manager;
}

} // namespace notch
