// Window lookup and capture against a real X server (Xvfb under make test), with plain test windows
// drawing known words, no window manager unless a test starts a compositor.
#include "point/ocr.h"
#include "point/x11.h"

#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include "support/display_lock.h"
#include "support/fontconfig_leaks.h"
#include "support/words_window.h"

#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Shared setup for tests that raise real windows: each test gets its own display connection and
// window system. GoogleTest still runs TearDown after a skip in SetUp, so the connection may be
// null there. The lock is declared first and so destroyed last, after the windows and the window
// system are gone.
class XCapture : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name)
            GTEST_SKIP() << "no X display (make test runs this suite under xvfb-run)";
        // Windows raised here would sit over another suite's; the display's lock keeps suites apart.
        m_lock = std::make_unique<DisplayLock>(name);
        m_d = XOpenDisplay(nullptr);
        ASSERT_TRUE(m_d);
        m_windows = point::x11::open_windows();
        ASSERT_TRUE(m_windows->screen_access());
    }
    void TearDown() override {
        // The windows were made on this connection, so they must be destroyed before it closes.
        m_made.clear();
        if (m_d)
            XCloseDisplay(m_d);
    }
    // Keeps the window up until TearDown or until m_made is cleared. The reference survives later
    // calls, because the vector moves its pointers when it grows and not the windows; clearing
    // m_made ends it.
    WordsWindow& make(WordsOptions o) {
        m_made.push_back(std::make_unique<WordsWindow>(m_d, std::move(o)));
        return *m_made.back();
    }

    std::unique_ptr<DisplayLock> m_lock;
    Display* m_d = nullptr;
    std::shared_ptr<point::WindowSystem> m_windows;
    std::vector<std::unique_ptr<WordsWindow>> m_made;
};

// Back covers x 100 to 500 and y 100 to 400; Front starts at (150, 150) on top of it. The probe at
// (160, 160) lies in both, so getting Back as the answer shows that Front was passed over.
TEST_F(XCapture, WindowAtSkipsWhatIsNotAnOrdinaryWindow) {
    WordsOptions back;
    back.x = 100;
    back.y = 100;
    back.width = 400;
    back.height = 300;
    back.wm_class = "Back";
    make(back);
    struct Case {
        const char* name;
        WordsOptions front;
    };
    // Builds the same front window for each case with one property changed, so a skipped window
    // can only be due to that property. Even the 59 wide one spans x 150 to 209 and still covers
    // the probe.
    auto front = [](auto tweak) {
        WordsOptions o;
        o.x = 150;
        o.y = 150;
        o.width = 200;
        o.height = 100;
        o.wm_class = "Front";
        tweak(o);
        return o;
    };
    std::vector<Case> cases = {
        {"59 wide", front([](WordsOptions& o) { o.width = 59; })},
        {"override-redirect", front([](WordsOptions& o) { o.override_redirect = true; })},
        {"keep-above", front([](WordsOptions& o) { o.above = true; })},
        {"opacity 0.01", front([](WordsOptions& o) { o.opacity = 0.01; })},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one round of the loop, so the next case again starts with Back alone.
        WordsWindow top(m_d, c.front);
        auto hit = m_windows->window_at(160, 160);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->app.value_or(""), "Back");
    }
    // The control case: the same window with nothing changed must be found, or the skips above
    // would prove nothing.
    WordsWindow plain(m_d, front([](WordsOptions&) {}));
    auto hit = m_windows->window_at(160, 160);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->app.value_or(""), "Front");
    EXPECT_EQ(hit->number, plain.id());
    EXPECT_EQ(hit->frame, (point::Rect{150, 150, 200, 100}));
    // The right and bottom edges lie outside.
    EXPECT_EQ(m_windows->window_at(350, 200)->app.value_or(""), "Back");
    // The bottom edge is 150 + 100 = 250, the first row that no longer belongs to Front.
    EXPECT_EQ(m_windows->window_at(200, 250)->app.value_or(""), "Back");
    // Back ends at 100 + 400 = 500, so no test window is left at this point.
    EXPECT_FALSE(m_windows->window_at(500, 200));
}

// Takes one window through lookup, capture and recognition, then back from a screen point to a
// word. Word boxes are relative to the window and word_at takes screen coordinates, which is why
// the window's origin of 40 is added before the last lookup.
TEST_F(XCapture, ShootFindsTheWordsUnderTheirBoxes) {
    WordsOptions o;
    o.x = 40;
    o.y = 40;
    auto& w = make(o);
    auto hit = m_windows->window_at(100, 100);
    ASSERT_TRUE(hit);
    ASSERT_EQ(hit->number, w.id());
    auto shot = point::shoot(*m_windows, *point::ocr::tesseract(), *hit);
    ASSERT_TRUE(shot.ok()) << shot.error();
    std::vector<std::string> texts;
    for (const auto& word : shot.value().words)
        texts.push_back(word.text);
    // Stops the test before the fixed indexes below could run past a short result.
    ASSERT_GE(texts.size(), 6u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "Photosynthesis");
    EXPECT_EQ(shot.value().words[0].line, 1u);
    EXPECT_EQ(texts[3], "into");
    EXPECT_EQ(shot.value().words[3].line, 2u);
    // The first word starts one font size in from the left, on the first line's baseline.
    const auto& box = shot.value().words[0].box;
    // Recognised boxes vary a little, so x may lie from 28 to 40, and the vertical checks only ask
    // that the box reaches into the band between 50 and 61.
    EXPECT_NEAR(box.x, 34, 6);
    EXPECT_LT(box.y, 61);
    EXPECT_GT(box.y + box.h, 50);
    auto under = point::word_at(shot.value(), 40 + box.x + box.w / 2, 40 + box.y + box.h / 2);
    ASSERT_TRUE(under);
    EXPECT_EQ(under->text, "Photosynthesis");
}

// The window starts 200 pixels before the right edge of the screen and is 400 wide, so half of it
// hangs off. The probe at sw - 100 falls in the visible half.
TEST_F(XCapture, PartlyOffScreenAndDestroyedWindows) {
    WordsOptions o;
    int sw = DisplayWidth(m_d, DefaultScreen(m_d));
    o.x = sw - 200;
    o.y = 10;
    o.width = 400;
    o.height = 100;
    auto& w = make(o);
    auto hit = m_windows->window_at(sw - 100, 50);
    ASSERT_TRUE(hit);
    auto pixels = m_windows->grab(*hit);
    ASSERT_TRUE(pixels.ok()) << pixels.error();
    // The full width is expected, not just the 200 columns on screen.
    EXPECT_EQ(pixels.value().width, 400u);

    m_made.clear();
    (void)w;
    // The hit still carries the number of a window that no longer exists; grab has to return an
    // error for it.
    auto gone = m_windows->grab(*hit);
    ASSERT_FALSE(gone.ok());
    // rfind with position 0 tests for a prefix; the reason in the brackets is left open.
    EXPECT_EQ(gone.error().rfind("Tuvora could not capture that window (", 0), 0u) << gone.error();
}

// What a compositing manager does that matters here: it owns the screen's _NET_WM_CM selection and
// keeps every top-level window's pixels off screen. With that, a covered window is captured as it is.
TEST_F(XCapture, UnderACompositorACoveredWindowComesBackWithoutItsCover) {
    // A second connection plays the compositor, so its selection and redirection belong to another
    // client than the test windows and end when it is closed.
    Display* cm = XOpenDisplay(nullptr);
    ASSERT_TRUE(cm);
    int event_base = 0, error_base = 0;
    if (!XCompositeQueryExtension(cm, &event_base, &error_base)) {
        // GTEST_SKIP returns from the test, so the connection has to be closed first.
        XCloseDisplay(cm);
        GTEST_SKIP() << "the display has no Composite extension";
    }
    // Never mapped; it exists only because a selection needs an owner window.
    Window owner = XCreateSimpleWindow(cm, DefaultRootWindow(cm), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(cm, XInternAtom(cm, "_NET_WM_CM_S0", False), owner, CurrentTime);
    XCompositeRedirectSubwindows(cm, DefaultRootWindow(cm), CompositeRedirectManual);
    // Requests from different connections have no fixed order at the server. Waiting here puts the
    // redirection in force before the windows below are made.
    XSync(cm, False);

    WordsOptions o;
    o.x = 60;
    o.y = 60;
    auto& words = make(o);
    WordsOptions cover;
    cover.x = 0;
    cover.y = 0;
    cover.width = 800;
    cover.height = 500;
    cover.lines = {"Cover"};
    make(cover);
    // Written by hand because the cover, 800 by 500 from the corner, lies over the whole of this
    // frame, so a lookup by point could not reach the window beneath.
    point::WindowHit hit{std::nullopt, {60, 60, 640, 360}, static_cast<std::uint32_t>(words.id())};
    auto shot = point::shoot(*m_windows, *point::ocr::tesseract(), hit);
    // Closed before the assertions, since a failing ASSERT returns at once and would leave the
    // connection open.
    XCloseDisplay(cm);
    ASSERT_TRUE(shot.ok()) << shot.error();
    std::vector<std::string> texts;
    for (const auto& word : shot.value().words)
        texts.push_back(word.text);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "Photosynthesis") << ::testing::PrintToString(texts);
    // Finding the right first word is not enough: text from the cover anywhere in the result would
    // mean that the pixels came from what lies on top.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Cover"), 0);
}

} // namespace
