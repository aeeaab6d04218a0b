#include "install.h"
#include "lib.h"

int main(int argc, char** argv) {
    // Started as the relaunch helper of a move into Applications: wait, then become the moved copy.
    if (auto code = install::run_helper(argc, argv))
        return *code;
    app_lib::run();
}
