// Linked into the programs that run Qt WebEngine in a sanitized build.
//
// Chromium, inside Qt WebEngine, frees some objects through a base class whose size differs from
// the allocated one (a sized delete that its own allocator accepts); AddressSanitizer's check
// of that one mismatch is switched off, every other check stays. Chromium's browser process
// also keeps singletons that it never frees at exit: leaks whose allocation stacks run through
// the WebEngine library are not reported, nor the message bus and font caches that it sets up
// and leaves to process exit. (Allocation stacks cannot be taken the slow way here:
// the software renderer allocates while it holds the unwinder's lock.)
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n";
}
