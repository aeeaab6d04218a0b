/*
 * Keeps the latest window id and its painted boxes together under one lock, so a reader never
 * pairs one frame's id with another's boxes.
 */
#include "point/painted.h"

#include "util/locked.h"

#include <utility>

namespace point::painted {

namespace {

struct Published {
    unsigned long window = 0;
    std::vector<Box> boxes;
};

util::Locked<Published>& published() {
    static util::Locked<Published> p;
    return p;
}

} // namespace

void publish(unsigned long window, std::vector<Box> boxes) {
    published().with([&](Published& p) {
        p.window = window;
        p.boxes = std::move(boxes);
    });
}

std::optional<std::vector<Box>> of(unsigned long window) {
    return published().with([&](Published& p) -> std::optional<std::vector<Box>> {
        // Zero is also the id before anything is published, so it must not match.
        if (window == 0 || p.window != window)
            return std::nullopt;
        return p.boxes;
    });
}

} // namespace point::painted
