// Built into every program of the Check build: the sanitizers' settings travel with the
// program, so a test started by ctest, by hand or as a child process behaves the same.
extern "C" {

const char* __asan_default_options()
{
    return "detect_leaks=1:detect_stack_use_after_return=1:"
           "check_initialization_order=1";
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Leaks that are not ours to fix. Each line says why it is here.
const char* __lsan_default_suppressions()
{
    return
        // fontconfig keeps its parsed configuration and caches for the life of the process.
        "leak:libfontconfig.so\n"
        // libdbus keeps its connection buffers until the process ends (the X platform opens it).
        "leak:libdbus-1.so\n"
        // GLib's allocator: the GTK platform theme's start-up (gtk_init and the accessibility
        // bridge it loads) keeps what it allocates for the life of the process. Matched by
        // the function every allocation of GLib and GTK passes through, and only theirs:
        // matching the library would also hide a leak of ours reached from GLib's event
        // loop, whose frames a full stack holds.
        "leak:g_malloc\n";
}

}
