// A stand-in for the desktop's notification service on the session bus. It owns
// org.freedesktop.Notifications, says it reads markup in bodies (as most desktops' servers do), and
// appends every notification it is asked to show to a file, one JSON object per line with the
// sender's process id, since every end-to-end test of a run shares one bus.
// usage: tuvora-notify-standin RECORD_FILE   (prints "ready" once it owns the name)
#include "support/bus_standin.h"

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Answers notification calls on the session bus and keeps a record of them for a test to read.
// main stores the record path and hands this interface and on_call to run_bus_standin, which
// passes calls in. For Notify, on_call asks the bus for the sender's process id, appends a JSON
// line, and then replies with a fresh id. The signals are declared here, but on_call emits
// neither.
constexpr const char* k_interface = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

std::string g_record;
// Incremented before use, so the first notification gets id 1; the notification specification does
// not allow 0.
guint32 g_next = 0;

// Blocks the calling handler for up to 5000 ms while the bus answers. If the call fails, for
// instance because the sender has already left the bus, the result is 0 and the notification is
// still recorded, with pid 0.
guint32 sender_pid(GDBusConnection* bus, const char* sender) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                  g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    guint32 pid = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
    }
    return pid;
}

void on_call(GDBusConnection* bus, const char* sender, const char*, const char*, const char* method,
             GVariant* params, GDBusMethodInvocation* invocation, gpointer) {
    const std::string name = method;
    if (name == "GetCapabilities") {
        // The null entry ends the list for the ^as format, which copies the strings, so a local
        // array is enough.
        const char* caps[] = {"body", "body-markup", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(ssss)", "stand-in", "tuvora tests", "1", "1.2"));
    } else if (name == "CloseNotification") {
        // A null value sends an empty reply. Closing adds nothing to the record.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "Notify") {
        const char* app = nullptr;
        const char* summary = nullptr;
        const char* body = nullptr;
        // Indexes follow the Notify signature: 0 is the application name, 3 the summary and 4 the
        // body; the other arguments are not read. The &s format borrows the text from params, so
        // nothing here is freed.
        g_variant_get_child(params, 0, "&s", &app);
        g_variant_get_child(params, 3, "&s", &summary);
        g_variant_get_child(params, 4, "&s", &body);
        const nlohmann::json line = {
            {"pid", sender_pid(bus, sender)}, {"app", app}, {"summary", summary}, {"body", body}};
        // The temporary stream closes at the end of this statement, before the reply goes out, so
        // a sender that has its id can already find the line in the file. Append mode keeps
        // earlier lines, and the body is stored with its markup as received.
        std::ofstream(g_record, std::ios::app) << line.dump() << '\n';
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++g_next));
    } else {
        // An error reply ends the call at once; with no reply the caller would wait for its
        // timeout.
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no %s",
                                              method);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tuvora-notify-standin RECORD_FILE\n");
        return 2;
    }
    // Set before the bus starts delivering calls, since on_call opens this path for each
    // notification.
    g_record = argv[1];
    return run_bus_standin("org.freedesktop.Notifications", "/org/freedesktop/Notifications", k_interface, on_call);
}
