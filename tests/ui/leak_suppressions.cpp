// The leak checker's suppressions for the window tests: only the caches that
// fontconfig keeps for the life of the process once Qt's font database has
// loaded them. Nothing of ours is suppressed.

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
