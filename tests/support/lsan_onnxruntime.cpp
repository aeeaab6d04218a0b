// onnxruntime keeps a few bytes of its own until the process ends; the leak checker sets aside that
// library's allocations only, so a leak of ours still fails the suite.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libonnxruntime.so\n";
}
