// The X11 reader against a real X server (Xvfb under make test). The tests' XTest driver presses keys
// and buttons on that server the way a person would, and the reader has to see them.
#include "point/x11.h"

#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include "support/x_input.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The test's own connection, through which it plays the person at the keyboard.
class XFixture : public ::testing::Test {
  protected:
    // The driver and the reader get separate connections to one server, so the reader learns of
    // keys from the server and not from the test.
    void SetUp() override {
        const char* name = std::getenv("DISPLAY");
        // Skipping in SetUp also keeps the test body from running, so no test uses the empty
        // m_reader.
        if (!name || !*name)
            GTEST_SKIP() << "no X display (make test runs this suite under xvfb-run)";
        m_input = std::make_unique<XInput>();
        ASSERT_TRUE(m_input->ok()) << m_input->error();
        auto reader = point::x11::connect();
        ASSERT_TRUE(reader.ok()) << reader.error();
        m_reader = std::move(reader).value();
    }

    Display* d() { return m_input->display(); }

    // A failed ASSERT in this helper leaves only the helper: the test is marked as failed but goes
    // on with its next line.
    void key(KeySym sym, bool down) {
        ASSERT_TRUE(m_input->key(sym, down)) << "no key for " << XKeysymToString(sym);
    }

    void button(unsigned number, bool down) { m_input->button(number, down); }

    std::unique_ptr<XInput> m_input;
    std::unique_ptr<point::InputSource> m_reader;
};

} // namespace

TEST(X11Session, WaylandIsRecognisedFromTheEnvironment) {
    struct Case {
        std::string name;
        const char* wayland_display;
        const char* session_type;
        bool expected;
    };
    // The two values are passed in, so the test need not change its own environment. An empty
    // display name counts as unset, and either value alone is enough to say Wayland.
    const Case cases[] = {
        {"X11 session", nullptr, "x11", false},
        {"nothing set", nullptr, nullptr, false},
        {"empty Wayland display", "", "x11", false},
        {"Wayland display set", "wayland-0", nullptr, true},
        {"session type says Wayland", nullptr, "wayland", true},
        {"tty session", nullptr, "tty", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(point::x11::wayland_session(c.wayland_display, c.session_type), c.expected);
    }
}

TEST(X11Session, AMissingDisplayIsAnError) {
    // Names a display outright, without the fixture, so this runs even where no X server exists.
    // The failure has to come back as an error value.
    auto reader = point::x11::connect(":4093");
    ASSERT_FALSE(reader.ok());
    EXPECT_EQ(reader.error(), "Point and ask could not reach the X display");
}

TEST_F(XFixture, ReadsThePointerPosition) {
    struct Case {
        int x;
        int y;
    };
    const Case cases[] = {{123, 45}, {0, 0}, {640, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // With no source window and the root as destination, the coordinates are absolute places
        // on the screen.
        XWarpPointer(d(), None, DefaultRootWindow(d()), 0, 0, 0, 0, c.x, c.y);
        // Waits until the server has carried out the move. The reader asks over another
        // connection, and requests on two connections have no fixed order without this.
        XSync(d(), False);
        point::Pointer p = m_reader->pointer();
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

TEST_F(XFixture, TheRoundsPointerIsWhereItsSampleFoundIt) {
    XWarpPointer(d(), None, DefaultRootWindow(d()), 0, 0, 0, 0, 200, 150);
    XSync(d(), False);
    (void)m_reader->read_input(10, true);
    XWarpPointer(d(), None, DefaultRootWindow(d()), 0, 0, 0, 0, 300, 250);
    XSync(d(), False);
    // The pointer is at (300, 250) by now, but the last read_input found it at (200, 150). The
    // sampled place must not move until the next read.
    point::Pointer sampled = m_reader->sampled_pointer();
    EXPECT_EQ(sampled.x, 200);
    EXPECT_EQ(sampled.y, 150);
    (void)m_reader->read_input(20, true);
    sampled = m_reader->sampled_pointer();
    EXPECT_EQ(sampled.x, 300);
    EXPECT_EQ(sampled.y, 250);
}

// The held keys are read from the server only when a key went down or up since the last read: a key
// held before the reader connected, and each change after it, must still show in the next sample.
TEST_F(XFixture, HeldKeysFollowEveryChangeBetweenSamples) {
    // Pressed before the second reader connects, so that reader gets no event for it and has to
    // ask the server for the keys already down. The fixture's own reader is not used here.
    key(XK_Control_L, true);
    auto late = point::x11::connect();
    ASSERT_TRUE(late.ok()) << late.error();
    EXPECT_EQ(late.value()->read_input(10, true).keys(), point::KeySet{point::KeySet::Ctrl})
        << "a key held before the reader started";
    // Nothing changes during these reads. The absence of new events must mean "as before", not "no
    // keys held".
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(late.value()->read_input(20, true).keys(), point::KeySet{point::KeySet::Ctrl}) << "still held";
    key(XK_Shift_L, true);
    // The | of two bits gives an int, which the braces would refuse to narrow, hence the cast.
    EXPECT_EQ(late.value()->read_input(30, true).keys(),
              point::KeySet{static_cast<std::uint8_t>(point::KeySet::Ctrl | point::KeySet::Shift)});
    key(XK_Control_L, false);
    EXPECT_EQ(late.value()->read_input(40, true).keys(), point::KeySet{point::KeySet::Shift});
    // Shift was still down, so this is up, down and up again before one read. The sample must show
    // the state at the end, not one of the changes on the way.
    key(XK_Shift_L, false);
    key(XK_Shift_L, true);
    key(XK_Shift_L, false);
    EXPECT_TRUE(late.value()->read_input(50, true).keys().empty()) << "pressed and let go between samples";
}

TEST_F(XFixture, ReadsHeldModifiersAndButtons) {
    // A baseline on a fresh reader: a key or button left down by an earlier test would show here.
    point::Input idle = m_reader->read_input(10, true);
    EXPECT_TRUE(idle.keys().empty());
    EXPECT_FALSE(idle.escape);
    EXPECT_FALSE(idle.last_key_ago.has_value()) << "nothing was typed yet";

    struct Case {
        std::string name;
        KeySym key;
        unsigned button;
        point::KeySet::Bit expected;
    };
    // A row with NoSymbol presses the mouse button, any other row the key. Left and right Control
    // must give the same bit.
    const Case cases[] = {
        {"Super is cmd", XK_Super_L, 0, point::KeySet::Cmd},
        {"Alt is opt", XK_Alt_L, 0, point::KeySet::Opt},
        {"Control is ctrl", XK_Control_L, 0, point::KeySet::Ctrl},
        {"right Control is ctrl", XK_Control_R, 0, point::KeySet::Ctrl},
        {"Shift is shift", XK_Shift_L, 0, point::KeySet::Shift},
        {"button 2 is middle", NoSymbol, 2, point::KeySet::Middle},
        {"button 8 is back", NoSymbol, 8, point::KeySet::Back},
        {"button 9 is forward", NoSymbol, 9, point::KeySet::Forward},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.key != NoSymbol)
            key(c.key, true);
        else
            button(c.button, true);
        point::Input in = m_reader->read_input(20, true);
        // Compares the whole set, so a further bit set by mistake fails as well.
        EXPECT_EQ(in.keys(), point::KeySet{static_cast<std::uint8_t>(c.expected)});
        EXPECT_FALSE(in.last_key_ago.has_value()) << "modifiers and buttons are not typing";
        if (c.key != NoSymbol)
            key(c.key, false);
        else
            button(c.button, false);
        // Each case also has to see its key let go; a bit that stuck would spoil the set of the
        // next case.
        EXPECT_TRUE(m_reader->read_input(30, true).keys().empty());
    }
}

TEST_F(XFixture, SeesTypingEscapeAndClicks) {
    // Down and up both happen before the read, so at that moment no key is held. Typing has to be
    // noticed from the events between samples.
    key(XK_a, true);
    key(XK_a, false);
    point::Input typed = m_reader->read_input(100, true);
    EXPECT_TRUE(typed.last_key_ago.has_value());
    EXPECT_FALSE(typed.escape);

    key(XK_Escape, true);
    // Escape is reported as a held state: true while the key is down and false at the first read
    // after its release.
    EXPECT_TRUE(m_reader->read_input(110, true).escape);
    key(XK_Escape, false);
    EXPECT_FALSE(m_reader->read_input(120, true).escape);

    button(1, true);
    // A click counts as typing when the second argument is true. It is dated to the read that
    // finds it, so its age at 130 is 0.
    EXPECT_EQ(m_reader->read_input(130, true).last_key_ago, std::optional<std::uint64_t>(0));
    EXPECT_TRUE(m_reader->read_input(130, true).keys().empty()) << "the left button is never part of a chord";
    button(1, false);
    button(3, true);
    EXPECT_EQ(m_reader->read_input(140, true).last_key_ago, std::optional<std::uint64_t>(0));
    button(3, false);
}

TEST_F(XFixture, AClickDuringAGestureIsNotTyping) {
    button(1, true);
    // The press that counts as typing in the test above, now read with false. The reader is new
    // and nothing was typed, so a value here could only come from the click.
    EXPECT_FALSE(m_reader->read_input(50, false).last_key_ago.has_value())
        << "a click during a gesture is not typing";
    button(1, false);
}
