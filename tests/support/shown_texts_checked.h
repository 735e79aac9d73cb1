#pragma once
// Every text a test program's windows and frames lay out is read as it reaches the screen: one
// that reads as a system call ("os error", "errno", "exit status") fails the test that showed
// it. What the user reads says what failed in their words; the system's own text belongs in
// the log. A program arms the check once, from a source of its tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/ui/kit/shown_text.h"

namespace zorva_test::shown_texts {

inline constexpr std::array<std::string_view, 3> SYSTEM_WORDS = {"os error", "errno", "exit status"};

// The system's words a text holds, compared without case; empty when it has none.
inline std::string_view system_words_in(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const std::string_view words : SYSTEM_WORDS)
        if (lower.find(words) != std::string::npos) return words;
    return {};
}

struct Seen {
    std::mutex lock;
    std::set<std::string> texts;  // those of the running test already failed
};

inline Seen& seen() {
    static Seen s;
    return s;
}

// Each text is failed once in a test, however many frames show it.
inline void watch(std::string_view text) {
    const std::string_view words = system_words_in(text);
    if (words.empty()) return;
    Seen& s = seen();
    const std::lock_guard hold(s.lock);
    if (!s.texts.emplace(text).second) return;
    ADD_FAILURE() << "a text on screen reads as a system call (\"" << words << "\"): " << text;
}

class ForgetBetweenTests final : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        Seen& s = seen();
        const std::lock_guard hold(s.lock);
        s.texts.clear();
    }
};

inline std::vector<std::string>& recorded() {
    static std::vector<std::string> texts;
    return texts;
}

inline void watch_and_record(std::string_view text) {
    recorded().emplace_back(text);
    watch(text);
}

// The texts laid out while `run` runs on this thread (a frame, say), checked as ever.
template <class Run>
std::vector<std::string> laid_out_during(Run&& run) {
    recorded().clear();
    zorva::ui::kit::watch_shown_text(watch_and_record);
    std::forward<Run>(run)();
    zorva::ui::kit::watch_shown_text(watch);
    return std::exchange(recorded(), {});
}

inline void arm() {
    zorva::ui::kit::watch_shown_text(watch);
    testing::UnitTest::GetInstance()->listeners().Append(new ForgetBetweenTests);
}

}  // namespace zorva_test::shown_texts
