// tuvora-xinput: the tests' XTest driver (support/x_input.h) as a program, for the end-to-end tests.
// It reads one command a line from standard input and answers each with "ok" or "error <why>" on
// standard output, so a test can hold a key across several steps:
//   key ctrl+shift+k      press the keys together and let go      down NAME / up NAME   one key
//   type TEXT             type printable ASCII text                move X Y              pointer
//   press [N] / release [N] / click [N]   button N (1 when absent) drag X0 Y0 X1 Y1 [N]
//   shot X Y W H PATH     what the screen shows there, as a PNG file (a binary PPM when PATH ends in .ppm)
// The display is DISPLAY's. Whatever is still held is let go of when input ends.
#include "support/x_input.h"

#include <cairo-xlib.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string run(XInput& input, const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    auto name_of = [](const std::string& name) { return XInput::keysym(name); };
    if (verb == "key" || verb == "down" || verb == "up") {
        std::string spec;
        in >> spec;
        std::vector<KeySym> keys;
        std::istringstream parts(spec);
        for (std::string part; std::getline(parts, part, '+');) {
            const KeySym sym = name_of(part);
            if (sym == NoSymbol)
                return "error unknown key " + part;
            keys.push_back(sym);
        }
        if (keys.empty())
            return "error no key";
        if (verb == "key")
            return input.chord(keys) ? "ok" : "error no key for " + spec;
        for (KeySym k : keys)
            if (!input.key(k, verb == "down"))
                return "error no key for " + spec;
        return "ok";
    }
    if (verb == "type") {
        std::string text;
        std::getline(in, text);
        if (!text.empty() && text.front() == ' ')
            text.erase(0, 1);
        return input.type(text) ? "ok" : "error cannot type " + text;
    }
    if (verb == "move") {
        int x = 0, y = 0;
        if (!(in >> x >> y))
            return "error move needs X Y";
        input.move(x, y);
        return "ok";
    }
    if (verb == "press" || verb == "release" || verb == "click") {
        unsigned number = 1;
        in >> number;
        if (verb == "click")
            input.click(number);
        else
            input.button(number, verb == "press");
        return "ok";
    }
    if (verb == "drag") {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        unsigned number = 1;
        if (!(in >> x0 >> y0 >> x1 >> y1))
            return "error drag needs X0 Y0 X1 Y1";
        in >> number;
        input.drag(x0, y0, x1, y1, number);
        return "ok";
    }
    if (verb == "shot") {
        int x = 0, y = 0, w = 0, h = 0;
        std::string path;
        if (!(in >> x >> y >> w >> h >> path) || w <= 0 || h <= 0)
            return "error shot needs X Y W H PATH";
        Display* d = input.display();
        int screen = DefaultScreen(d);
        cairo_surface_t* root = cairo_xlib_surface_create(d, RootWindow(d, screen), DefaultVisual(d, screen),
                                                          DisplayWidth(d, screen), DisplayHeight(d, screen));
        cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cairo_t* cr = cairo_create(out);
        cairo_set_source_surface(cr, root, -x, -y);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_status_t written = CAIRO_STATUS_WRITE_ERROR;
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".ppm") == 0) {
            cairo_surface_flush(out);
            std::ofstream file(path, std::ios::binary);
            file << "P6\n" << w << " " << h << "\n255\n";
            const unsigned char* data = cairo_image_surface_get_data(out);
            int stride = cairo_image_surface_get_stride(out);
            for (int row = 0; row < h; ++row)
                for (int col = 0; col < w; ++col) {
                    std::uint32_t px = *reinterpret_cast<const std::uint32_t*>(data + row * stride + col * 4);
                    const char rgb[3] = {char((px >> 16) & 0xff), char((px >> 8) & 0xff), char(px & 0xff)};
                    file.write(rgb, 3);
                }
            written = file ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
        } else {
            written = cairo_surface_write_to_png(out, path.c_str());
        }
        cairo_surface_destroy(out);
        cairo_surface_destroy(root);
        return written == CAIRO_STATUS_SUCCESS ? "ok" : "error cannot write " + path;
    }
    return "error unknown command " + verb;
}

} // namespace

int main() {
    XInput input;
    if (!input.ok()) {
        std::cerr << "tuvora-xinput: " << input.error() << "\n";
        return 1;
    }
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);)
        if (!line.empty())
            std::cout << run(input, line) << std::endl;
    return 0;
}
