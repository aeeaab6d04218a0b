// Point-and-ask's costs: recognising and encoding a dense 1440 x 900 page of text (and the same page
// at twice the pixels, as a HiDPI window gives it), grabbing a real window when a display is there,
// and one polling round of the runtime.
#include "point/capture.h"
#include "point/ocr.h"
#include "point/runtime.h"
#include "point/x11.h"

#include "point/fake_input.h"
#include "point/fake_point.h"
#include "support/test_app.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdlib>

namespace {

// A page of ordinary prose in 15-pixel DejaVu Sans, `scale` times the pixels.
point::Pixels dense_page(int scale) {
    // Size, font and positions are all multiplied by scale, so the layout stays the same: scale 2
    // gives 2880 x 1800 with 30-pixel text.
    int w = 1440 * scale;
    int h = 900 * scale;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 15.0 * scale);
    // Baselines run from 30 to 30 + 39 * 21 = 849, so all 40 lines fit in the height of 900.
    for (int line = 0; line < 40; ++line) {
        cairo_move_to(cr, 20.0 * scale, (30.0 + line * 21.0) * scale);
        cairo_show_text(cr, "Cells release energy from glucose through respiration, which needs oxygen and makes carbon "
                            "dioxide and water as waste.");
    }
    // Cairo requires a flush before the surface's memory is read directly, or pending drawing
    // could be missed.
    cairo_surface_flush(s);
    point::Pixels p;
    p.width = static_cast<std::uint32_t>(w);
    p.height = static_cast<std::uint32_t>(h);
    // Three bytes a pixel with no padding between rows: 1440 * 900 * 3 = 3,888,000 at scale 1. The
    // cast comes first so that the product is computed in size_t.
    p.rgb.resize(std::size_t(w) * h * 3);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Cairo may pad its rows, so the source offset uses the stride while the packed target uses
    // the width.
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // An RGB24 pixel is a native-endian 32-bit word with red in bits 16 to 23, so shifting
            // works in either byte order: 0x00112233 gives 0x11, 0x22, 0x33.
            std::uint32_t px = *reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride + std::size_t(x) * 4);
            std::size_t at = (std::size_t(y) * w + std::size_t(x)) * 3;
            p.rgb[at] = (px >> 16) & 0xff;
            p.rgb[at + 1] = (px >> 8) & 0xff;
            p.rgb[at + 2] = px & 0xff;
        }
    // The pixel memory belongs to the surface, which must therefore outlive the copy loop above.
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return p;
}

// Windows whose grab answers a prepared page.
struct PageWindows final : point::WindowSystem {
    // Each grab returns a copy, so the page stays the same for every iteration.
    point::Pixels page;
    bool screen_access() override { return true; }
    std::optional<point::WindowHit> window_at(double, double) override { return std::nullopt; }
    util::Result<point::Pixels> grab(const point::WindowHit&) override { return page; }
};

void recognise_and_encode(benchmark::State& state) {
    PageWindows windows;
    windows.page = dense_page(static_cast<int>(state.range(0)));
    auto ocr = point::ocr::tesseract();
    // The rectangle stays 1440 x 900 for both arguments; only the grabbed page doubles, as on a
    // HiDPI window.
    point::WindowHit hit{std::nullopt, {0, 0, 1440, 900}, 1};
    std::size_t words = 0;
    for (auto _ : state) {
        auto shot = point::shoot(windows, *ocr, hit);
        // Keeps the count of the last iteration; a failed shot counts as 0 words.
        words = shot.ok() ? shot.value().words.size() : 0;
    }
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(recognise_and_encode)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void jpeg_only(benchmark::State& state) {
    // Drawn before the loop, so only the encoding is timed.
    auto page = dense_page(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(point::image::jpeg(page, point::k_longest_side));
}
BENCHMARK(jpeg_only)->Unit(benchmark::kMillisecond);

// Grabbing the root-sized area of whatever window is at the screen's centre, when a display is there.
void grab_window(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display");
        // SkipWithError does not leave the function, so the return is needed before a display is
        // opened.
        return;
    }
    auto windows = point::x11::open_windows();
    // This point is the middle of a 1440 x 900 screen.
    auto found = windows->window_at(720, 450);
    if (!found) {
        state.SkipWithError("no window at the centre of the screen");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(windows->grab(*found));
}
BENCHMARK(grab_window)->Unit(benchmark::kMillisecond);

void poll_round(benchmark::State& state) {
    auto input = std::make_shared<point_test::FakeInput>();
    auto clock = std::make_shared<point_test::FakeClock>();
    // Input, windows, recogniser and clock are fakes, and the callback given here discards the
    // work handed to it, as does the one passed to start.
    point::Deps d{input, std::make_shared<point_test::FakeWindows>(), std::make_shared<point_test::FakeRecognizer>(),
                  nullptr, clock, [](std::function<void()>) {}};
    point::Runtime runtime(d);
    TestApp app;
    runtime.start(app, [](std::function<void()>) {});
    for (auto _ : state) {
        // Time moves only here, by 16 a round, so each poll sees a later clock without waiting.
        clock->t += 16;
        benchmark::DoNotOptimize(runtime.poll_round(app));
    }
}
BENCHMARK(poll_round)->Unit(benchmark::kMicrosecond);

} // namespace
