// A plain X window that shows known words in large DejaVu Sans, black on white, for tests of window
// lookup, capture and text recognition. Native tests make it in-process; end-to-end tests run the
// tuvora-words program, which makes one and keeps it until its input ends.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <string>
#include <vector>

struct WordsOptions {
    int x = 0;
    int y = 0;
    int width = 640;
    int height = 360;
    std::vector<std::string> lines = {"Photosynthesis converts light", "into chemical energy"};
    double font_size = 34;
    bool override_redirect = false;
    bool above = false;
    double opacity = 1.0;
    std::string wm_class = "Words";
};

class WordsWindow {
  public:
    WordsWindow(Display* d, WordsOptions o) : m_d(d), m_o(std::move(o)) {
        XSetWindowAttributes a{};
        a.override_redirect = m_o.override_redirect;
        a.background_pixel = WhitePixel(d, DefaultScreen(d));
        a.event_mask = ExposureMask | StructureNotifyMask;
        m_w = XCreateWindow(d, DefaultRootWindow(d), m_o.x, m_o.y, static_cast<unsigned>(m_o.width),
                            static_cast<unsigned>(m_o.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
        std::string klass = m_o.wm_class;
        std::string name = "words";
        XClassHint hint{name.data(), klass.data()};
        XSetClassHint(d, m_w, &hint);
        // Window managers place windows where they like unless the program asks for its own position.
        XSizeHints size{};
        size.flags = USPosition | PPosition;
        size.x = m_o.x;
        size.y = m_o.y;
        XSetWMNormalHints(d, m_w, &size);
        if (m_o.above) {
            Atom above = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
            XChangeProperty(d, m_w, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&above), 1);
        }
        if (m_o.opacity < 1.0) {
            unsigned long v = static_cast<unsigned long>(m_o.opacity * 0xffffffffUL);
            XChangeProperty(d, m_w, XInternAtom(d, "_NET_WM_WINDOW_OPACITY", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<unsigned char*>(&v), 1);
        }
        XMapRaised(d, m_w);
        // Drawn once mapped, so the words are on screen when the constructor returns.
        for (;;) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == Expose && ev.xexpose.window == m_w)
                break;
        }
        draw();
    }
    ~WordsWindow() {
        XDestroyWindow(m_d, m_w);
        XSync(m_d, False);
    }
    WordsWindow(const WordsWindow&) = delete;
    WordsWindow& operator=(const WordsWindow&) = delete;

    Window id() const { return m_w; }

    void draw() {
        cairo_surface_t* s = cairo_xlib_surface_create(m_d, m_w, DefaultVisual(m_d, DefaultScreen(m_d)), m_o.width,
                                                       m_o.height);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, m_o.font_size);
        double y = m_o.font_size * 1.8;
        for (const auto& line : m_o.lines) {
            cairo_move_to(cr, m_o.font_size, y);
            cairo_show_text(cr, line.c_str());
            y += m_o.font_size * 1.6;
        }
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        XSync(m_d, False);
    }

  private:
    Display* m_d;
    WordsOptions m_o;
    Window m_w = 0;
};
