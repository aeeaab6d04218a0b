// One overlay frame as the panel renders it: 10 marks and a 4-line caption beside a parked face
// (24 shadow layers, 12 glow circles) painted into a 2560 × 1440 ARGB surface, then the shape pass
// over what was painted. Target: under 4 ms a frame. A second case shows the frame timer stopping
// once nothing moves.
#include "point/overlay.h"
#include "point/paint.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace point;

namespace {

overlay::Overlay busy(double now) {
    overlay::Overlay o(overlay::Env{[] { return std::vector<Rect>{{0, 0, 2560, 1440}}; }, paint::measure}, 0);
    std::vector<MarkGeom> marks;
    const char* kinds[] = {"circle", "box", "underline", "highlight", "bracket", "arrow", "label", "circle", "box", "arrow"};
    for (int i = 0; i < 10; ++i) {
        MarkGeom m{kinds[i], {200.0 + i * 210, 300.0 + (i % 3) * 160, 160, 40}, std::nullopt, std::nullopt, std::nullopt};
        if (m.kind == "arrow") {
            m.from = Pointer{m.rect.x, m.rect.y};
            m.to = Pointer{m.rect.x + m.rect.w, m.rect.y + m.rect.h};
        }
        if (m.kind == "label")
            m.text = "Chlorophyll";
        marks.push_back(m);
    }
    o.marks(marks, false, 0);
    o.face(Face::Speaking, 0);
    o.face_near({1200, 700, 200, 40}, 0);
    o.caption("Photosynthesis turns light into chemical energy that the plant stores as sugar, and the oxygen it "
              "gives off is what we breathe; want an example of how a leaf does it on a sunny day?",
              caption::Plain, 0);
    o.tick(now);
    return o;
}

void BM_OverlayFrame(benchmark::State& state) {
    const double now = 200; // marks, flight and caption mid-animation
    overlay::Overlay o = busy(now);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2560, 1440);
    std::size_t runs = 0;
    Rect last;
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        paint::erase(cr, last);
        Rect bounds = paint::draw(cr, o.state(), now);
        last = bounds;
        cairo_destroy(cr);
        runs = paint::opaque_runs(surface, bounds).size();
        benchmark::DoNotOptimize(runs);
    }
    state.counters["shape_rects"] = double(runs);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_OverlayFrame)->Unit(benchmark::kMillisecond);

// Frames the timer runs after everything was added and the face rests: it stops by itself.
void BM_TimerStopsWhenIdle(benchmark::State& state) {
    std::size_t frames = 0;
    for (auto _ : state) {
        overlay::Overlay o = busy(0);
        o.face(Face::Resting, 0);
        frames = 0;
        for (double t = 0; o.state().timer; t += 1000.0 / 60) {
            o.tick(t);
            ++frames;
        }
        benchmark::DoNotOptimize(frames);
    }
    state.counters["frames_until_idle"] = double(frames);
}
BENCHMARK(BM_TimerStopsWhenIdle);

} // namespace
