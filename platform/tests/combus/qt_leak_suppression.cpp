// Linked into the bus tests and their fixture programs.
//
// QtDBus at times leaves its connection manager thread's private data unfreed at exit (when the
// bus went away before the process disconnected). That allocation is Qt's own, made inside
// QDaemonThread; it is the only one suppressed. Qt is built without frame pointers, so
// allocation stacks are taken the slow way for that name to be seen.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:QDaemonThread\n";
}
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
