// Every test of this program starts in English: the UI language belongs to the thread, and a
// test that switches it (a language command, a picture in German) must not change the texts
// the next test in the same process reads.

#include <gtest/gtest.h>

#include "zorva/ui/i18n.h"

namespace {

class EnglishAtEachStart : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { zorva::ui::i18n::set_language(zorva::ui::i18n::Locale::English); }
};

[[maybe_unused]] const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new EnglishAtEachStart);
    return true;
}();

}  // namespace
