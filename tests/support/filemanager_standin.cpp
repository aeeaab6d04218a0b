// A stand-in for the desktop's file manager on the session bus: owns org.freedesktop.FileManager1 and
// appends each ShowItems call to a file, one JSON object per line ({"uris": [...], "startup": "..."}).
// An end-to-end test starts it for as long as it wants a file manager to be there.
// usage: tuvora-filemanager-standin RECORD_FILE   (prints "ready" once it owns the name)
#include "support/bus_standin.h"

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr const char* k_interface = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)";

std::string g_record;

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer) {
    if (std::string(method) != "ShowItems") {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED, "no %s", method);
        return;
    }
    GVariantIter* iter = nullptr;
    const char* startup = nullptr;
    g_variant_get(params, "(as&s)", &iter, &startup);
    nlohmann::json uris = nlohmann::json::array();
    const char* uri = nullptr;
    while (g_variant_iter_next(iter, "&s", &uri))
        uris.push_back(uri);
    g_variant_iter_free(iter);
    const nlohmann::json line = {{"uris", uris}, {"startup", startup}};
    std::ofstream(g_record, std::ios::app) << line.dump() << '\n';
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tuvora-filemanager-standin RECORD_FILE\n");
        return 2;
    }
    g_record = argv[1];
    return run_bus_standin("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", k_interface, on_call);
}
