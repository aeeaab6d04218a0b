// The card's panel on a real X server (Xvfb under ctest) with real GTK and no compositor: where it
// sits, the shape its window is cut to, and the pointer, wheel and buttons of XTest reaching it, with
// files dragged onto it from another program through the desktop's drag and drop. The application
// behind the card is a recording host; the card lives for the whole suite, as it does in the program.
#include "notch.h"
#include "notch/chassis.h"
#include "notch/gtk.h"
#include "notch/host.h"
#include "notch/panel.h"

#include "support/fontconfig_leaks.h"
#include "support/gtk_loop.h"
#include "support/temp_dir.h"

#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include "support/x_input.h"

#include <X11/extensions/shape.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace notch;

// What the card asked of the application.
struct Recorded {
    Prefs prefs;
    std::vector<bool> docks;
    std::vector<cmd::Json> intents;
    std::vector<std::string> files;
    std::vector<Held> held;
    std::vector<std::string> said;
    int popover_under = 0;
    int home_changed = 0;
};
Recorded g_rec;

class RecordingHost final : public gtk::Host {
  public:
    Prefs prefs() override { return g_rec.prefs; }
    void set_orb(bool) override {}
    GtkWindow* popover() override {
        if (!m_popover) {
            m_popover = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
            gtk_window_set_decorated(m_popover, FALSE);
            gtk_container_add(GTK_CONTAINER(m_popover), gtk_drawing_area_new());
        }
        return m_popover;
    }
    void show_popover() override { gtk_widget_show_all(GTK_WIDGET(popover())); }
    void hide_popover() override { gtk_widget_hide(GTK_WIDGET(popover())); }
    void dock(bool docked) override { g_rec.docks.push_back(docked); }
    void dropped(const Held& held) override { g_rec.held.push_back(held); }
    void intent(const cmd::Json& intent) override { g_rec.intents.push_back(intent); }
    void show_main() override {}
    void file(const std::string& path, std::optional<std::string>) override { g_rec.files.push_back(path); }
    void popover_under(double, double, double, double) override { ++g_rec.popover_under; }
    void home_changed() override { ++g_rec.home_changed; }
    void said(const std::string& text, bool) override { g_rec.said.push_back(text); }

  private:
    GtkWindow* m_popover = nullptr;
};

std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Runs the main loop until `done` holds or `ms` have passed; answers whether it held.
bool spin_until(const std::function<bool()>& done, int ms = 4000) {
    const std::int64_t until = now_ms() + ms;
    while (!done()) {
        if (now_ms() >= until)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(2000);
    }
    return true;
}

void spin_for(int ms) {
    spin_until([] { return false; }, ms);
}

bool phase_is(const char* phase) {
    auto p = gtk::probe_card();
    return p && p->phase == phase;
}

// The part of the root window the X server shows of the card: its bounding shape.
class ShapeOf {
  public:
    ShapeOf(Display* d, unsigned long window) {
        int ordering = 0;
        if (XRectangle* r = XShapeGetRectangles(d, window, ShapeBounding, &m_count, &ordering)) {
            m_rects.assign(r, r + m_count);
            XFree(r);
        }
    }
    bool holds(int x, int y) const {
        for (const XRectangle& r : m_rects)
            if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
                return true;
        return false;
    }
    bool empty() const { return m_rects.empty(); }

  private:
    int m_count = 0;
    std::vector<XRectangle> m_rects;
};

// Another program's window that drags the given files (tests/support/dragsource_main.cpp).
class DragSource {
  public:
    DragSource(int x, int y, const std::vector<std::string>& items) {
        std::vector<const char*> argv{TUVORA_DRAGSOURCE};
        const std::string xs = std::to_string(x), ys = std::to_string(y);
        argv.push_back(xs.c_str());
        argv.push_back(ys.c_str());
        for (const auto& i : items)
            argv.push_back(i.c_str());
        argv.push_back(nullptr);
        GError* error = nullptr;
        m_proc = g_subprocess_newv(argv.data(), GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE),
                                   &error);
        if (!m_proc) {
            m_error = error ? error->message : "cannot start the drag source";
            g_clear_error(&error);
            return;
        }
        m_out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_proc));
        gchar* line = g_data_input_stream_read_line(m_out, nullptr, nullptr, nullptr);
        m_ready = line && std::string(line) == "ready";
        g_free(line);
    }
    ~DragSource() {
        if (!m_proc)
            return;
        g_output_stream_close(g_subprocess_get_stdin_pipe(m_proc), nullptr, nullptr);
        g_subprocess_wait(m_proc, nullptr, nullptr);
        g_clear_object(&m_out);
        g_object_unref(m_proc);
    }
    bool ready() const { return m_ready; }
    const std::string& error() const { return m_error; }

  private:
    GSubprocess* m_proc = nullptr;
    GDataInputStream* m_out = nullptr;
    bool m_ready = false;
    std::string m_error;
};

Slot started_block(std::int64_t now) {
    Slot b;
    b.title = "Essay draft";
    b.id = "block-1";
    b.start = now - 10 * 60'000;
    b.end = now + 50 * 60'000;
    b.started = b.start;
    return b;
}

class CardOnX : public gtktest::Gtk {
  protected:
    static std::shared_ptr<Panel>& card() {
        static auto* held = new std::shared_ptr<Panel>(); // lives as long as the process, as in the program
        return *held;
    }

    void SetUp() override {
        gtktest::Gtk::SetUp();
        if (IsSkipped())
            return;
        if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()))
            GTEST_SKIP() << "not an X11 display";
        m_input = std::make_unique<XInput>();
        ASSERT_TRUE(m_input->ok()) << m_input->error();
        Display* d = m_input->display();
        m_sw = DisplayWidth(d, DefaultScreen(d));
        m_sh = DisplayHeight(d, DefaultScreen(d));
        // The card's open look and the other program's window need room beside each other.
        if (m_sw < 1280 || m_sh < 800)
            GTEST_SKIP() << "needs a screen of at least 1280 × 800 (xvfb-run -s \"-screen 0 1920x1080x24\")";
        park();
        ::setenv("TUVORA_TEST_NOTCH", "200x32", 1);
        g_rec = {};
        g_rec.prefs = Prefs{Home::Notch, NoNotch::Nothing, true, true};
        with_shared([](Shared& s) {
            s.content = {};
            s.hidden_until.reset();
        });
        if (!card()) {
            card() = gtk::make_card(std::make_unique<RecordingHost>());
            ASSERT_TRUE(card());
        }
        card()->input(Input::close());
        card()->apply();
        ASSERT_TRUE(spin_until([] { return phase_is("Rest") && gtk::probe_card()->visible; }))
            << "the card did not come to rest";
        settle_shape();
    }

    void TearDown() override {
        if (m_input)
            m_input->release_all();
        ::unsetenv("TUVORA_TEST_NOTCH");
    }

    // The pointer somewhere far from the card and the pill.
    void park() { m_input->move(m_sw / 8, m_sh * 3 / 4); }

    // Waits for the card to stop changing shape.
    static void settle_shape() {
        auto last = gtk::probe_card();
        spin_until(
            [&] {
                spin_for(60);
                auto now = gtk::probe_card();
                const bool same = now && last && now->width == last->width && now->height == last->height
                                  && now->x == last->x && now->y == last->y;
                last = now;
                return same;
            },
            3000);
    }

    gtk::CardProbe probe() {
        auto p = gtk::probe_card();
        EXPECT_TRUE(p.has_value());
        return p.value_or(gtk::CardProbe{});
    }

    // Moves in small steps, letting both programs answer between them, as a hand would.
    void glide(int x0, int y0, int x1, int y1, int steps = 16) {
        for (int i = 1; i <= steps; ++i) {
            m_input->move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
            spin_for(30);
        }
    }

    // Presses on the drag source's square and lets go at (x, y), with pauses for the drag's messages.
    void drag_from_source(int sx, int sy, int x, int y) {
        m_input->move(sx, sy);
        spin_for(50);
        m_input->button(1, true);
        spin_for(50);
        glide(sx, sy, x, y);
        spin_for(150);
        m_input->button(1, false);
    }

    std::unique_ptr<XInput> m_input;
    int m_sw = 0, m_sh = 0;
};

TEST_F(CardOnX, TheCardHangsFromTheTopCentreUnderTheTestNotch) {
    const auto p = probe();
    EXPECT_TRUE(p.visible);
    EXPECT_EQ(p.y, 0);
    EXPECT_NEAR(p.x + p.width / 2.0, m_sw / 2.0, 1.0);
    EXPECT_GE(p.height, 32);
    EXPECT_GT(p.width, 200);
    EXPECT_NEAR(p.width, p.shape.panel_width(), 1.0);
    EXPECT_EQ(p.name.rfind("Wemi", 0), 0u) << p.name;
}

// Without a compositor the window is cut to the card's outline: probed just inside and just outside it
// at the ears, the sides and the bottom corners.
TEST_F(CardOnX, TheWindowIsCutToTheOutlineAroundTheEars) {
    const auto p = probe();
    ShapeOf shape(m_input->display(), p.window);
    ASSERT_FALSE(shape.empty());
    const double W = p.shape.panel_width(), h = p.shape.inner_height;
    const double e = std::min(p.shape.pad, h / 2);
    ASSERT_GE(e, 4) << "the ears are too small to probe";
    const int mid = int(h / 2);
    // The ear is a quarter curve from the top corner down to the side: halfway down it lies at 0.87 e.
    const int ear_y = int(e / 2);
    const int ear_x = int(std::lround(0.866 * e));
    struct Probe {
        const char* where;
        int x, y;
        bool inside;
    };
    const int Wi = int(std::lround(W));
    const Probe probes[] = {
        {"the middle of the top edge", Wi / 2, 0, true},
        {"the middle of the bottom edge", Wi / 2, int(h) - 1, true},
        {"inside the left side", int(e) + 2, mid, true},
        {"outside the left side", int(e) - 3, mid, false},
        {"inside the right side", Wi - int(e) - 3, mid, true},
        {"outside the right side", Wi - int(e) + 2, mid, false},
        {"inside the left ear", ear_x + 2, ear_y, true},
        {"outside the left ear", ear_x - 3, ear_y, false},
        {"inside the right ear", Wi - ear_x - 3, ear_y, true},
        {"outside the right ear", Wi - ear_x + 2, ear_y, false},
        {"the top-left corner under the ear", 0, int(e), false},
        {"the bottom-left corner", int(e), int(h) - 1, false},
        {"the bottom-right corner", Wi - int(e) - 1, int(h) - 1, false},
    };
    for (const Probe& pr : probes) {
        SCOPED_TRACE(pr.where);
        EXPECT_EQ(shape.holds(pr.x, pr.y), pr.inside) << "at " << pr.x << "," << pr.y << " of " << W << "x" << h;
    }
}

TEST_F(CardOnX, ThePointerRestingOnTheCardPeeksAndLeavingItRests) {
    const auto p = probe();
    glide(m_sw / 8, m_sh * 3 / 4, p.x + p.width / 2, p.y + p.height / 2, 8);
    EXPECT_TRUE(spin_until([] { return phase_is("Peek"); })) << probe().phase;
    settle_shape();
    park();
    EXPECT_TRUE(spin_until([] { return phase_is("Rest"); })) << probe().phase;
}

// A click opens the body with the popover docked in it; a click elsewhere after the blur grace closes
// it and undocks, and every close tells the popover's page.
TEST_F(CardOnX, AClickOpensTheBodyAndAClickElsewhereClosesIt) {
    const auto p = probe();
    m_input->move(p.x + p.width / 2, p.y + p.height / 2);
    spin_for(50);
    m_input->click();
    ASSERT_TRUE(spin_until([] { return phase_is("Open"); })) << probe().phase;
    ASSERT_TRUE(spin_until([] { return !g_rec.docks.empty(); }));
    EXPECT_EQ(g_rec.docks.front(), true);
    settle_shape();
    spin_for(450); // past the grace in which a lost focus is ignored
    park();
    spin_for(50);
    m_input->click();
    EXPECT_TRUE(spin_until([] { return phase_is("Rest"); })) << probe().phase;
    ASSERT_FALSE(g_rec.docks.empty());
    EXPECT_EQ(g_rec.docks.back(), false);
}

TEST_F(CardOnX, TheWheelOpensAndClosesOncePerGesture) {
    const auto p = probe();
    m_input->move(p.x + p.width / 2, p.y + p.height / 2);
    spin_for(50);
    m_input->click(5); // down, without natural scrolling: open
    ASSERT_TRUE(spin_until([] { return phase_is("Open"); })) << probe().phase;
    settle_shape();
    spin_for(300); // a quiet spell ends the gesture
    const auto open = probe();
    m_input->move(open.x + open.width / 2, open.y + 10);
    spin_for(50);
    m_input->click(4);
    EXPECT_TRUE(spin_until([] { return !phase_is("Open"); })) << probe().phase;
    EXPECT_EQ(g_rec.docks.back(), false);
}

// The context menu comes up under the pointer; "Hide Wemi for an hour" hides the card.
TEST_F(CardOnX, ARightClickOffersToHideTheCardForAnHour) {
    const auto p = probe();
    m_input->move(p.x + p.width / 2, p.y + p.height / 2);
    spin_for(50);
    m_input->click(3);
    GtkWidget* hide_item = nullptr;
    ASSERT_TRUE(spin_until([&] {
        GList* tops = gtk_window_list_toplevels();
        for (GList* t = tops; t; t = t->next) {
            GtkWidget* child = gtk_bin_get_child(GTK_BIN(t->data));
            if (!child || !GTK_IS_MENU(child) || !gtk_widget_get_mapped(child))
                continue;
            GList* items = gtk_container_get_children(GTK_CONTAINER(child));
            for (GList* i = items; i; i = i->next)
                if (const gchar* label = gtk_menu_item_get_label(GTK_MENU_ITEM(i->data));
                    label && std::string(label) == "Hide Wemi for an hour")
                    hide_item = GTK_WIDGET(i->data);
            g_list_free(items);
        }
        g_list_free(tops);
        return hide_item != nullptr;
    })) << "no menu";
    spin_for(100);
    int wx = 0, wy = 0;
    gdk_window_get_origin(gtk_widget_get_window(hide_item), &wx, &wy);
    GtkAllocation a{};
    gtk_widget_get_allocation(hide_item, &a);
    glide(p.x + p.width / 2, p.y + p.height / 2, wx + a.x + a.width / 2, wy + a.y + a.height / 2, 4);
    m_input->click();
    EXPECT_TRUE(spin_until([] { return !gtk::probe_card()->visible; }));
    const auto until = with_shared([](const Shared& s) { return s.hidden_until; });
    ASSERT_TRUE(until.has_value());
    EXPECT_NEAR(double(*until - now_ms()), 3'600'000.0, 60'000.0);
}

// A started block peeks with its three buttons; a click on each reaches the main window's page.
TEST_F(CardOnX, ClicksOnEachBlockButtonReachTheMainWindow) {
    with_shared([](Shared& s) { s.content.blocks = {started_block(now_ms())}; });
    card()->refresh();
    settle_shape();
    auto p = probe();
    glide(m_sw / 8, m_sh * 3 / 4, p.x + p.width / 2, p.y + p.height / 2, 8);
    ASSERT_TRUE(spin_until([] { return phase_is("Peek") && gtk::probe_card()->buttons.size() == 3; }))
        << probe().phase << " " << probe().buttons.size();
    settle_shape();
    p = probe();
    ASSERT_EQ(p.buttons.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // A click re-renders the card: its buttons come back once any shape change is over.
        ASSERT_TRUE(spin_until([] { return gtk::probe_card()->buttons.size() == 3; })) << "button " << i;
        settle_shape();
        const auto b = probe().buttons.at(i);
        m_input->move(b.x + b.width / 2, b.y + b.height / 2);
        spin_for(60);
        m_input->click();
        ASSERT_TRUE(spin_until([&] { return g_rec.intents.size() == i + 1; })) << "button " << i;
    }
    std::vector<std::string> actions;
    for (const auto& in : g_rec.intents) {
        EXPECT_EQ(in.value("kind", ""), "block");
        EXPECT_EQ(in.value("id", ""), "block-1");
        actions.push_back(in.value("action", ""));
    }
    EXPECT_EQ(actions, (std::vector<std::string>{"more", "pause", "done"}));
    park();
}

// Without a notch the card is a pill that shows while the pointer is at the top centre of the screen;
// a click on it toggles the popover under it.
TEST_F(CardOnX, WithoutANotchThePillShowsFromTheTopCentre) {
    ::unsetenv("TUVORA_TEST_NOTCH");
    g_rec.prefs.no_notch = NoNotch::Pill;
    card()->apply();
    spin_for(150);
    EXPECT_FALSE(probe().visible);
    glide(m_sw / 8, m_sh * 3 / 4, m_sw / 2, 0, 6);
    ASSERT_TRUE(spin_until([] { return gtk::probe_card()->visible; })) << "the pill did not show";
    settle_shape();
    const auto p = probe();
    EXPECT_EQ(p.width, int(k_pill_width));
    EXPECT_NEAR(p.x + p.width / 2.0, m_sw / 2.0, 1.0);
    m_input->move(p.x + p.width / 2, p.y + p.height / 2);
    spin_for(60);
    m_input->click();
    EXPECT_TRUE(spin_until([] { return g_rec.popover_under == 1; }));
    park();
    EXPECT_TRUE(spin_until([] { return !gtk::probe_card()->visible; })) << "the pill stayed";

    // The pointer has rested long enough for the pill to stop looking at it; one jump to the top centre
    // is still seen.
    spin_for(1000);
    EXPECT_FALSE(probe().visible);
    m_input->move(m_sw / 2, 0);
    EXPECT_TRUE(spin_until([] { return gtk::probe_card()->visible; })) << "the pill missed a pointer that had rested";
    park();
    EXPECT_TRUE(spin_until([] { return !gtk::probe_card()->visible; })) << "the pill stayed";

    // A pointer already resting at the top centre when the pill comes brings it out without moving.
    g_rec.prefs.no_notch = NoNotch::Nothing;
    card()->apply();
    spin_for(150);
    m_input->move(m_sw / 2, 0);
    spin_for(1000);
    g_rec.prefs.no_notch = NoNotch::Pill;
    card()->apply();
    EXPECT_TRUE(spin_until([] { return gtk::probe_card()->visible; })) << "the pill missed a resting pointer";
    park();
    EXPECT_TRUE(spin_until([] { return !gtk::probe_card()->visible; })) << "the pill stayed";
    g_rec.prefs.no_notch = NoNotch::Nothing;
}

// A file dragged from another program and dropped on the card's left half is filed; with asking
// allowed, one dropped on the right half is held for the popover. Only local files count, and the
// drag is seen as a change of the drag selection's owner.
TEST_F(CardOnX, FilesDroppedFromAnotherProgramAreFiledOrHeld) {
    TempDir dir;
    const auto notes = dir.write("lecture notes.txt", "week 3");
    const auto slides = dir.write("slides.txt", "week 4");
    const auto before = probe().drag_changes;
    {
        DragSource source(40, 300, {notes.string(), "file://elsewhere/etc/hostname"});
        ASSERT_TRUE(source.ready()) << source.error();
        const auto p = probe();
        drag_from_source(72, 332, p.x + p.width / 4, p.y + p.height / 2);
        ASSERT_TRUE(spin_until([] { return !g_rec.files.empty(); })) << "nothing was filed";
        EXPECT_EQ(g_rec.files, (std::vector<std::string>{notes.string()}));
        EXPECT_TRUE(g_rec.held.empty());
    }
    EXPECT_GT(probe().drag_changes, before);
    park();
    ASSERT_TRUE(spin_until([] { return phase_is("Rest"); })) << probe().phase;
    settle_shape();

    with_shared([](Shared& s) { s.content.ask = true; });
    card()->refresh();
    {
        DragSource source(40, 300, {slides.string()});
        ASSERT_TRUE(source.ready()) << source.error();
        const auto p = probe();
        drag_from_source(72, 332, p.x + p.width * 3 / 4, p.y + p.height / 2);
        ASSERT_TRUE(spin_until([] { return !g_rec.held.empty(); })) << "nothing was held";
        EXPECT_EQ(g_rec.held.front().name, "slides.txt");
        EXPECT_EQ(g_rec.files.size(), 1u);
    }
    park();
}

// A press off the open card that becomes a drag of a file onto the card keeps the body open (the drop
// itself is refused while open); the same press released elsewhere closes it.
TEST_F(CardOnX, ADragEndingOnTheOpenCardKeepsItOpen) {
    TempDir dir;
    const auto notes = dir.write("notes.txt", "x");
    DragSource source(40, 300, {notes.string()});
    ASSERT_TRUE(source.ready()) << source.error();
    auto open_card = [&] {
        const auto p = probe();
        m_input->move(p.x + p.width / 2, p.y + p.height / 2);
        spin_for(50);
        m_input->click();
        ASSERT_TRUE(spin_until([] { return phase_is("Open"); })) << probe().phase;
        settle_shape();
        spin_for(450); // past the blur grace
    };
    open_card();
    auto p = probe();
    drag_from_source(72, 332, p.x + p.width / 2, p.y + p.height - 6);
    spin_for(400);
    EXPECT_TRUE(phase_is("Open")) << probe().phase;
    EXPECT_TRUE(g_rec.files.empty());

    card()->input(Input::close());
    ASSERT_TRUE(spin_until([] { return phase_is("Rest"); }));
    settle_shape();
    open_card();
    drag_from_source(72, 332, m_sw / 2, m_sh * 3 / 4);
    EXPECT_TRUE(spin_until([] { return phase_is("Rest"); })) << probe().phase;
}

// The local files of a drop's URI list: other hosts and other schemes are left out, at most eight.
TEST(CardDrops, OnlyLocalFilesAreTaken) {
    struct Case {
        const char* name;
        std::vector<std::string> uris;
        std::vector<std::string> paths;
    };
    std::vector<std::string> nine, eight;
    for (int i = 0; i < 9; ++i) {
        nine.push_back("file:///tmp/f" + std::to_string(i));
        if (i < 8)
            eight.push_back("/tmp/f" + std::to_string(i));
    }
    const Case cases[] = {
        {"plain and escaped", {"file:///home/a/notes.pdf", "file:///home/a/week%203.txt"},
         {"/home/a/notes.pdf", "/home/a/week 3.txt"}},
        {"localhost", {"file://localhost/srv/x"}, {"/srv/x"}},
        {"another host", {"file://server/share/x", "file:///y"}, {"/y"}},
        {"not a file", {"https://example.com/x.pdf", "notes.pdf", ""}, {}},
        {"nine files", nine, eight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gtk::local_paths(c.uris), c.paths);
    }
}

} // namespace
