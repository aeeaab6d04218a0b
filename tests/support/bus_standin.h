// The frame of a stand-in service on the session bus: owns `name`, serves one interface at `path`
// through `on_call`, prints "ready" once it owns the name and runs until it loses the name.
#pragma once

#include <gio/gio.h>

#include <cstdio>

inline int run_bus_standin(const char* name, const char* path, const char* interface_xml,
                           GDBusInterfaceMethodCallFunc on_call) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
    static GDBusInterfaceVTable vtable{};
    vtable.method_call = on_call;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    struct Ctx {
        GDBusNodeInfo* node;
        const char* path;
        GMainLoop* loop;
    } ctx{node, path, loop};
    g_bus_own_name(
        G_BUS_TYPE_SESSION, name, G_BUS_NAME_OWNER_FLAGS_REPLACE,
        [](GDBusConnection* bus, const char*, gpointer data) {
            auto* c = static_cast<Ctx*>(data);
            g_dbus_connection_register_object(bus, c->path, c->node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
        },
        [](GDBusConnection*, const char*, gpointer) {
            std::printf("ready\n");
            std::fflush(stdout);
        },
        [](GDBusConnection*, const char*, gpointer data) { g_main_loop_quit(static_cast<Ctx*>(data)->loop); },
        &ctx, nullptr);
    g_main_loop_run(loop);
    g_dbus_node_info_unref(node);
    return 1;
}
