// zorva-rawd: decodes makers' raw files with LibRaw for zorva, in a process of its own. It is
// started by the program (never by hand) with its socket and shared memory on descriptors 3 to 5.
#include "zorva/raw/rawd.h"

#ifdef ZORVA_SANITIZED
// The helper under AddressSanitizer behaves as it does without: no leak check at exit (it
// stops the world through ptrace, which the system-call filter refuses), fresh allocations
// zero-filled (as glibc's perturbed malloc gives them, so pixels LibRaw leaves unwritten read
// as zeros), and a crash ends it by its signal for the caller to report.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0:malloc_fill_byte=0:max_malloc_fill_size=2147483647:handle_segv=0:handle_sigbus=0";
}
#endif

int main(int argc, char** argv) { return zorva::raw::rawd::serve(argc, argv); }
