// Leak checker settings for every program that links the study library (and with it GiNaC).

// CLN, beneath GiNaC, allocates a block while the library loads and never frees it; GiNaC's
// reader drops a node when a division by zero interrupts it (a target such as "1/(a-a)"). Neither
// is our leak, and without frame pointers in those libraries only their names can tell.
// LeakSanitizer calls these hooks if they are present and ignores them otherwise.
// The sanitizer runtime looks these up by their reserved names.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libcln.so\nleak:libginac.so\n";
}

// Keeps standard error empty when only that block was found, as the sanitizer checks expect.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
