/*
 * Shows the overlay model in a transparent GTK popup and feeds mouse events back into it. Public
 * calls other than round_card are posted through the shell, change the model, and then run sync,
 * which compares the model's state with what the window currently shows and applies the
 * difference: position, input, visibility, animation and repaint. render paints into an off-screen
 * surface, shapes the window and publishes the painted boxes; the draw handler merely copies that
 * surface. Two modes run throughout: with a compositor the window is see-through and hidden when
 * idle, without one it is cut to its painted pixels and stays mapped.
 */
#include "point/gtk.h"

#include "point/overlay.h"
#include "point/paint.h"
#include "point/painted.h"
#include "shell/shell.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cmath>

namespace point::gtk {

namespace {

// A steady clock, so a change of the system time cannot make animations jump. Model calls, ticks
// and painting take their time from here and can be compared.
double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Without a display the list is empty, and card_place receives it that way.
std::vector<Rect> monitors() {
    std::vector<Rect> out;
    GdkDisplay* d = gdk_display_get_default();
    if (!d)
        return out;
    int n = gdk_display_get_n_monitors(d);
    for (int i = 0; i < n; ++i) {
        GdkRectangle g{};
        gdk_monitor_get_geometry(gdk_display_get_monitor(d, i), &g);
        out.push_back({double(g.x), double(g.y), double(g.width), double(g.height)});
    }
    // The primary first, as the overlay's list expects.
    if (GdkMonitor* p = gdk_display_get_primary_monitor(d)) {
        GdkRectangle g{};
        gdk_monitor_get_geometry(p, &g);
        Rect r{double(g.x), double(g.y), double(g.width), double(g.height)};
        // The primary is recognised by its geometry and swapped to the front; the monitor that was
        // there takes its old position.
        for (std::size_t i = 0; i < out.size(); ++i)
            if (out[i] == r) {
                std::swap(out[0], out[i]);
                break;
            }
    }
    return out;
}

class Panel final : public Overlay, public std::enable_shared_from_this<Panel> {
  public:
    // Nothing is posted here: weak_from_this yields nothing until a shared_ptr owns the panel, so
    // building the window waits for install.
    Panel(shell::Shell& sh, std::function<void(std::vector<Pointer>)> lasso_done)
        : m_sh(sh), m_lasso_done(std::move(lasso_done)), m_model(overlay::Env{monitors, paint::measure}, now_ms()) {}

    void install() override {
        post([](Panel& p) { p.build(); });
    }
    // Runs at once, unlike its neighbours, which are posted: the visual has to be set before GTK
    // realizes the card, because a later change does not recreate its window.
    void round_card() override {
        // Called on the main thread right after the card is built.
        GtkWidget* w = m_sh.gtk_window(k_card);
        if (!w)
            return;
        // Without a compositor a transparent window shows black: the card then stays opaque.
        GdkScreen* screen = gtk_widget_get_screen(w);
        if (!gdk_screen_is_composited(screen))
            return;
        if (GdkVisual* v = gdk_screen_get_rgba_visual(screen))
            gtk_widget_set_visual(w, v);
        gtk_widget_set_app_paintable(w, TRUE);
        // The web view paints its own background over the window, so that has to be cleared as
        // well for the corners to show through.
        if (WebKitWebView* view = m_sh.web_view(k_card)) {
            GdkRGBA clear{0, 0, 0, 0};
            webkit_web_view_set_background_color(view, &clear);
        }
    }
    void lasso_reset() override {
        step([](overlay::Overlay& o, double) { o.lasso_reset(); });
    }
    void follow() override {
        step([](overlay::Overlay& o, double) { o.follow(); });
    }
    void face(Face f) override {
        step([f](overlay::Overlay& o, double now) { o.face(f, now); });
    }
    void catching(bool on) override {
        step([on](overlay::Overlay& o, double) { o.catching(on); });
    }
    void face_near(const Rect& r) override {
        step([r](overlay::Overlay& o, double now) { o.face_near(r, now); });
    }
    void face_at(const Pointer& p) override {
        step([p](overlay::Overlay& o, double now) { o.face_at(p, now); });
    }
    void hover(const std::optional<Rect>& r) override {
        step([r](overlay::Overlay& o, double) { o.hover(r); });
    }
    void clear() override {
        step([](overlay::Overlay& o, double) { o.clear(); });
    }
    void marks(const std::vector<MarkGeom>& m, bool dim) override {
        step([m, dim](overlay::Overlay& o, double now) { o.marks(m, dim, now); });
    }
    void caption(const std::optional<std::string>& text, std::uint8_t tone) override {
        step([text, tone](overlay::Overlay& o, double now) { o.caption(text, caption::Tone(tone), now); });
    }
    void card(const Rect& near, double w, double h, bool focus) override {
        post([near, w, h, focus](Panel& p) { p.place_card(near, w, h, focus); });
    }
    // Withdraws the focus permission too. place_card can grant it but does not revoke it, so a
    // card shown later without focus would otherwise still accept it.
    void hide_card() override {
        post([](Panel& p) {
            if (GtkWidget* w = p.m_sh.gtk_window(k_card)) {
                gtk_widget_hide(w);
                gtk_window_set_accept_focus(GTK_WINDOW(w), FALSE);
            }
        });
    }

  private:
    // The queued call holds a weak reference, so it neither keeps the panel alive nor runs once
    // the panel is gone.
    template <typename F> void post(F f) {
        std::weak_ptr<Panel> weak = weak_from_this();
        m_sh.post_main([weak, f = std::move(f)] {
            if (auto p = weak.lock())
                f(*p);
        });
    }
    // The route for model changes: apply the change, then let sync bring the window in line. Calls
    // that run before build has made the window are dropped, not saved.
    template <typename F> void step(F f) {
        post([f = std::move(f)](Panel& p) {
            if (!p.m_window)
                return;
            f(p.m_model, now_ms());
            p.sync();
        });
    }

    // Creates the window once; a second install finds it and returns.
    void build() {
        if (m_window)
            return;
        // A popup window bypasses the window manager, which lets the panel sit exactly over a
        // screen without decoration.
        m_window = gtk_window_new(GTK_WINDOW_POPUP);
        GtkWindow* win = GTK_WINDOW(m_window);
        gtk_window_set_decorated(win, FALSE);
        gtk_window_set_accept_focus(win, FALSE);
        gtk_window_set_focus_on_map(win, FALSE);
        gtk_window_set_skip_taskbar_hint(win, TRUE);
        gtk_window_set_skip_pager_hint(win, TRUE);
        gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
        gtk_widget_set_app_paintable(m_window, TRUE);
        GdkScreen* screen = gtk_widget_get_screen(m_window);
        if (GdkVisual* v = gdk_screen_get_rgba_visual(screen))
            gtk_widget_set_visual(m_window, v);
        // GTK delivers just the events a widget asks for; without this mask the lasso handlers
        // below would stay silent.
        gtk_widget_add_events(m_window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
        // Returning TRUE stops GTK's own drawing from running after the copy.
        g_signal_connect(m_window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
                             static_cast<Panel*>(self)->blit(cr);
                             return TRUE;
                         }),
                         this);
        // Lasso phases are 0 for press, 1 for drag and 2 for release. Root coordinates are passed
        // on, so the model gets desktop positions and not positions within the panel.
        g_signal_connect(m_window, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) -> gboolean {
                             if (e->button == 1)
                                 static_cast<Panel*>(self)->mouse(0, e->x_root, e->y_root);
                             return TRUE;
                         }),
                         this);
        // Motion counts just while the left button is held, so plain hovering does not reach the
        // lasso.
        g_signal_connect(m_window, "motion-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventMotion* e, gpointer self) -> gboolean {
                             if (e->state & GDK_BUTTON1_MASK)
                                 static_cast<Panel*>(self)->mouse(1, e->x_root, e->y_root);
                             return TRUE;
                         }),
                         this);
        g_signal_connect(m_window, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) -> gboolean {
                             if (e->button == 1)
                                 static_cast<Panel*>(self)->mouse(2, e->x_root, e->y_root);
                             return TRUE;
                         }),
                         this);
        // A compositor can start or stop while the program runs. Marking the state dirty makes
        // sync repaint a visible panel, and render then picks the shape that suits the new mode.
        g_signal_connect(screen, "composited-changed", G_CALLBACK(+[](GdkScreen*, gpointer self) {
                             auto* p = static_cast<Panel*>(self);
                             // An idle panel is unmapped under a compositor and kept mapped, empty, without one.
                             if (!p->m_shown) {
                                 if (p->composited())
                                     gtk_widget_hide(p->m_window);
                                 else {
                                     p->empty_shape();
                                     gtk_widget_show(p->m_window);
                                 }
                             }
                             p->m_model.state().dirty = true;
                             p->sync();
                         }),
                         this);
        // Realizing creates the GdkWindow without mapping it; the shape calls that follow need
        // one.
        gtk_widget_realize(m_window);
        set_input(false);
        if (!composited()) {
            empty_shape();
            gtk_widget_show(m_window);
        }
    }

    // An empty region cuts the window to nothing. That differs from passing a null region, which
    // removes the shape and gives the whole rectangle back.
    void empty_shape() {
        if (GdkWindow* gw = gtk_widget_get_window(m_window)) {
            cairo_region_t* none = cairo_region_create();
            gdk_window_shape_combine_region(gw, none, 0, 0);
            cairo_region_destroy(none);
        }
    }

    bool composited() const { return gdk_screen_is_composited(gtk_widget_get_screen(m_window)); }

    // Click-through is an empty input shape; catching takes the whole screen except the card.
    void set_input(bool catching) {
        GdkWindow* gw = gtk_widget_get_window(m_window);
        if (!gw)
            return;
        const Rect& c = m_model.state().covered;
        cairo_rectangle_int_t whole{0, 0, int(c.w), int(c.h)};
        cairo_region_t* region = catching ? cairo_region_create_rectangle(&whole) : cairo_region_create();
        if (catching)
            if (GtkWidget* card = m_sh.gtk_window(k_card); card && gtk_widget_get_visible(card)) {
                int x = 0, y = 0, w = 0, h = 0;
                gtk_window_get_position(GTK_WINDOW(card), &x, &y);
                gtk_window_get_size(GTK_WINDOW(card), &w, &h);
                // The card's position is in desktop coordinates and the region's in the panel's
                // own: with the covered screen starting at x = 1920, a card at 2000 gives a hole
                // at 80.
                cairo_rectangle_int_t hole{x - int(c.x), y - int(c.y), w, h};
                cairo_region_subtract_rectangle(region, &hole);
            }
        gdk_window_input_shape_combine_region(gw, region, 0, 0);
        cairo_region_destroy(region);
    }

    // Brings the window in line with the model and can be called at any time once the window
    // exists. The order matters: the panel is placed before it is mapped, and visibility is
    // settled before the repaint, which is skipped while hidden.
    void sync() {
        const overlay::State& s = m_model.state();
        GtkWindow* win = GTK_WINDOW(m_window);
        // m_placed holds the last applied rectangle, so move and resize requests go out just when
        // it changes. One without width is ignored.
        if (!(s.covered == m_placed) && s.covered.w > 0) {
            m_placed = s.covered;
            gtk_window_move(win, int(s.covered.x), int(s.covered.y));
            gtk_window_resize(win, int(s.covered.w), int(s.covered.h));
        }
        if (s.catching != m_catching) {
            m_catching = s.catching;
            set_input(m_catching);
            // This has no effect while the panel is still unmapped; the same call after showing it
            // makes up for that.
            grab(m_catching && !composited());
        }
        if (s.visible && !m_shown) {
            m_shown = true;
            // The frame is ready before the window is mapped, so it does not appear with old
            // content.
            render();
            gtk_widget_show(m_window);
            gdk_window_raise(gtk_widget_get_window(m_window));
            set_input(m_catching);
            grab(m_catching && !composited());
            // Raising the panel may have covered the card, so the card goes back on top.
            lift_card();
        } else if (!s.visible && m_shown) {
            m_shown = false;
            grab(false);
            // An empty list withdraws the boxes of the last frame, so the capture does not blank
            // places where nothing is painted now.
            painted::publish(xid(), {});
            // Without a compositor the panel stays mapped, cut to nothing: mapping it again would
            // cover the whole screen for a moment, and every window below would have to redraw.
            if (composited())
                gtk_widget_hide(m_window);
            else
                empty_shape();
        }
        if (s.timer && !m_tick) {
            // One callback per frame while the model wants time to pass. The nested sync finds
            // m_tick set and adds no second one; when the callback ends, its destroy notice resets
            // m_tick to 0, so a later animation can start afresh.
            m_tick = gtk_widget_add_tick_callback(m_window, +[](GtkWidget*, GdkFrameClock*, gpointer self) -> gboolean {
                auto* p = static_cast<Panel*>(self);
                p->m_model.tick(now_ms());
                p->sync();
                return p->m_model.state().timer ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
            }, this, +[](gpointer self) { static_cast<Panel*>(self)->m_tick = 0; });
        }
        if (s.dirty) {
            // Cleared before painting, so a change that marks the state dirty during render is
            // kept for the next sync.
            m_model.state().dirty = false;
            if (m_shown)
                render();
            gtk_widget_queue_draw(m_window);
        }
    }

    // Gives 0 before the window is realized or when GDK is not running on X11.
    unsigned long xid() const {
        GdkWindow* gw = m_window ? gtk_widget_get_window(m_window) : nullptr;
        return gw && GDK_IS_X11_WINDOW(gw) ? gdk_x11_window_get_xid(gw) : 0;
    }

    // Without a compositor the input shape follows the painted pixels, so catching grabs the
    // pointer for the panel; owner events let the card keep its own clicks.
    void grab(bool on) {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
        if (!seat)
            return;
        if (on && !m_grabbed) {
            GdkWindow* gw = gtk_widget_get_window(m_window);
            // A pointer grab needs a mapped window. If it is refused, m_grabbed stays false and a
            // later call tries again.
            if (gw && gdk_window_is_visible(gw))
                m_grabbed = gdk_seat_grab(seat, gw, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr, nullptr, nullptr,
                                          nullptr) == GDK_GRAB_SUCCESS;
        } else if (!on && m_grabbed) {
            gdk_seat_ungrab(seat);
            m_grabbed = false;
        }
    }

    // Passes one lasso phase to the model. On release the callback gets the points if the model
    // returns a path, and it runs before sync updates the panel.
    void mouse(int phase, double x, double y) {
        Pointer p{x, y};
        if (phase == 0)
            m_model.lasso_down(p);
        else if (phase == 1)
            m_model.lasso_drag(p);
        else if (auto done = m_model.lasso_up(p); done && m_lasso_done)
            m_lasso_done(*done);
        sync();
    }

    void blit(cairo_t* cr) {
        // GTK may ask for a draw before the first frame has been made.
        if (!m_surface)
            render();
        // SOURCE replaces what is there, transparency included; the default operator would blend
        // the new frame over the old one.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, m_surface, 0, 0);
        cairo_paint(cr);
    }

    // Paints the frame off screen and shapes the window before it is shown: a window shaped to
    // nothing would never be asked to draw again.
    void render() {
        const overlay::State& s = m_model.state();
        // At least one pixel each way, so the surface is usable before a screen has been chosen.
        int w = std::max(1, int(s.covered.w)), h = std::max(1, int(s.covered.h));
        if (!m_surface || cairo_image_surface_get_width(m_surface) != w || cairo_image_surface_get_height(m_surface) != h) {
            if (m_surface)
                cairo_surface_destroy(m_surface);
            m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            // A new surface starts out transparent, so there is no earlier frame to erase.
            m_last = {};
        }
        cairo_t* img = cairo_create(m_surface);
        // Just the area of the last frame is wiped, which spares clearing a whole screen for each
        // animation step.
        paint::erase(img, m_last);
        Rect bounds = paint::draw(img, s, now_ms());
        m_last = bounds;
        cairo_destroy(img);
        // Our painted pixels, in root pixels, for the capture's blanking; uncomposited, also the shape.
        GdkWindow* gw = gtk_widget_get_window(m_window);
        int scale = gw ? gdk_window_get_scale_factor(gw) : 1;
        std::vector<painted::Box> boxes;
        if (composited()) {
            // The extra pixel makes up for the truncated origin: at scale 1, a left edge of 100.5
            // becomes 100, and a width of 20 becomes 21, which reaches 121 and so covers the true
            // edge at 120.5.
            if (bounds.w > 0)
                boxes.push_back({int((s.covered.x + bounds.x) * scale), int((s.covered.y + bounds.y) * scale),
                                 int(std::ceil(bounds.w * scale)) + 1, int(std::ceil(bounds.h * scale)) + 1});
            // A null region removes a shape left over from a time without a compositor, which
            // would keep clipping the panel.
            if (gw)
                gdk_window_shape_combine_region(gw, nullptr, 0, 0);
        } else {
            // Without transparency the window itself is cut to the painted runs, and the same
            // rectangles are published as boxes.
            cairo_region_t* region = cairo_region_create();
            for (const auto& r : paint::opaque_runs(m_surface, bounds)) {
                cairo_region_union_rectangle(region, &r);
                boxes.push_back({int((s.covered.x + r.x) * scale), int((s.covered.y + r.y) * scale), r.width * scale, r.height * scale});
            }
            if (gw)
                gdk_window_shape_combine_region(gw, region, 0, 0);
            cairo_region_destroy(region);
        }
        painted::publish(xid(), std::move(boxes));
    }

    void place_card(const Rect& near, double w, double h, bool focus) {
        // The card belongs to the shell and may not exist; the request is then dropped.
        GtkWidget* card = m_sh.gtk_window(k_card);
        if (!card)
            return;
        Pointer at = overlay::card_place(near, w, h, monitors());
        GtkWindow* win = GTK_WINDOW(card);
        gtk_window_resize(win, int(w), int(h));
        gtk_window_move(win, int(at.x), int(at.y));
        // The permission has to come before gtk_window_present below, since the window manager
        // would not focus a window that declines input.
        if (focus)
            gtk_window_set_accept_focus(win, TRUE);
        // The card's window is made hidden, its page with it: showing the window alone would map an
        // empty window with a page of no size that counts itself hidden.
        gtk_widget_show_all(card);
        lift_card();
        if (focus)
            gtk_window_present(win);
        // The hole in the input shape sits where the card was, so it is cut again for the new
        // place.
        if (m_catching)
            set_input(true);
    }

    // X11 has no window levels: the card is kept above and raised after every overlay map.
    void lift_card() {
        GtkWidget* card = m_sh.gtk_window(k_card);
        if (!card || !gtk_widget_get_visible(card))
            return;
        gtk_window_set_keep_above(GTK_WINDOW(card), TRUE);
        if (GdkWindow* gw = gtk_widget_get_window(card))
            gdk_window_raise(gw);
    }

    // Held by reference, so the shell has to outlive the panel.
    shell::Shell& m_sh;
    std::function<void(std::vector<Pointer>)> m_lasso_done;
    overlay::Overlay m_model;
    GtkWidget* m_window = nullptr;
    cairo_surface_t* m_surface = nullptr;
    // The covered rectangle last applied to the window; it starts empty, so the first real one is
    // applied.
    Rect m_placed;
    Rect m_last; // what the last frame painted, in surface pixels
    // Id of the running frame callback, 0 when there is none.
    guint m_tick = 0;
    bool m_catching = false;
    // Tracks the seat grab itself. It can be false while m_catching is true: under a compositor,
    // or when the grab was refused.
    bool m_grabbed = false;
    // Not the same as mapped: without a compositor an idle panel stays mapped with an empty shape
    // while this is false.
    bool m_shown = false; // ordered in
};

} // namespace

// Has to create the panel through a shared_ptr, because posted calls reach it by weak_from_this.
// The window appears after install, not here.
std::shared_ptr<Overlay> overlay(shell::Shell& sh, std::function<void(std::vector<Pointer>)> lasso_done) {
    return std::make_shared<Panel>(sh, std::move(lasso_done));
}

} // namespace point::gtk
