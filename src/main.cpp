#include "lib.h"

int main(int, char**) { app_lib::run(); }
