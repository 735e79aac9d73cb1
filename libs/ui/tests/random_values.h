// Seeded random values for the state's round-trip tests: every enum variant, texts with
// characters beyond ASCII and control characters, floats over many magnitudes.
#pragma once

#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "zorva/json/describe.h"

namespace zorva::ui::state::testing_values {

// All draws share one generator, so adding or reordering a draw changes each value after it. A
// seed repeats its values only with the same standard library, as the distributions are not fixed
// by the standard.
class RandomValues {
public:
    explicit RandomValues(std::uint32_t seed) : rng(seed) {}

    // Gives 0 to n - 1. It needs n of at least 1, since n - 1 wraps around for 0.
    std::uint32_t below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng); }
    bool flip() { return below(2) == 1; }
    template <json::DescribedEnum E>
    E pick() {
        constexpr auto names = json_enum(std::type_identity<E>{});
        return names[below(static_cast<std::uint32_t>(names.size()))].value;
    }
    std::string text() {
        static const char* pieces[] = {"a", "Z", " ", "/", "é", "日本", "🙂", "\"", "\\", "\n", "\t", "\x01", "\x7f", "ქ"};
        std::string out;
        // Up to five pieces; a draw of 0 gives the empty text.
        for (auto n = below(6); n > 0; --n) out += pieces[below(std::size(pieces))];
        return out;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out(below(4));
        for (auto& t : out) t = text();
        return out;
    }
    float number() {
        switch (below(4)) {
            case 0: return static_cast<float>(below(1000));
            case 1: return std::uniform_real_distribution<float>(-1e6f, 1e6f)(rng);
            case 2: return std::uniform_real_distribution<float>(0, 1)(rng);
            default:
                // A factor from 1 to 2 times a power of two from -100 to 99, so tiny and huge
                // values come up equally often.
                return std::ldexp(std::uniform_real_distribution<float>(1, 2)(rng), static_cast<int>(below(200)) - 100);
        }
    }

    std::mt19937 rng;
};

}  // namespace zorva::ui::state::testing_values
