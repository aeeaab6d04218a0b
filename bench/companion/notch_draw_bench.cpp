// One frame of the notch card drawn in software, as Xvfb and a desktop without a compositor draw it:
// a shape change from the resting card to the study block's peek (0.34 s at 60 Hz, so at least 18
// frames), with every clock card flipping and the "done" celebration running. The goal is under 4 ms
// per frame.
#include "notch/draw.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>

namespace {

using namespace notch;

constexpr NotchRect k_notch{656, 950, 200, 32};
constexpr Frame k_screen{0, 0, 1512, 982};

void BM_MorphFrame(benchmark::State& state) {
    const int scale = int(state.range(0));
    const Extent from = extent_for(0, 2, k_notch, k_screen);
    const Extent to = extent_for(6, 3, k_notch, k_screen);
    Clock clock;
    clock.digits = U"1000";
    clock.split = 1;
    clock.caption = "min";
    clock.progress = 0.4;
    gtk::CardView view;
    view.face = make_face(clock, std::nullopt, true, false, 0);
    view.celebration = 0;
    view.actions = {Action::Done, Action::More, Action::Pause};
    view.glyph = Glyph::ClassOrBlock;
    view.labels[0].text = "COMP1511 study block";
    view.labels[2].text = "Read chapter four";
    view.labels[3].text = "ends 10:45am";
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(to.width * scale)),
                                                          int(std::ceil(to.height * scale)));
    int frame = 0;
    for (auto _ : state) {
        const double t = (frame++ % 21) / 60.0; // 21 frames of 1/60 s cover the 0.34 s change
        const Extent now = interpolate(from, to, spring(t));
        view.shape = now.shape;
        view.layout = notch::layout(6, 3, now.shape, k_notch.width, k_notch.top_inset);
        for (std::size_t i = 0; i < 4; ++i)
            view.labels[i].frame = view.layout->frames[i];
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        gtk::draw(cr, view, t);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_MorphFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
