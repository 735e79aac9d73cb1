#pragma once
// Where the tests' files are. Every test unit sees this header first (the build passes
// -include); the paths themselves are in one generated unit per test program, so that no
// absolute path of the clone is in the other units' compile flags.

extern const char zorva_test_source_dir[];  // the checkout
extern const char zorva_test_dir[];         // the library's tests/ folder
extern const char zorva_test_program[];     // the app's tests only: the built program

#define ZORVA_SOURCE_DIR zorva_test_source_dir
#define ZORVA_TEST_DIR zorva_test_dir
#define ZORVA_BINARY zorva_test_program
