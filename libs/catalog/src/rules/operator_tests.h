#pragma once
// The tests behind text_op, names_op, num_op and date_op, with the operator and the rule
// value read once, so that a rule tested against many photos reads them only once.
// Texts are searched in place when they are ASCII (lower-casing ASCII only lower-cases
// its letters); other texts are lower-cased as usual.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zorva::catalog::rules::detail {

enum class Op : std::uint8_t {
    Is, IsNot, IsEmpty, IsNotEmpty, Contains, NotContains, StartsWith, EndsWith, Gte, Lte, Gt, Lt, Between, After,
    Before, InLast, NotInLast, Other,
};

Op op_of(std::string_view op);

// text_op of one operator and needle.
class TextTest {
public:
    TextTest(Op op, std::string needle);
    bool holds(std::string_view haystack) const;

private:
    Op op_;
    std::string needle_;
    std::vector<std::string> words_;  // of the needle, for the two "contains" operators
};

// names_op of one operator and needle.
class NamesTest {
public:
    NamesTest(std::string_view op, std::string needle);
    template <class Name>
    bool holds(std::span<const Name> names) const;

private:
    bool piece_is(std::string_view name) const;

    Op op_;
    bool two_letters_;
    std::string needle_;
    bool needle_bar_;
    TextTest contains_;
    TextTest text_;
};

// num_op of one operator and rule value.
class NumberTest {
public:
    NumberTest(Op op, const nlohmann::json& value);
    bool holds(bool has, double x) const;

private:
    Op op_;
    std::optional<double> n_;
    std::optional<std::pair<double, double>> range_;  // "between": low, high
};

// date_op of one operator and rule value; `now` is read only by relative dates.
class DateTest {
public:
    DateTest(Op op, const nlohmann::json& value, std::string_view now);
    bool holds(std::optional<std::string_view> date) const;
    // Whether the operator compares with the present.
    static bool relative(Op op) { return op == Op::InLast || op == Op::NotInLast; }

private:
    Op op_;
    bool readable_ = false;  // the value gives a bound (or for relative dates an amount and unit)
    std::string low_;         // "is", "after", "before", "between": the bound (the low one)
    std::string high_;        // "between"
    std::optional<std::string> cutoff_;  // relative dates: none when the shift leaves the calendar
};

}  // namespace zorva::catalog::rules::detail
