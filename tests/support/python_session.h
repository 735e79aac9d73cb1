// One Python interpreter (python_serve.py) running reference scripts one after another, for a
// suite that checks many small results with numpy: each start of Python with numpy and Pillow
// cost more than the check. A script run here behaves as under run_python (python_ref.h): its
// standard output and error come back together, and a non-zero exit status is a failure. Only
// for scripts that keep no state in the modules they import (see python_serve.py).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "piped_child.h"
#include "python_ref.h"
#include "test_dirs.h"

namespace zorva_test {

class PythonSession {
public:
    PythonSession() = default;
    PythonSession(const PythonSession&) = delete;
    PythonSession& operator=(const PythonSession&) = delete;

    // `script` with `args` (shell words: the tests' own text, with its quotes), as run_python.
    bool run(const std::string& script, const std::string& args, std::string& out) {
        out.clear();
        if (!python_.running()) {
            ADD_FAILURE() << PYTHON << " could not be started: install python3, python3-numpy and python3-pil "
                          << "(scripts/install-deps) to run the reference checks";
            return false;
        }
        auto words = shell_words(args);
        if (!words) {
            ADD_FAILURE() << "the arguments do not split: " << args;
            return false;
        }
        words->insert(words->begin(), script);
        std::string request = std::to_string(words->size()) + "\n";
        for (const std::string& w : *words) request += w + '\0';
        std::FILE* to = python_.to();
        std::FILE* from = python_.from();
        if (std::fwrite(request.data(), 1, request.size(), to) != request.size() || std::fflush(to) != 0) {
            ADD_FAILURE() << "the Python session stopped reading: " << script << " " << args;
            return false;
        }
        std::size_t length = 0;
        int status = -1;
        bool answered = std::fscanf(from, "%zu", &length) == 1 && std::fgetc(from) == '\n';
        if (answered) {
            out.resize(length);
            answered = std::fread(out.data(), 1, length, from) == length && std::fscanf(from, "%d", &status) == 1 &&
                       std::fgetc(from) == '\n';
        }
        if (!answered) {
            ADD_FAILURE() << "the Python session ended: " << script << " " << args;
            return false;
        }
        if (status != 0) {
            ADD_FAILURE() << "reference script failed (status " << status << "): " << script << " " << args << "\n"
                          << out;
            return false;
        }
        return true;
    }

private:
    PipedChild python_{{PYTHON, std::string(ZORVA_SOURCE_DIR) + "/tests/support/python_serve.py"}};
};

// The test program's one session, started at its first script: for suites that run several.
inline PythonSession& shared_python() {
    static PythonSession session;
    return session;
}

}  // namespace zorva_test
