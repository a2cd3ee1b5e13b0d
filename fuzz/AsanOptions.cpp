// AddressSanitizer's defaults for the fuzz targets (ASAN_OPTIONS still
// overrides them).  The quarantine keeps freed memory from being used again
// so that a use after free is caught; its default of 256 MiB made every
// target slower (freed memory is never warm again) and let the resident
// size grow past libFuzzer's -rss_limit_mb in long runs.  32 MiB still
// holds the last few thousand runs' frees.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }
