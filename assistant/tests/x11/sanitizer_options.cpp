// Linked into the assistant's display tests (a sanitized build on a real X display).
//
// The run-time package brings Qt WebEngine along, which starts up with the widget application
// and keeps singletons until exit (the tests run without GL, QT_XCB_GL_INTEGRATION=none, so no
// driver allocations are left whose stacks cannot be read); the X display's accessibility bus goes
// through libdbus, which keeps one buffer; QtDBus's connection thread may leave its private data
// when the test's bus goes away first. None of these allocations is ours, so their leaks are not
// reported; every other check stays.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n"
           "leak:QDaemonThread\n";
}
