/*
 * Turns one window into a capture the assistant can use, and answers questions about that capture
 * afterwards. shoot grabs the full pixels, scales them once, hands that smaller picture to the
 * recogniser and encodes the same picture as a base64 JPEG, so word boxes and image share one
 * coordinate system. word_at and close_up then work on the finished Shot: the first maps a screen
 * point into image pixels, the second cuts from the full-resolution pixels kept beside the JPEG. A
 * failure in shoot comes back as a sentence, while a close-up that fails is simply absent.
 */
#include "point/capture.h"

#include "quicklook/digest.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>

namespace point {

namespace {

struct Unref {
    void operator()(void* p) const { g_object_unref(p); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, Unref>;

// unique_ptr skips its deleter for null, so a call that set no error needs no special case.
struct FreeError {
    void operator()(GError* e) const { g_error_free(e); }
};

// A pixbuf over a copy of the pixels (GdkPixbuf keeps its own rows).
PixbufPtr to_pixbuf(const Pixels& p) {
    // A buffer shorter than width * height * 3 is refused, since GdkPixbuf would read rows past
    // its end.
    if (p.width == 0 || p.height == 0 || p.rgb.size() < std::size_t(p.width) * p.height * 3)
        return nullptr;
    auto* bytes = g_bytes_new(p.rgb.data(), p.rgb.size());
    PixbufPtr pb(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(p.width),
                                           static_cast<int>(p.height), static_cast<int>(p.width) * 3));
    // The pixbuf holds its own reference to the bytes, so this drops just the local one.
    g_bytes_unref(bytes);
    return pb;
}

// Takes ownership and hands the same pixbuf back when it already fits, so nothing is ever
// enlarged. Null passes through, which lets a caller test once, after scaling.
PixbufPtr scaled(PixbufPtr pb, std::uint32_t longest) {
    if (!pb || longest == 0)
        return pb;
    Size full{static_cast<std::uint32_t>(gdk_pixbuf_get_width(pb.get())),
              static_cast<std::uint32_t>(gdk_pixbuf_get_height(pb.get()))};
    if (std::max(full.w, full.h) <= longest)
        return pb;
    double f = double(longest) / std::max(full.w, full.h);
    // 3136 by 2000 with longest 1568 gives f = 0.5 and 1568 by 1000. A strip of 5000 by 1 would
    // round to height 0, which GdkPixbuf rejects, hence the floor of 1.
    int w = std::max(1, static_cast<int>(std::lround(f * full.w)));
    int h = std::max(1, static_cast<int>(std::lround(f * full.h)));
    return PixbufPtr(gdk_pixbuf_scale_simple(pb.get(), w, h, GDK_INTERP_BILINEAR));
}

util::Result<std::vector<std::uint8_t>> save(GdkPixbuf* pb, const char* type, bool quality) {
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    gboolean ok = quality ? gdk_pixbuf_save_to_buffer(pb, &buffer, &size, type, &error, "quality", "80", nullptr)
                          : gdk_pixbuf_save_to_buffer(pb, &buffer, &size, type, &error, nullptr);
    std::unique_ptr<GError, FreeError> owned(error);
    if (!ok)
        return util::err(capture_failed(owned ? owned->message : "the image could not be encoded"));
    // The encoder's buffer comes from GLib's allocator, so it is copied out and released with
    // g_free.
    std::vector<std::uint8_t> out(buffer, buffer + size);
    g_free(buffer);
    return out;
}

} // namespace

std::string capture_failed(const std::string& cause) { return std::string(k_capture_failed) + " (" + cause + ")"; }

Size scaled_size(Size full) {
    std::uint32_t m = std::max(full.w, full.h);
    if (m <= k_longest_side)
        return full;
    // 2000 by 1125 gives f = 0.784 and so 1568 by 882.
    double f = double(k_longest_side) / m;
    return {static_cast<std::uint32_t>(std::lround(f * full.w)), static_cast<std::uint32_t>(std::lround(f * full.h))};
}

std::optional<WordHit> word_at(const Shot& shot, double x, double y) {
    const Rect& f = shot.frame;
    // The right and bottom edges count as outside. Written as a negated test, it also turns away
    // NaN coordinates.
    if (!(x >= f.x && y >= f.y && x < f.x + f.w && y < f.y + f.h))
        return std::nullopt;
    double W = shot.image_size.w;
    double H = shot.image_size.h;
    double px = (x - f.x) * W / std::max(f.w, 1.0);
    double py = (y - f.y) * H / std::max(f.h, 1.0);
    double w1 = W <= 1 ? 1 : W;
    double h1 = H <= 1 ? 1 : H;
    // Six screen points expressed in image pixels: a frame 784 points wide with a 1568-pixel image
    // gives 6 / 0.5 = 12. The horizontal scale serves both axes, and the 0.01 floor limits the
    // tolerance to 600 pixels.
    double tolerance = 6 / std::max(f.w / w1, 0.01);
    const Word* best = nullptr;
    double best_d = 0;
    for (const auto& w : shot.words) {
        const Rect& b = w.box;
        // The gap to the box along one axis, 0 within its span, so a point inside a word has
        // distance 0.
        double dx = std::max({b.x - px, 0.0, px - (b.x + b.w)});
        double dy = std::max({b.y - py, 0.0, py - (b.y + b.h)});
        double d = std::hypot(dx, dy);
        // Strictly nearer wins, so on a tie the earlier word stays.
        if (d <= tolerance && (!best || d < best_d)) {
            best = &w;
            best_d = d;
        }
    }
    if (!best)
        return std::nullopt;
    const Rect& b = best->box;
    return WordHit{{f.x + b.x * f.w / w1, f.y + b.y * f.h / h1, b.w * f.w / w1, b.h * f.h / h1}, best->id, best->text};
}

std::optional<Crop> close_up_crop(Size full, const Rect& frame, double x, double y) {
    double W = full.w;
    double H = full.h;
    if (!(W > 1650 || H > 1140))
        return std::nullopt;
    // Taking the smaller value keeps W - cw and H - ch from going negative, which the clamps below
    // need: 800 by 1500 pixels give a crop 800 wide with left fixed at 0.
    double cw = std::min(W, 1100.0);
    double ch = std::min(H, 760.0);
    double sx = W / std::max(frame.w, 1.0);
    double sy = H / std::max(frame.h, 1.0);
    // Centres the crop on the point, then pushes it back inside. With 2000 by 1200 pixels on a
    // 1000 by 600 frame at the origin, (100, 300) maps to (200, 600): left is -350, raised to 0,
    // and top is 220.
    double left = std::clamp((x - frame.x) * sx - cw / 2, 0.0, W - cw);
    double top = std::clamp((y - frame.y) * sy - ch / 2, 0.0, H - ch);
    return Crop{static_cast<std::uint32_t>(std::trunc(left)), static_cast<std::uint32_t>(std::trunc(top)),
                static_cast<std::uint32_t>(cw), static_cast<std::uint32_t>(ch)};
}

namespace image {

util::Result<std::vector<std::uint8_t>> jpeg(const Pixels& pixels, std::uint32_t longest, std::optional<Crop> crop) {
    PixbufPtr pb = to_pixbuf(pixels);
    if (!pb)
        return util::err(capture_failed("the window gave no pixels"));
    if (crop) {
        if (crop->left + crop->width > pixels.width || crop->top + crop->height > pixels.height)
            return util::err(capture_failed("the crop lies outside the window"));
        // The sub-pixbuf keeps its parent's rows alive, so replacing pb here does not free them.
        // Cropping comes before scaling, so `longest` applies to the crop.
        pb = PixbufPtr(gdk_pixbuf_new_subpixbuf(pb.get(), static_cast<int>(crop->left), static_cast<int>(crop->top),
                                                static_cast<int>(crop->width), static_cast<int>(crop->height)));
    }
    pb = scaled(std::move(pb), longest);
    if (!pb)
        return util::err(capture_failed("the image could not be scaled"));
    return save(pb.get(), "jpeg", true);
}

util::Result<std::vector<std::uint8_t>> png(const Pixels& pixels, std::uint32_t longest) {
    PixbufPtr pb = scaled(to_pixbuf(pixels), longest);
    if (!pb)
        return util::err(capture_failed("the window gave no pixels"));
    return save(pb.get(), "png", false);
}

std::optional<Size> size_of(const std::vector<std::uint8_t>& encoded) {
    PixbufPtr loader_pb;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool ok = gdk_pixbuf_loader_write(loader, encoded.data(), encoded.size(), nullptr) &&
              gdk_pixbuf_loader_close(loader, nullptr);
    std::optional<Size> out;
    if (ok)
        if (GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader))
            out = Size{static_cast<std::uint32_t>(gdk_pixbuf_get_width(pb)),
                       static_cast<std::uint32_t>(gdk_pixbuf_get_height(pb))};
    if (!ok)
        gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
    return out;
}

} // namespace image

util::Result<std::string> base64_capped(const std::vector<std::uint8_t>& bytes, std::size_t cap) {
    // The cap counts bytes before encoding; base64 adds a third, so 4,000,000 bytes become
    // 5,333,336 characters.
    if (bytes.size() > cap)
        return util::err(k_too_large);
    return quicklook::base64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> close_up(const Shot& shot, double x, double y) {
    if (!shot.pixels)
        return std::nullopt;
    auto crop = close_up_crop(shot.pixel_size, shot.frame, x, y);
    if (!crop)
        return std::nullopt;
    // 0 turns scaling off, so the crop keeps detail that the shot's own JPEG may have lost.
    auto bytes = image::jpeg(*shot.pixels, 0, crop);
    if (!bytes.ok())
        return std::nullopt;
    auto text = base64_capped(bytes.value(), k_max_base64_source);
    if (!text.ok())
        return std::nullopt;
    return std::move(text).value();
}

util::Result<Shot> shoot(WindowSystem& windows, TextRecognizer& recognizer, const WindowHit& hit) {
    auto grabbed = windows.grab(hit);
    if (!grabbed.ok())
        return std::move(grabbed).take_error();
    auto pixels = std::make_shared<Pixels>(std::move(grabbed).value());
    Shot shot;
    shot.app = hit.app;
    shot.frame = hit.frame;
    shot.number = hit.number;
    shot.pixel_size = {pixels->width, pixels->height};

    // Recognition reads the image the assistant is sent, so the word boxes are in its pixels already.
    PixbufPtr pb = scaled(to_pixbuf(*pixels), k_longest_side);
    if (!pb)
        return util::err(capture_failed("the window gave no pixels"));
    Pixels small;
    small.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pb.get()));
    small.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pb.get()));
    int stride = gdk_pixbuf_get_rowstride(pb.get());
    const guint8* rows = gdk_pixbuf_read_pixels(pb.get());
    // GdkPixbuf may pad its rows, so the stride can exceed width * 3; copying row by row gives the
    // recogniser the tightly packed layout of Pixels.
    small.rgb.resize(std::size_t(small.width) * small.height * 3);
    for (std::uint32_t r = 0; r < small.height; ++r)
        std::copy_n(rows + std::size_t(r) * stride, std::size_t(small.width) * 3,
                    small.rgb.begin() + std::ptrdiff_t(std::size_t(r) * small.width * 3));
    shot.words = recognizer.recognise(small);
    if (shot.words.size() > k_max_words)
        shot.words.resize(k_max_words);
    // Ids follow the position after the cut, starting at 1, and replace whatever the recogniser
    // set.
    for (std::size_t i = 0; i < shot.words.size(); ++i)
        shot.words[i].id = static_cast<std::uint32_t>(i + 1);

    auto jpeg = save(pb.get(), "jpeg", true);
    if (!jpeg.ok())
        return std::move(jpeg).take_error();
    // Read back from the encoded bytes because word_at scales by this size; the computed size
    // stands in if they cannot be decoded.
    shot.image_size = image::size_of(jpeg.value()).value_or(scaled_size(shot.pixel_size));
    auto text = base64_capped(jpeg.value(), k_max_base64_source);
    if (!text.ok())
        return std::move(text).take_error();
    shot.image = std::move(text).value();
    shot.pixels = std::move(pixels);
    return shot;
}

} // namespace point
