// A message bus of the test's own, set up like the system bus: anyone may listen and send signals, but
// only the names listed may be owned and method calls reach only the bus itself and the Peer interface.
// `address()` is what DBUS_SYSTEM_BUS_ADDRESS (or DBUS_SESSION_BUS_ADDRESS) takes; the daemon ends with
// the object.
#pragma once

#include "support/temp_dir.h"

#include <gio/gio.h>

#include <csignal>
#include <initializer_list>
#include <string>

class PrivateBus {
    static constexpr const char* k_config = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
@OWNERS@
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_interface="org.freedesktop.DBus.Peer"/>
  </policy>
</busconfig>
)";

  public:
    explicit PrivateBus(std::initializer_list<const char*> ownable) {
        std::string owners;
        for (const char* name : ownable)
            owners += std::string("    <allow own=\"") + name + "\"/>\n";
        std::string text = k_config;
        text.replace(text.find("@OWNERS@"), 8, owners);
        text.replace(text.find("@SOCKET@"), 8, (m_dir.path() / "bus").string());
        const auto config = m_dir.write("bus.conf", text);
        GError* error = nullptr;
        m_daemon =
            g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon", "--nofork",
                             "--print-address=1", ("--config-file=" + config.string()).c_str(), nullptr);
        if (!m_daemon) {
            m_failure = error ? error->message : "dbus-daemon did not start";
            g_clear_error(&error);
            return;
        }
        GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_daemon));
        gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, &error);
        if (line)
            m_address = line;
        else
            m_failure = error ? error->message : "dbus-daemon gave no address";
        g_free(line);
        g_clear_error(&error);
        g_object_unref(out);
    }
    ~PrivateBus() {
        if (!m_daemon)
            return;
        g_subprocess_send_signal(m_daemon, SIGTERM);
        g_subprocess_wait(m_daemon, nullptr, nullptr);
        g_object_unref(m_daemon);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon did not start; `failure()` says why.
    const std::string& address() const { return m_address; }
    const std::string& failure() const { return m_failure; }

    // A new connection of its own to this bus, or null.
    GDBusConnection* connect() const {
        return g_dbus_connection_new_for_address_sync(
            m_address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }

  private:
    TempDir m_dir;
    GSubprocess* m_daemon = nullptr;
    std::string m_address;
    std::string m_failure;
};
