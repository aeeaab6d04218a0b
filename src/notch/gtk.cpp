/*
 * Reads the monitors from GDK afresh on each call and answers placement questions from that list.
 * The point lookup relies on the list's order for its fallback, and checks the thread before it
 * touches GDK. Turning dropped URIs into paths is separate and uses GLib alone.
 */
#include "notch/gtk.h"

#include "notch/chassis.h"

#include <gdk/gdk.h>
#include <glib.h>

#include <algorithm>
#include <string_view>

namespace notch::gtk {
namespace {

companion::Area area_of(const GdkRectangle& r) { return {double(r.x), double(r.y), double(r.width), double(r.height)}; }

} // namespace

std::vector<ScreenInfo> screens() {
    std::vector<ScreenInfo> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return out;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    const int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display, i);
        if (!m)
            continue;
        GdkRectangle frame{}, work{};
        gdk_monitor_get_geometry(m, &frame);
        gdk_monitor_get_workarea(m, &work);
        ScreenInfo info{area_of(frame), area_of(work), m == primary, std::max(gdk_monitor_get_scale_factor(m), 1)};
        // Putting the primary in front is what makes front() the right fallback in
        // visible_area_at.
        if (info.primary)
            out.insert(out.begin(), info);
        else
            out.push_back(info);
    }
    return out;
}

std::optional<companion::Area> visible_area_at(double x, double y) {
    // GDK is for the main thread only: the one that owns the main context, or may take it while the
    // loop is not running yet (during set-up).
    GMainContext* main_context = g_main_context_default();
    // Acquiring succeeds for the owner too and is counted, so the release below leaves a running
    // loop's ownership intact.
    if (!g_main_context_acquire(main_context))
        return std::nullopt;
    g_main_context_release(main_context);
    const auto all = screens();
    if (all.empty())
        return std::nullopt;
    for (const auto& s : all) {
        const auto& f = s.frame;
        // The right and bottom edges are excluded, so x = 1920 between two side-by-side screens
        // belongs only to the second.
        if (x >= f.x && x < f.x + f.w && y >= f.y && y < f.y + f.h)
            return s.visible;
    }
    return all.front().visible;
}

std::vector<std::string> local_paths(const std::vector<std::string>& uris) {
    std::vector<std::string> paths;
    for (const auto& u : uris) {
        gchar* host = nullptr;
        gchar* path = g_filename_from_uri(u.c_str(), &host, nullptr);
        // GLib returns a null path for a URI it cannot convert, and that entry is skipped.
        if (path && (!host || !*host || std::string_view(host) == "localhost"))
            paths.emplace_back(path);
        g_free(path);
        g_free(host);
    }
    return first_paths(std::move(paths));
}

} // namespace notch::gtk
