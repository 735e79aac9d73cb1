// zorva-rawd: decodes makers' raw files with LibRaw for zorva, in a process of its own. It is
// started by the program (never by hand) with its socket and shared memory on descriptors 3 to 5.
#include "zorva/raw/rawd.h"

int main(int argc, char** argv) { return zorva::raw::rawd::serve(argc, argv); }
