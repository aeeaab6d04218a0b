// For suites that draw text or show GTK windows: fontconfig and cairo keep their caches for the life
// of the process, and tesseract its model's dictionaries, freeing none of them; they are not ours, so
// the leak checker leaves them out. Include in one source file of the suite.
#pragma once

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libcairo.so\nleak:libtesseract.so\n";
}
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
