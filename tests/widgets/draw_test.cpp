/*
 * Draws widgets and judges the images by size and by a few pixels, without reference pictures, so
 * changes of font or layout don't break the tests. The main test goes through render_png to a file
 * in a temporary folder and reads it back with cairo. Another calls draw_widget on a surface in
 * memory, and the last asks for a file that can't be written. Time, locale and zone are fixed to
 * keep the output independent of the machine.
 */
#include "draw.h"
#include "timeline.h"
#include "support/fontconfig_leaks.h"
#include "widgets/support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace widgets;
using namespace widgets::testing;

namespace {

struct SurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

// The pixel at (x, y) in points of a surface drawn at `scale`, as 0xAARRGGBB (premultiplied).
std::uint32_t pixel(cairo_surface_t* surface, double x, double y, double scale) {
    // Cairo may hold drawing back, so it must be flushed before the bytes are read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    int px = static_cast<int>(x * scale);
    int py = static_cast<int>(y * scale);
    // The stride is in bytes and may include padding, so rows are stepped by it and not by the
    // width. Four bytes per pixel holds for cairo's 32-bit formats. There is no range check: the
    // point must lie inside the surface.
    return *reinterpret_cast<const std::uint32_t*>(data + py * stride + px * 4);
}

// Shift 24 gives alpha, 16 red, 8 green and 0 blue: 0xFF204060 shifted by 8 and masked is 0x40, or
// 64.
int channel(std::uint32_t argb, int shift) {
    return static_cast<int>((argb >> shift) & 0xff);
}

class TempDir {
  public:
    TempDir() {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string that
        // ends with them.
        std::string pattern = (std::filesystem::temp_directory_path() / "widgets-draw-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

} // namespace

TEST(WidgetRender, EveryWidgetSizeAndSchemeBecomesAPngOfItsExtent) {
    TempDir dir;
    LocalTime local("en_US", "UTC");
    const Instant now = at("2026-03-09T09:20:00Z");
    struct Case {
        Kind kind;
        Size size;
        Loaded loaded;
    };
    const Case cases[] = {
        {Kind::NextUp, Size::Small, sample(now)},   {Kind::NextUp, Size::Medium, sample(now)},
        {Kind::DueSoon, Size::Medium, sample(now)}, {Kind::DueSoon, Size::Large, sample(now)},
        {Kind::NextUp, Size::Small, Off{}},         {Kind::DueSoon, Size::Large, Missing{}},
        {Kind::NextUp, Size::Medium, feed({})},     {Kind::DueSoon, Size::Medium, feed({})},
    };
    // Eight rows in two schemes and at two scales give 32 images. The states differ too: with
    // content, empty, off and missing.
    for (const auto& c : cases) {
        for (Scheme scheme : {Scheme::Light, Scheme::Dark}) {
            for (double scale : {1.0, 2.0}) {
                std::string name =
                    fmt::format("{}-{}-{}-{}-{}", widget_info(c.kind).id, size_name(c.size), c.loaded.index(),
                                scheme == Scheme::Dark ? "dark" : "light", scale);
                SCOPED_TRACE(name);
                auto file = dir.path() / (name + ".png");
                Look look;
                look.scheme = scheme;
                // Fatal, as the steps below read this file.
                ASSERT_TRUE(render_png(file, c.kind, c.size, Entry{now, c.loaded}, look, local, scale).ok());
                Surface png(cairo_image_surface_create_from_png(file.c_str()));
                ASSERT_EQ(cairo_surface_status(png.get()), CAIRO_STATUS_SUCCESS);
                Extent e = extent(c.size);
                EXPECT_EQ(cairo_image_surface_get_width(png.get()), static_cast<int>(e.width * scale));
                EXPECT_EQ(cairo_image_surface_get_height(png.get()), static_cast<int>(e.height * scale));
                // Rounded corners leave the very corner clear; the bottom edge is the plain ground.
                EXPECT_EQ(channel(pixel(png.get(), 0, 0, scale), 24), 0);
                // Extents are in points, so the same spot is probed at both scales: the middle, 4
                // points above the bottom edge.
                std::uint32_t ground = pixel(png.get(), e.width / 2.0, e.height - 4, scale);
                EXPECT_EQ(channel(ground, 24), 255);
                // Green stands for brightness here. At full alpha a premultiplied value equals the
                // plain colour, so it can be compared directly.
                if (scheme == Scheme::Dark)
                    EXPECT_LT(channel(ground, 8), 40);
                else
                    EXPECT_GT(channel(ground, 8), 230);
            }
        }
    }
}

TEST(WidgetRender, SquareCornersWhenNotRounded) {
    LocalTime local("en_US", "UTC");
    // A new ARGB32 surface starts fully transparent, so an opaque corner can come only from the
    // drawing.
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 170, 170));
    cairo_t* cr = cairo_create(surface.get());
    Look look;
    look.rounded = false;
    draw_widget(cr, Kind::NextUp, Size::Small, Entry{at("2026-03-09T09:20:00Z"), Missing{}}, look, local);
    // Ends the drawing context; the surface has its own reference and stays readable.
    cairo_destroy(cr);
    EXPECT_EQ(channel(pixel(surface.get(), 0, 0, 1), 24), 255);
}

TEST(WidgetRender, AnUnwritableFileIsAnError) {
    LocalTime local("en_US", "UTC");
    auto written = render_png("/nonexistent-folder/x.png", Kind::NextUp, Size::Small,
                              Entry{at("2026-03-09T09:20:00Z"), Missing{}}, Look{}, local);
    EXPECT_FALSE(written.ok());
}
