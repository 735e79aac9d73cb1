// Number texts that readers of JSON must take to the nearest double: 17 to 40 significant
// digits (simdjson 3.0.1 reads some of 19 and more as 0), exponents, leading zeros, negative
// zero, halfway cases and the ends of the doubles; with Python's float() of each as the answer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "python_ref.h"

namespace zorva_test {

inline const std::vector<std::string>& long_decimal_texts() {
    static const std::vector<std::string> texts = {
        "111111111111111.11111",
        "-111111111111111.11111",
        "1.1111111111111111111",
        "0.10000000000000001",
        "1.0000000000000002",
        "0.30000000000000000000",
        "0.1234567890123456789",
        "12345678901234567890.5",
        "123456789012345678901234567890.5",
        "3.14159265358979323846264338327950288419",
        "2.718281828459045235360287471352662497757",
        "9007199254740993.0",
        "9007199254740993.00000000000000000001",
        "0.000000000000000000000000000000000000000000000123456789012345678",
        "1.2345678901234567890123e-300",
        "9.87654321098765432109876e+300",
        "6.0221407600000000000000E23",
        "1.7976931348623157081452742373170435679e308",
        "2.225073858507201383090232717332404064e-308",
        "4.940656458412465441765687928682213723e-324",
        "1e-400",
        "-0.0",
        "-0.00000000000000000000",
        "-0e0",
        "-1.000000000000000000000e-400",
    };
    return texts;
}

// Python's float() of each text: the double's bits, and the nearest float's where there is one.
struct PythonFloat {
    std::uint64_t f64 = 0;
    std::optional<std::uint32_t> f32;
};

inline std::vector<PythonFloat> python_floats(const std::vector<std::string>& texts) {
    std::string args;
    for (const auto& t : texts) args += " '" + t + "'";
    std::string out;
    if (!run_python(std::string(ZORVA_SOURCE_DIR) + "/tests/support/float_bits.py", args, out)) return {};
    std::vector<PythonFloat> floats;
    std::istringstream lines(out);
    std::uint64_t f64 = 0;
    std::string f32;
    while (lines >> f64 >> f32)
        floats.push_back({f64, f32 == "-" ? std::nullopt : std::optional<std::uint32_t>(std::stoul(f32))});
    EXPECT_EQ(floats.size(), texts.size()) << out;
    return floats;
}

}  // namespace zorva_test
