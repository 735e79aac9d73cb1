// In a sanitizer build this test program's fresh allocations are zero-filled, as glibc's
// fresh memory is and as the raw helper's are: LibRaw reads memory it never wrote on some
// test files, and the decodes in this process are compared with the helper's.
#ifdef ZORVA_SANITIZED
extern "C" const char* __asan_default_options() { return "malloc_fill_byte=0:max_malloc_fill_size=2147483647"; }
#endif
