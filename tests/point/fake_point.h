// Stand-ins for the platform around the point-and-ask runtime: a clock the test moves, windows with
// fixed frames and pixels, a recogniser that returns set words, and an overlay that records its steps.
#pragma once

#include "point/runtime.h"

#include <map>
#include <string>
#include <vector>

namespace point_test {

// Time stands still until a test changes t, so durations in a test are exact.
struct FakeClock final : point::Clock {
    std::uint64_t t = 1000;
    std::uint64_t now() override { return t; }
};

// Answers lookups from a list the test fills in and hands back blank pictures of the right size.
struct FakeWindows final : point::WindowSystem {
    bool access = true;
    std::vector<point::WindowHit> windows; // front to back
    int grabs = 0;
    std::optional<std::string> fail;

    bool screen_access() override { return access; }
    // The first match wins, so the order of the list is the stacking order. Left and top edges
    // count as inside, right and bottom as outside: a frame at x 10 with width 100 holds 10 but
    // not 110.
    std::optional<point::WindowHit> window_at(double x, double y) override {
        for (const auto& w : windows)
            if (x >= w.frame.x && y >= w.frame.y && x < w.frame.x + w.frame.w && y < w.frame.y + w.frame.h)
                return w;
        return std::nullopt;
    }
    util::Result<point::Pixels> grab(const point::WindowHit& hit) override {
        // Counted before the failure check, so failed attempts are included.
        ++grabs;
        if (fail)
            return util::err(*fail);
        point::Pixels p;
        // The cast drops fractions: a frame 40.9 wide gives 40 pixels.
        p.width = static_cast<std::uint32_t>(hit.frame.w);
        p.height = static_cast<std::uint32_t>(hit.frame.h);
        // Three bytes a pixel, all the same grey. Widening to size_t first keeps the product from
        // wrapping at 32 bits.
        p.rgb.assign(std::size_t(p.width) * p.height * 3, 0xee);
        return p;
    }
};

// Ignores the pixels, so the words do not depend on what was grabbed.
struct FakeRecognizer final : point::TextRecognizer {
    std::vector<point::Word> words;
    std::vector<point::Word> recognise(const point::Pixels&) override { return words; }
};

// Writes each call as one short string, so a test can compare the whole sequence, order included.
// Some arguments are left out, such as positions, and sizes are cut to whole numbers.
struct RecordingOverlay final : point::Overlay {
    std::vector<std::string> steps;
    void install() override { steps.push_back("install"); }
    void lasso_reset() override { steps.push_back("lasso_reset"); }
    void follow() override { steps.push_back("follow"); }
    void face(point::Face f) override {
        steps.push_back(std::string("face:") + point::face_name(f));
    }
    void catching(bool on) override { steps.push_back(on ? "catching:on" : "catching:off"); }
    void face_near(const point::Rect& r) override {
        steps.push_back("face_near:" + std::to_string(int(r.w)) + "x" + std::to_string(int(r.h)));
    }
    void face_at(const point::Pointer&) override { steps.push_back("face_at"); }
    void hover(const std::optional<point::Rect>& r) override { steps.push_back(r ? "hover" : "hover:none"); }
    void clear() override { steps.push_back("clear"); }
    void marks(const std::vector<point::MarkGeom>& m, bool dim) override {
        steps.push_back("marks:" + std::to_string(m.size()) + (dim ? ":dim" : ""));
    }
    void caption(const std::optional<std::string>& text, std::uint8_t tone) override {
        // to_string prints the tone as a number, where appending the byte itself would add a
        // character: no text with tone 2 gives "caption:none:2".
        steps.push_back("caption:" + (text ? *text : std::string("none")) + ":" + std::to_string(tone));
    }
    void card(const point::Rect&, double w, double h, bool focus) override {
        steps.push_back("card:" + std::to_string(int(w)) + "x" + std::to_string(int(h)) + (focus ? ":focus" : ""));
    }
    void hide_card() override { steps.push_back("hide_card"); }
};

} // namespace point_test
