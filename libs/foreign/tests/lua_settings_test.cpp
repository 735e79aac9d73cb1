// The Lua settings reader: its value trees against lua5.4's own reading of the same templates,
// the forms, numbers, strings and comments it accepts, every error text with its offset, and
// its size and nesting limits.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "shared_tools.h"
#include "zorva/foreign/lua_settings.h"

namespace lua_settings_test {
namespace {

namespace pi = zorva::foreign;
using pi::Lua;
using zorva::base::ErrorCause;
using zorva::base::ErrorKind;

// Checks parse_lua and lua_number_text from two sides. One test writes templates to disk, has
// lua5.4 print their values through a dump script and compares that text with the dump made here
// from the parsed tree; the templates are one fixed sample and sixty made from seeds. The others
// compare parsed values, error causes and limits with literals, including forms that Lua itself
// would refuse. The two dump routines must agree byte for byte, so a change to one needs the same
// change in the other.
ErrorCause malformed(std::string text) { return {ErrorKind::Malformed, std::move(text)}; }
// Wrapped already, so that it compares directly with a parse result, while malformed gives the
// bare cause for comparing with error().
std::unexpected<ErrorCause> too_large(std::string text) { return std::unexpected(ErrorCause{ErrorKind::TooLarge, std::move(text)}); }

// Reads a template with lua5.4 and prints its value: tables as maps sorted by key, positional
// items under the keys 1..n, nil values left out, keys and strings as hex bytes. Calls (such
// as LOC "...") give their argument.
constexpr const char* DUMP_LUA = R"(
local f = assert(io.open(arg[1], "rb"))
local text = f:read("a")
f:close()
if arg[2] == "bare" then text = "return " .. text end
local env = setmetatable({}, {__index = function() return function(x) return x end end})
local chunk = assert(load(text, "=template", "t", env))
local value = chunk()
if value == nil then local _; _, value = next(env) end
local function hex(s) return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end)) end
local function dump(v)
  local t = type(v)
  if t == "boolean" then return tostring(v) end
  if t == "number" then return string.format("%.17g", v) end
  if t == "string" then return "s" .. hex(v) end
  if t ~= "table" then return "?" .. t end
  local rows = {}
  for k, x in pairs(v) do
    local key = k
    if type(k) == "number" then key = math.type(k) == "integer" and tostring(k) or string.format("%.17g", k) end
    rows[#rows + 1] = {hex(key), dump(x)}
  end
  table.sort(rows, function(a, b) return a[1] < b[1] end)
  local parts = {}
  for i, r in ipairs(rows) do parts[i] = r[1] .. "=" .. r[2] end
  return "{" .. table.concat(parts, ",") .. "}"
end
io.write(dump(value))
)";

// Must give the same two small digits per byte as the script. Hex keeps quotes, line breaks and
// bytes outside ASCII from disturbing the dump's own signs.
std::string hex(const std::string& s) {
    std::string out;
    // Two digits and the closing zero.
    char b[3];
    // Unsigned, because a negative char would be widened and print as ffffffe9 and not e9.
    for (const unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

// Renders a tree as the script does: s and hex for strings, braces around key=value rows for
// tables. A nil gives text at the top level alone; inside a table its row is left out, as Lua does
// not store it.
std::string dump(const Lua& v) {
    switch (v.kind()) {
    case Lua::Kind::Nil: return "nil";
    case Lua::Kind::Bool: return *v.as_bool() ? "true" : "false";
    case Lua::Kind::Number: {
        char b[64];
        // Seventeen digits tell any two doubles apart. The script prints Lua's integers through
        // the same format, so both sides round them alike.
        std::snprintf(b, sizeof b, "%.17g", *v.as_number());
        return b;
    }
    case Lua::Kind::Str: return "s" + hex(*v.as_str());
    case Lua::Kind::Table: break;
    }
    // The map sorts rows by their hex key, like the script's sort, and lets a later duplicate
    // replace an earlier one, as assignment in Lua does.
    std::map<std::string, std::string> rows;
    const Lua::Table& t = *v.as_table();
    // A nil item is left out but keeps its place in the count: for {nil, 5} the one row has key 2,
    // written 32 in hex.
    for (std::size_t i = 0; i < t.items.size(); ++i)
        if (t.items[i].kind() != Lua::Kind::Nil) rows[hex(std::to_string(i + 1))] = dump(t.items[i]);
    for (const auto& [k, x] : t.entries)
        if (x.kind() != Lua::Kind::Nil) rows[hex(k)] = dump(x);
    std::string out = "{";
    // The size exceeds 1 once something follows the opening brace, so the comma is left out before
    // the first row.
    for (const auto& [k, x] : rows) out += (out.size() > 1 ? "," : "") + k + "=" + x;
    return out + "}";
}

// Templates of the kinds Lightroom writes, made from a seed: nested tables of keyed entries
// and positional items, numbers in every notation, quoted and long strings with escapes,
// calls, and comments between tokens.
class TemplateMaker {
public:
    // The same seed repeats its template within one build. The standard leaves the distribution's
    // algorithm to the library, so another library may make other templates; the test holds either
    // way, as both readers get the same text.
    explicit TemplateMaker(unsigned seed) : rng_(seed) {}

    // Returns one table with up to seven members, or up to three from depth 4 on, to keep the text
    // small. A separator follows each member, the last included, which Lua allows.
    std::string table(int depth) {
        std::string out = "{" + gap();
        const int n = pick(0, depth > 3 ? 3 : 7);
        for (int i = 0; i < n; ++i) {
            switch (pick(0, 4)) {
            case 0:
            case 1: out += "Key" + std::to_string(next_name_++) + gap() + "=" + gap() + value(depth); break;
            // The counter makes each key new, so no row depends on how duplicates are handled.
            case 2: out += "[" + quoted("k" + std::to_string(next_name_++)) + "]" + gap() + "=" + gap() + value(depth); break;
            // Starting at 1000 keeps number keys clear of the positional items, which reach 7 at
            // the most. In the dump both are written as number text and would otherwise share a
            // row.
            case 3: out += "[" + std::to_string(1000 + next_name_++) + "] = " + value(depth); break;
            default: out += value(depth);
            }
            out += gap() + separator() + gap();
        }
        return out + "}";
    }

private:
    // Both ends are included.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // Filler that may stand between two tokens. The line comment needs its line break, or it would
    // swallow the next token. The level 2 comment holds ]] and ]=], which must not close it.
    std::string gap() {
        switch (pick(0, 9)) {
        case 0: return " -- a comment\n";
        case 1: return "--[[ long\ncomment ]]";
        case 2: return " --[==[ ]] ]=] ]==] ";
        case 3: return "\n\t";
        case 4: return "";
        default: return " ";
        }
    }
    std::string separator() {
        static const char* const SEPARATORS[] = {",", ";", ",\n"};  // Lua itself takes only one
        return SEPARATORS[pick(0, 2)];
    }
    std::string number() {
        // Some of these test rounding and range: 9007199254740993 is 2^53 + 1, an integer in Lua
        // with no exact double, and 1e400 becomes infinity on both sides.
        static const char* const NUMBERS[] = {"0",      "12",        "-12",    "0.35",  ".5",     "5.",        "1e3",
                                              "2.5E-3", "1e+2",      "0x1F",   "0XfF",  "- 3",    "-0.0000001", "1e400",
                                              "123456789012345678", "9007199254740993", "-.25", "0.1", "3.14159265358979"};
        return NUMBERS[pick(0, static_cast<int>(std::size(NUMBERS)) - 1)];
    }
    // Either quote may be chosen, so a body has to escape both kinds.
    std::string quoted(const std::string& body) { return pick(0, 1) ? "\"" + body + "\"" : "'" + body + "'"; }
    std::string string_value() {
        // A decimal escape takes at most three digits: \0677 is the character 67 followed by a 7,
        // giving ABC7 in all. A backslash before a line break stands for the break.
        static const char* const BODIES[] = {"plain",      "with \\\"quotes\\\" and \\'",    "tab\\tnew\\nline\\r",
                                             "\\065\\066\\0677", "back\\\\slash",             "caf\xc3\xa9 \xe2\x82\xac",
                                             "line\\\nbreak", "",                             "$$$/Key=Value"};
        // Half of the strings are quoted. The long ones contain closing brackets of other levels,
        // which belong to the text, and the first may begin with a line break, which is dropped.
        switch (pick(0, 3)) {
        case 0: return "[[" + std::string(pick(0, 1) ? "\n" : "") + "long ]=] text\nnext]]";
        case 1: return "[==[x]]y]=]" + std::string("z]==]");
        default: return quoted(BODIES[pick(0, static_cast<int>(std::size(BODIES)) - 1)]);
        }
    }
    // Chooses a value, with tables ruled out beyond depth 5. The outermost table has depth 0, so
    // at most seven are nested, far below the reader's limit of 64.
    std::string value(int depth) {
        switch (pick(0, depth > 5 ? 6 : 9)) {
        case 0:
        case 1:
        case 2: return number();
        case 3:
        case 4: return string_value();
        case 5: return pick(0, 1) ? "true" : "false";
        case 6: return pick(0, 3) ? "LOC " + quoted("$$$/Title=Title") : "nil";
        default: return table(depth + 1);
        }
    }

    std::mt19937 rng_;
    int next_name_ = 0;
};

// In the assignment form the chunk returns nothing, so the script takes the value from the
// environment, where s is the one global. That environment answers unknown names with a function
// returning its argument, which makes LOC give its string.
constexpr const char* LIGHTROOM_TEMPLATE = R"(s = {
	id = "8D6E1E52-2B5F-4C43-9B3C-1F3D1D0F9E11",
	internalName = "Warm Evening",
	title = LOC "$$$/Templates/WarmEvening=Warm Evening",
	type = "Develop",
	value = {
		settings = {
			AutoLateralCA = 1,
			Contrast2012 = -12,
			Exposure2012 = 0.35,
			MaskGroupBasedCorrections = {
				{
					CorrectionActive = true,
					CorrectionAmount = 1,
					CorrectionMasks = {
						{
							Bottom = 0.75,
							Left = 0.1,
							MaskBlendMode = 0,
							Right = 0.6,
							Top = 0.2,
							What = "Mask/CircularGradient",
						},
					},
					LocalExposure2012 = 0.25,
					What = "Correction",
				},
			},
			ProcessVersion = "11.0",
			Temperature = 5600,
			ToneCurvePV2012 = {
				0,
				0,
				64,
				60,
				255,
				255,
			},
			WhiteBalance = "Custom",
		},
		uuid = "0C3F0D8B-1A2B-4C5D-8E9F-A0B1C2D3E4F5",
	},
	version = 0,
}
)";

TEST(LuaSettings, ValueTreesMatchLuaItself) {
    zorva_test::require_tool("lua5.4");
    zorva_test::TempDir tmp;
    zorva_test::write_text(tmp / "dump.lua", DUMP_LUA);
    // A fatal check in here ends this one comparison, not the test, so the remaining templates
    // still run.
    const auto compare = [&](const std::string& text, bool bare) {
        zorva_test::write_text(tmp / "t.lua", text);
        // The error output is dropped so that it cannot mix into the compared dump.
        const auto lua = zorva_test::run("lua5.4 " + zorva_test::shell_quote(tmp / "dump.lua") + " " +
                                             zorva_test::shell_quote(tmp / "t.lua") + (bare ? " bare" : ""),
                                         zorva_test::Stderr::dropped);
        // Fails if Lua itself refuses the text, which points to the template and not to the
        // reader.
        ASSERT_EQ(lua.status, 0) << text;
        const auto ours = pi::parse_lua(text);
        ASSERT_TRUE(ours) << ours.error().message << "\n" << text;
        EXPECT_EQ(dump(*ours), lua.output) << text;
    };
    {
        SCOPED_TRACE("lightroom template");
        compare(LIGHTROOM_TEMPLATE, false);
    }
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string body = TemplateMaker(seed).table(0);
        // Twenty seeds go to each form: returned, assigned and bare. For the bare form the script
        // puts the return in front, since a table alone is no Lua chunk.
        switch (seed % 3) {
        case 0: compare("return " + body, false); break;
        case 1: compare("s = " + body, false); break;
        default: compare(body, true);
        }
    }
}

TEST(LuaSettings, FormsAndValues) {
    const auto same = pi::parse_lua("{ Exposure2012 = 0.5 }");
    ASSERT_TRUE(same);
    // The last form shows two rules: a name that merely begins with return is an ordinary name,
    // and text behind the value is ignored.
    for (const char* form : {"return { Exposure2012 = 0.5 }", "s = { Exposure2012 = 0.5 }", " --x\n s--y\n= {Exposure2012=0.5}",
                             "returnValue = { Exposure2012 = 0.5 } trailing"}) {
        SCOPED_TRACE(form);
        EXPECT_EQ(pi::parse_lua(form), same);
    }

    // Bracketed keys go to the entries even when they continue the count, so 3 becomes the text
    // key "3" and the items stay two. Boolean, table and nil keys are dropped with their values.
    const auto t = pi::parse_lua("{ 1, 2, [3] = 4, x = true, [true] = 1, [{}] = 2, [nil] = 3 }");
    ASSERT_TRUE(t);
    const Lua::Table& table = *t->as_table();
    EXPECT_EQ(table.items, (std::vector<Lua>{Lua{1.0}, Lua{2.0}}));
    EXPECT_EQ(table.entries, (std::vector<std::pair<std::string, Lua>>{{"3", Lua{4.0}}, {"x", Lua{true}}}));

    struct Row {
        const char* name;
        std::string text;
        Lua want;
    };
    // Here the reader parts from Lua. An unknown escape just loses its backslash, and \a counts as
    // one: it gives the letter a. Escapes over 255 and invalid UTF-8 become the replacement
    // character. Separators may be missing or doubled. An unclosed long comment is skipped by its
    // opening alone, so reading goes on behind the bracket and finds the call unclosed 'v'. A long
    // string drops a line feed right after its bracket but keeps a carriage return. An unknown
    // bare name is nil and keeps its entry, and duplicates stay in order.
    const std::vector<Row> rows{
        {"decimal_escapes", R"("\65\066\0677")", Lua{std::string("ABC7")}},
        {"escape_over_255", R"("\300")", Lua{std::string("\xef\xbf\xbd")}},
        {"other_escapes", "'\\a\\q\\\\\\'\\\"\\\n'", Lua{std::string("aq\\'\"\n")}},
        {"raw_line_break_and_other_quote", "\"a\nb'c\"", Lua{std::string("a\nb'c")}},
        {"invalid_utf8", "'\xff'", Lua{std::string("\xef\xbf\xbd")}},
        {"long_string_level_2", "[==[\nx]]y]==]", Lua{std::string("x]]y")}},
        {"long_string_keeps_cr", "[[\r\nx]]", Lua{std::string("\r\nx")}},
        {"line_comment_not_long", "-- [[ not long\n{1}", Lua{Lua::Table{{Lua{1.0}}, {}}}},
        {"long_comment", "--[[ a\nb ]] 2", Lua{2.0}},
        {"unclosed_long_comment", "--[==[ unclosed 'v'", Lua{std::string("v")}},
        {"minus", "-5", Lua{-5.0}},
        {"minus_spaced", "- 5", Lua{-5.0}},
        {"minus_twice", "- -5", Lua{5.0}},
        {"hex", "0x1F", Lua{31.0}},
        {"hex_upper", "0XfF", Lua{255.0}},
        {"hex_largest", "0x7FFFFFFFFFFFFFFF", Lua{9223372036854775807.0}},
        {"point_five", ".5", Lua{0.5}},
        {"five_point", "5.", Lua{5.0}},
        {"exponent_sign", "1E+2", Lua{100.0}},
        {"too_large", "1e400", Lua{std::numeric_limits<double>::infinity()}},
        {"call_string", "LOC \"$$$/x=T\"", Lua{std::string("$$$/x=T")}},
        {"call_paren", "f ( 7 )", Lua{7.0}},
        {"call_paren_unclosed", "f(7", Lua{7.0}},
        {"call_table", "f{1}", Lua{Lua::Table{{Lua{1.0}}, {}}}},
        {"bare_name", "{ x = foo, y = 1 }", Lua{Lua::Table{{}, {{"x", Lua{}}, {"y", Lua{1.0}}}}}},
        {"nil", "nil", Lua{}},
        {"separators", "{ 1 2 ;; 3 ,}", Lua{Lua::Table{{Lua{1.0}, Lua{2.0}, Lua{3.0}}, {}}}},
        {"number_keys", "{[2.5] = 1, [1e-7] = 2, [-3] = 3, [1] = 4}",
         Lua{Lua::Table{{}, {{"2.5", Lua{1.0}}, {"0.0000001", Lua{2.0}}, {"-3", Lua{3.0}}, {"1", Lua{4.0}}}}}},
        {"duplicates_kept", "{a = 1, a = 2}", Lua{Lua::Table{{}, {{"a", Lua{1.0}}, {"a", Lua{2.0}}}}}},
        {"long_string_key", "{[ [[k]] ] = 1}", Lua{Lua::Table{{}, {{"k", Lua{1.0}}}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto got = pi::parse_lua(row.text);
        ASSERT_TRUE(got) << got.error().message;
        EXPECT_EQ(*got, row.want);
    }

    const auto doc = pi::parse_lua("{ 9, a = 1, a = 2, b = { c = 'x' } }");
    ASSERT_TRUE(doc);
    // Addresses are compared: get returns a pointer into the tree, and for a repeated key the
    // first entry wins, unlike in the dump above.
    EXPECT_EQ(doc->get("a"), &doc->as_table()->entries[0].second);
    // Entry 2, because the positional 9 is an item and does not count among the entries a, a, b.
    EXPECT_EQ(doc->get("b")->get("c")->as_str(), &std::get<std::string>(doc->as_table()->entries[2].second.as_table()->entries[0].second.value));
    // Positional items cannot be reached by their number as text.
    EXPECT_EQ(doc->get("1"), nullptr);
    EXPECT_EQ(doc->get("A"), nullptr);
    // On a value that is not a table get gives null, so a lookup needs no check of the kind first.
    EXPECT_EQ(Lua{1.0}.get("a"), nullptr);
}

TEST(LuaSettings, ErrorTexts) {
    struct Row {
        std::string text;
        const char* want;
    };
    // An offset counts bytes from 0. It names the offending byte, as with the = at 5 in "{ [1 = 2
    // }", or the end of the text when something is missing. Numbers and negations are judged after
    // they are read, so theirs lies behind them: 1.2.3 fails at 5. Some texts carry no offset. The
    // hex number 0x8000000000000000 is one more than the largest accepted in the table above.
    const std::vector<Row> rows{
        {"", "unexpected end at byte 0"},
        {"  -- only a comment", "unexpected end at byte 19"},
        {"return", "unexpected end at byte 6"},
        {"{", "unterminated table at byte 1"},
        {"{ 1, 2", "unterminated table at byte 6"},
        {"{ 'abc", "unterminated string at byte 6"},
        {"'abc\\", "bad escape"},
        {"{ + }", "unexpected character at byte 2"},
        {"+1", "unexpected character at byte 0"},
        {"[x", "unexpected character at byte 0"},
        {")", "unexpected character at byte 0"},
        {"{ a == b }", "unexpected character at byte 4"},
        {"- 'x'", "bad negation at byte 5"},
        {"-{}", "bad negation at byte 3"},
        {"1.2.3", "bad number at byte 5"},
        {"{ x = 1e }", "bad number at byte 8"},
        {"0x,", "cannot parse integer from empty string"},
        {"0x8000000000000000", "number too large to fit in target type"},
        {"[[abc", "unterminated long string"},
        {"[==[abc]=]", "unterminated long string"},
        {"{ [1 = 2 }", "expected ] at byte 5"},
        {"{ [1] 2 }", "expected = at byte 6"},
        {"{ ['a'", "expected ] at byte 6"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const auto got = pi::parse_lua(row.text);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), malformed(row.want));
    }
}

TEST(LuaSettings, SizeAndNestingLimits) {
    const std::string head = "return {";
    // Filled with spaces to exactly the limit: the head, the padding and one closing brace.
    std::string full = head + std::string(pi::LUA_MAX_BYTES - head.size() - 1, ' ') + "}";
    ASSERT_EQ(full.size(), 16u << 20);
    EXPECT_TRUE(pi::parse_lua(full));
    // One more space changes nothing but the length, so the size alone can cause the error.
    full.insert(head.size(), " ");
    EXPECT_EQ(pi::parse_lua(full), too_large("Lua settings exceed 16 MiB"));

    EXPECT_TRUE(pi::parse_lua(std::string(64, '{') + std::string(64, '}')));
    // The leading space shifts the braces by one, so the 65th stands at byte 65, and that is the
    // brace named in the error.
    EXPECT_EQ(pi::parse_lua(" " + std::string(65, '{') + std::string(65, '}')),
              too_large("Lua settings exceed nesting limit at byte 65"));
    const auto minuses = [](int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += "- ";  // "--" would start a comment
        return out + "1";
    };
    // The number takes a level too, so 63 signs and the 1 make 64. An odd count of signs leaves
    // -1.
    EXPECT_EQ(pi::parse_lua(minuses(63)), Lua{-1.0});
    // Each sign takes two bytes, so the value one level too deep starts at 64 * 2 = 128.
    EXPECT_EQ(pi::parse_lua(minuses(64)), too_large("Lua settings exceed nesting limit at byte 128"));
    // A value under a key nests like a positional one: the outer table and 63 more reach the
    // limit, and the next line goes one beyond.
    EXPECT_EQ(pi::parse_lua("{ x = " + std::string(63, '{') + std::string(64, '}')).has_value(), true);
    EXPECT_FALSE(pi::parse_lua("{ x = " + std::string(64, '{') + std::string(65, '}')));

    // Unclosed long comments, each read on just behind its bracket, all the way to the end.
    std::string comments;
    while (comments.size() + 4 <= pi::LUA_MAX_BYTES) comments += "--[[";
    // Some four million openings with no end among them. Looking through the rest of the text for
    // each one's closing bracket would take time that grows with the square of the length.
    EXPECT_EQ(pi::parse_lua(comments),
              std::unexpected(malformed("unexpected end at byte " + std::to_string(comments.size()))));
    // With a closing bracket at the end the first comment runs up to it and takes in the others.
    // Cutting eight bytes and adding five keeps the text within the limit.
    EXPECT_EQ(pi::parse_lua(comments.substr(0, comments.size() - 8) + "]] {}"), Lua{Lua::Table{}});
}

TEST(LuaSettings, NumberText) {
    struct Row {
        double v;
        const char* want;
    };
    // Plain decimal digits are wanted at whatever size, as with the key 1e-7 among the forms
    // above. The smallest double has no literal because its text is very long; its row relies on
    // the two checks below.
    const std::vector<Row> rows{{1.0, "1"},
                                {0.25, "0.25"},
                                {0.0000001, "0.0000001"},
                                {-3, "-3"},
                                {0.1, "0.1"},
                                {1e21, "1000000000000000000000"},
                                {5e-324, nullptr},
                                {std::numeric_limits<double>::infinity(), "inf"},
                                {-std::numeric_limits<double>::infinity(), "-inf"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.v);
        const std::string text = pi::lua_number_text(row.v);
        if (row.want) {
            EXPECT_EQ(text, row.want);
        }
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos);
        if (std::isfinite(row.v)) {
            // If the text cannot be read this stays 0, which equals none of the values in the
            // rows, so the comparison fails.
            double back = 0;
            std::from_chars(text.data(), text.data() + text.size(), back);
            // Exact equality: the text must hold enough digits to give back the same double.
            EXPECT_EQ(back, row.v);
        }
    }
}

}  // namespace
}  // namespace lua_settings_test
