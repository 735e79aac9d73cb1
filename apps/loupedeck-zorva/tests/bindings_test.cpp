// The control table against a hand-written copy of every row, and the rules its rows keep.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>

#include "agent_fixtures.h"
#include "loupedeck_zorva/actions.h"

namespace {

using namespace loupedeck_zorva::actions;

// Adds no trailing space when there are no parameters, so the payload is then the bare command or
// method.
std::string with_params(std::string_view head, std::string_view params) {
    return params.empty() ? std::string(head) : fmt::format("{} {}", head, params);
}

// Declared ahead because it and Describe call each other: a Step holds two further actions, which
// are described in turn.
std::string payload_of(const ConsoleAction& action);

// Gives the payload column of a row, with one overload for each kind of action. An alternative
// added to the variant without an overload here fails to compile in `payload_of`. Kinds that carry
// no data give "-", so their column is not empty.
struct Describe {
    std::string operator()(const Adjust& a) const { return fmt::format("{} {}", a.control, a.scale); }
    std::string operator()(const QuickAdjust& a) const { return fmt::format("{} {}", a.control, a.scale); }
    std::string operator()(const MaskAdjust& a) const { return fmt::format("{} {}", a.control, a.scale); }
    std::string operator()(const RotateCrop& a) const { return fmt::format("{}", a.scale); }
    std::string operator()(const MoveCrop& a) const { return fmt::format("{} {}", a.dx, a.dy); }
    std::string operator()(const ScaleCrop& a) const { return fmt::format("{}", a.scale); }
    // Reads as "kind payload | kind payload", the minus side first. Both pointers are followed
    // unchecked, so a Step row must set both.
    std::string operator()(const Step& a) const {
        return fmt::format("{} {} | {} {}", variant_name(*a.minus), payload_of(*a.minus), variant_name(*a.plus),
                           payload_of(*a.plus));
    }
    std::string operator()(const ThumbSize&) const { return "-"; }
    std::string operator()(const Command& a) const { return with_params(a.command, a.params); }
    std::string operator()(const UiCall& a) const { return with_params(a.method, a.params); }
    std::string operator()(const ResetControls& a) const { return fmt::format("{}", fmt::join(a.controls(), ",")); }
    std::string operator()(const ResetMaskControl& a) const { return std::string(a.control); }
    std::string operator()(const ToggleFlag& a) const { return std::string(a.flag); }
    std::string operator()(const ToggleFilter& a) const { return std::string(a.filter); }
    std::string operator()(const PresetSlot& a) const { return std::to_string(a.slot); }
    std::string operator()(const BringToFront&) const { return "-"; }
    std::string operator()(const SelectActiveOnly&) const { return "-"; }
    std::string operator()(const Unsupported& a) const { return std::string(a.note); }

    // Looks the name up by the variant's index, so NAMES must list the kinds in the order
    // ConsoleAction declares them. A kind inserted in the middle needs its name at the same place,
    // or the ones after it are printed under the wrong name.
    static std::string variant_name(const ConsoleAction& action) {
        static constexpr const char* NAMES[] = {"Adjust",      "QuickAdjust",   "MaskAdjust",       "RotateCrop",
                                                "MoveCrop",    "ScaleCrop",     "Step",             "ThumbSize",
                                                "Command",     "UiCall",        "ResetControls",    "ResetMaskControl",
                                                "ToggleFlag",  "ToggleFilter",  "PresetSlot",       "BringToFront",
                                                "SelectActiveOnly", "Unsupported"};
        return NAMES[action.index()];
    }
};

std::string payload_of(const ConsoleAction& action) { return std::visit(Describe{}, action); }

// The fixture's form of a row: "action<TAB>payload<TAB>name".
std::string row_of(const Binding& binding) {
    std::string name(binding.name);
    // The fixture leaves out what follows "___" in a preset's name, so "ApplyDevelopPreset___x" is
    // compared as "ApplyDevelopPreset"; the slot number is still checked through the payload. A
    // name without the mark stays whole, since substr takes npos as "to the end".
    if (std::holds_alternative<PresetSlot>(binding.action)) name = name.substr(0, name.find("___"));
    return fmt::format("{}\t{}\t{}", Describe::variant_name(binding.action), payload_of(binding.action), name);
}

// Maps each key to the rest of its line, cut at the first tab only, so the value keeps its inner
// tabs and has the form `row_of` builds. Empty lines and lines that start with '#' are skipped.
std::map<std::string, std::string> fixture_rows() {
    std::map<std::string, std::string> rows;
    std::istringstream in(agent_test::read_file(std::string(ZORVA_TEST_DIR) + "/data/console_bindings.tsv"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const auto tab = line.find('\t');
        // A repeated key fails the running test, and emplace keeps the first of the two rows.
        EXPECT_TRUE(rows.emplace(line.substr(0, tab), line.substr(tab + 1)).second) << "twice in the fixture: " << line;
    }
    return rows;
}

// Compares in both directions: each table row must be in the fixture with the same text, and each
// fixture key must be in the table. A change to a binding therefore needs the same change in the
// fixture.
TEST(ConsoleBindings, EveryRowMatchesTheHandWrittenCopy) {
    const auto expected = fixture_rows();
    ASSERT_EQ(expected.size(), BINDING_COUNT);
    std::set<std::string_view> keys;
    for (const auto& binding : BINDINGS) {
        EXPECT_TRUE(keys.insert(binding.key).second) << "key twice: " << binding.key;
        const auto want = expected.find(std::string(binding.key));
        if (want == expected.end()) {
            // Prints the row in the fixture's own form, so the message shows what the missing line
            // would hold.
            ADD_FAILURE() << "row not in the fixture: " << binding.key << "\t" << row_of(binding);
            continue;
        }
        EXPECT_EQ(row_of(binding), want->second) << binding.key;
    }
    for (const auto& [key, row] : expected)
        EXPECT_TRUE(keys.contains(key)) << "fixture row missing from the table: " << key << "\t" << row;
}

// Searches the table row by row and returns a pointer into it, or null when no row has the key.
const Binding* find(std::string_view key) {
    for (const auto& binding : BINDINGS)
        if (binding.key == key) return &binding;
    return nullptr;
}

// Each adjusting turn has a press on the same dial that resets what it turns.
TEST(ConsoleBindings, EveryAdjustingTurnHasItsResetPress) {
    std::set<std::string_view> resets;
    for (const auto& turn : BINDINGS) {
        // Stays empty for a row that is none of the three adjusting kinds, and such a row is
        // skipped below.
        std::optional<std::string_view> control;
        bool mask = false;
        if (auto* a = std::get_if<Adjust>(&turn.action)) control = a->control;
        if (auto* a = std::get_if<QuickAdjust>(&turn.action)) control = a->control;
        if (auto* a = std::get_if<MaskAdjust>(&turn.action)) control = a->control, mask = true;
        if (!control) continue;
        std::string key(turn.key);
        const auto r = key.find("/r/");
        ASSERT_NE(r, std::string::npos) << key;
        // A dial's turn and press differ only in the middle letter, so "loupe/0/r/5" looks for
        // "loupe/0/p/5".
        key.replace(r, 3, "/p/");
        const Binding* press = find(key);
        ASSERT_NE(press, nullptr) << "no reset for " << turn.key;
        resets.insert(press->key);
        // The names must pair up too: a turn named "Exposure" needs a press named "ResetExposure".
        EXPECT_EQ(press->name, "Reset" + std::string(turn.name)) << key;
        // Mask controls are reset by an action of their own that holds one control. The others use
        // a list, which must hold exactly the turned control, so a press that resets a neighbour
        // as well fails here.
        if (mask) {
            auto* reset = std::get_if<ResetMaskControl>(&press->action);
            ASSERT_NE(reset, nullptr) << key;
            EXPECT_EQ(reset->control, *control) << key;
        } else {
            auto* reset = std::get_if<ResetControls>(&press->action);
            ASSERT_NE(reset, nullptr) << key;
            EXPECT_EQ(std::vector<std::string_view>(reset->controls().begin(), reset->controls().end()),
                      std::vector<std::string_view>{*control})
                << key;
        }
    }
    // Distinct turn keys lead to distinct press keys, so this is also the number of adjusting
    // turns. It has to be changed along with the table, and it keeps the test from passing when
    // the loop matches nothing.
    EXPECT_EQ(resets.size(), 107u);
}

TEST(ConsoleBindings, OnlyTheThreeMixerResetsResetSeveralControls) {
    std::set<std::string_view> several;
    for (const auto& binding : BINDINGS)
        if (auto* reset = std::get_if<ResetControls>(&binding.action); reset && reset->count > 1) {
            several.insert(binding.key);
            EXPECT_EQ(reset->count, 8) << binding.key;
        }
    // Comparing whole sets catches both a further key that resets several controls and one of
    // these three that no longer does.
    EXPECT_EQ(several, (std::set<std::string_view>{"loupe/1/p/98", "loupe/1/p/99", "loupe/1/p/100"}));
}

// "{context}/{layer}/{r|p}/{control}": known contexts, layers 2 and 3 only in "loupe", control
// numbers in decimal without leading zeros.
TEST(ConsoleBindings, KeysAreWellFormed) {
    const std::set<std::string> contexts{"loupe", "library", "crop", "remove", "redEye", "masking", "wb"};
    for (const auto& binding : BINDINGS) {
        std::vector<std::string> parts;
        std::istringstream in{std::string(binding.key)};
        for (std::string part; std::getline(in, part, '/');) parts.push_back(part);
        // Stops the test here because the checks below index up to `parts[3]`.
        ASSERT_EQ(parts.size(), 4u) << binding.key;
        EXPECT_TRUE(contexts.contains(parts[0])) << binding.key;
        // The length is checked first, so that looking at one character is enough to judge the
        // layer.
        ASSERT_EQ(parts[1].size(), 1u) << binding.key;
        EXPECT_TRUE(parts[1][0] >= '0' && parts[1][0] <= '3') << binding.key;
        if (parts[1][0] >= '2') {
            EXPECT_EQ(parts[0], "loupe") << binding.key;
        }
        EXPECT_TRUE(parts[2] == "r" || parts[2] == "p") << binding.key;
        const int control = std::stoi(parts[3]);
        // Printing the number back exposes leading zeros: "07" reads as 7 and prints as "7", which
        // differs. It also catches trailing characters that stoi ignores, as in "7x".
        EXPECT_EQ(std::to_string(control), parts[3]) << binding.key;
        // The same range that `console_event` yields for a control, so a key outside it could not
        // be reached from the console.
        EXPECT_TRUE(control >= 0 && control <= 127) << binding.key;
    }
}

// Parameters are JSON texts read when a row is carried out: each must parse as an object.
TEST(ConsoleBindings, ParameterTextsAreJsonObjects) {
    auto check = [](std::string_view key, std::string_view text) {
        // An empty text is allowed and stands for no parameters.
        if (text.empty()) return;
        // Parsing without exceptions gives a discarded value for bad text. That is not an object
        // either, so the one check below rejects broken JSON as well as arrays and plain numbers.
        const auto value = nlohmann::json::parse(text, nullptr, false);
        EXPECT_TRUE(value.is_object()) << key << ": " << text;
    };
    for (const auto& binding : BINDINGS) {
        if (auto* c = std::get_if<Command>(&binding.action)) check(binding.key, c->params);
        if (auto* c = std::get_if<UiCall>(&binding.action)) check(binding.key, c->params);
        if (auto* f = std::get_if<ToggleFilter>(&binding.action)) {
            // Checked apart because `check` lets an empty text pass, and a filter may not be
            // empty.
            EXPECT_FALSE(f->filter.empty()) << binding.key;
            check(binding.key, f->filter);
        }
    }
}

TEST(ConsoleBindings, PresetSlotNamesReadAsApplyDevelopPreset) {
    // A set, so a slot bound to several keys in this context counts once.
    std::set<int> slots_in_loupe;
    for (const auto& binding : BINDINGS)
        if (auto* preset = std::get_if<PresetSlot>(&binding.action)) {
            EXPECT_TRUE(binding.name.starts_with("ApplyDevelopPreset___")) << binding.key;
            // The readable form must drop the suffix and split the words, so all slots share one
            // label.
            EXPECT_EQ(readable(binding.name), "Apply Develop Preset") << binding.key;
            EXPECT_TRUE(preset->slot >= 1 && preset->slot <= 16) << binding.key;
            if (binding.key.starts_with("loupe/")) slots_in_loupe.insert(preset->slot);
        }
    // With slots held to 1 to 16 above, sixteen different ones mean that each slot can be reached
    // in "loupe". Other contexts may bind fewer.
    EXPECT_EQ(slots_in_loupe.size(), 16u);
}

}  // namespace
