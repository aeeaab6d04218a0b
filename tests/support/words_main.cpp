// tuvora-words: one test window showing known words (support/words_window.h), for end-to-end tests
// of point-and-ask. Arguments: X Y [WIDTH HEIGHT]. It prints "ready" once the words are on screen,
// draws them again whenever they are uncovered, prints "click X Y" (root pixels) for every button
// press that reaches it, and closes the window when its input ends.
#include "support/words_window.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::puts("error no display");
        return 1;
    }
    WordsOptions o;
    if (argc >= 3) {
        o.x = std::atoi(argv[1]);
        o.y = std::atoi(argv[2]);
    }
    if (argc >= 5) {
        o.width = std::atoi(argv[3]);
        o.height = std::atoi(argv[4]);
    }
    {
        WordsWindow w(d, o);
        XSelectInput(d, w.id(), ExposureMask | StructureNotifyMask | ButtonPressMask);
        std::printf("ready %lu\n", static_cast<unsigned long>(w.id()));
        std::fflush(stdout);
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        for (;;) {
            while (XPending(d) > 0) {
                XEvent ev;
                XNextEvent(d, &ev);
                if (ev.type == Expose && ev.xexpose.count == 0)
                    w.draw();
                if (ev.type == ButtonPress) {
                    std::printf("click %d %d\n", ev.xbutton.x_root, ev.xbutton.y_root);
                    std::fflush(stdout);
                }
            }
            if (poll(fds, 2, -1) < 0)
                break;
            if (fds[1].revents) {
                char buf[64];
                if (read(STDIN_FILENO, buf, sizeof buf) <= 0)
                    break;
            }
        }
    }
    XCloseDisplay(d);
    return 0;
}
