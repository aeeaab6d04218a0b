// For suites that run GTK on a real display (Xvfb under ctest): an application handle whose main-thread
// work goes through the GTK main loop, and a fixture that skips without a display and runs the loop
// while it waits.
#pragma once

#include "support/test_app.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace gtktest {

// Main-thread work goes through the GTK main loop, blocking work to threads of its own, as in the
// program.
struct LoopApp : TestApp {
    void post_main(std::function<void()> fn) override {
        g_idle_add(
            [](gpointer p) {
                std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(p));
                (*f)();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(fn)));
    }
    void spawn_blocking(std::function<void()> fn) override { std::thread(std::move(fn)).detach(); }
};

class Gtk : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr))
            GTEST_SKIP() << "no display";
    }
    static void settle() {
        while (gtk_events_pending())
            gtk_main_iteration();
    }
    // Runs the main loop until `fut` is ready.
    template <typename T> static T await(std::future<T>& fut) {
        while (fut.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            if (!g_main_context_iteration(nullptr, FALSE))
                fut.wait_for(std::chrono::milliseconds(5));
        return fut.get();
    }
};

} // namespace gtktest
