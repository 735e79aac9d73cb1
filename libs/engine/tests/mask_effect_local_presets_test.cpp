// Camera Raw local-correction presets and Lightroom local-adjustment templates read into
// mask-effect presets: their local fields against ExifTool's reading of the same files, the
// templates' value tables against Lua's own, and the mappings, names and kept settings.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared_tools.h"
#include "zorva/engine/cmd/develop/mask_effect_files.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/foreign/lua_settings.h"
#include "zorva/json/value_dump.h"
#include "zorva/meta/xmp.h"

namespace mask_local_presets {
namespace {

namespace fs = std::filesystem;
namespace fx = zorva::engine::cmd::mask_effects;
namespace files = zorva::engine::cmd::mask_effect_files;
using nlohmann::json;

// Settings are recognised by this namespace and not by the prefix bound to it; the "acr" cases
// below rest on that.
constexpr std::string_view CRS_URI = "http://ns.adobe.com/camera-raw-settings/1.0/";
// Expected for sound XMP of another kind, which is Unsupported and not Malformed.
constexpr std::string_view NO_LOCAL = "not a local correction preset (no crs:Local\u2026 settings)";

// A packet in Camera Raw's own style: settings as attributes of rdf:Description, anything
// structured in its body.
std::string lp_packet(const std::string& attrs, const std::string& body = "", std::string_view prefix = "crs") {
    // Binds the given prefix to the Camera Raw namespace, so attrs must use that same prefix.
    // Attributes and body go in as they are, without escaping.
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\" xmlns:" +
           std::string(prefix) + "=\"" + std::string(CRS_URI) + "\"\n   " + attrs + ">\n" + body +
           "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n";
}

// One correction list of structures given as element bodies.
std::string lp_corrections(const std::string& name, const std::vector<std::string>& items) {
    // The crs prefix is fixed here, so the result fits only a packet made with the default prefix.
    // With no items the list would be an empty rdf:Seq.
    std::string out = "   <crs:" + name + ">\n    <rdf:Seq>\n";
    for (const auto& item : items) out += "     <rdf:li rdf:parseType=\"Resource\">" + item + "</rdf:li>\n";
    return out + "    </rdf:Seq>\n   </crs:" + name + ">\n";
}

// Leaves out zeros, so a case names just the values a preset changes, and a field that is set by
// mistake shows up as an extra key. The amount isn't among these fields and is checked on its own.
json lp_adjust(const fx::MaskEffect& e) {
    json out = json::object();
    for (const auto key : fx::EFFECT_FIELDS)
        if (const double v = fx::get(e.adjust, key); v != 0) out[std::string(key)] = v;
    return out;
}

// Extra values are held behind a pointer-like wrapper; they are dereferenced here so that contents
// are compared.
json lp_extra(const fx::MaskEffect& e) {
    json out = json::object();
    for (const auto& [k, v] : e.extra) out[k] = *v;
    return out;
}

// Each case must be recognised by is_local_xmp and then read by parse_local_xmp into the expected
// adjustments, kept settings and labels.
TEST(LocalXmpPreset, MapsKeepsAndNamesAsCameraRawMeansThem) {
    struct Case {
        const char* what;
        std::string text;
        json adjust;  // the values that are not zero
        json extra;
        std::vector<std::string> labels;
        std::string name = "fallback";
        std::string group = "";
    };
    // Needed where the local fields sit inside a correction: those count only when the preset type
    // says Local, whereas top-level fields count without it.
    const std::string local = "crs:PresetType=\"Local\" ";
    // Exposure is multiplied by 4 and held to 4 at most: "+0.50" gives 2, while "1.5" would give 6
    // and becomes 4. Hue stays as it is and the other mapped fields are multiplied by 100, so
    // dehaze -0.1 gives -10. When both exposure fields exist the 2012 one decides: 0.25 gives 1,
    // not 3 from 0.75. Fields without a mapping are kept under their full name, as a number where
    // the text is one, and grain of zero or nothing is dropped.
    const std::vector<Case> cases{
        {"a plus sign", lp_packet("crs:LocalExposure2012=\"+0.50\""), {{"exposure", 2.0}}, json::object(), {}},
        {"clamped", lp_packet("crs:LocalExposure2012=\"1.5\""), {{"exposure", 4.0}}, json::object(), {}},
        {"a known field that is no number", lp_packet("crs:LocalExposure2012=\"abc\""), json::object(), json::object(), {}},
        {"the 2012 field first", lp_packet("crs:LocalExposure=\"0.75\" crs:LocalExposure2012=\"0.25\""),
         {{"exposure", 1.0}}, json::object(), {}},
        {"hue as it is, others scaled", lp_packet("crs:LocalToningHue=\"30\" crs:LocalToningSaturation=\"0.2\" crs:LocalDehaze=\"-0.1\""),
         {{"color_hue", 30.0}, {"color_sat", 20.0}, {"dehaze", -10.0}}, json::object(), {}},
        {"grain kept as a number", lp_packet("crs:LocalGrain=\"0.25\""), json::object(), {{"LocalGrain", 0.25}}, {"Grain"}},
        {"grain of zero left out", lp_packet("crs:LocalGrain=\"0\" crs:LocalExposure2012=\"0.1\""), {{"exposure", 0.4}},
         json::object(), {}},
        {"empty grain left out", lp_packet("crs:LocalGrain=\"\""), json::object(), json::object(), {}},
        {"kept texts and curves", lp_packet("crs:LocalRedCurve=\"0, 0\" crs:LocalMainCurve=\"+1\" crs:LocalLocalPointColors=\"x\""),
         json::object(), {{"LocalRedCurve", "0, 0"}, {"LocalMainCurve", 1.0}, {"LocalLocalPointColors", "x"}},
         {"Curve", "Point Color"}},
        {"from the first gradient, type in lower case",
         lp_packet(R"(crs:PresetType="local")",
                   lp_corrections("GradientBasedCorrections",
                                  {"<crs:LocalExposure2012>0.5</crs:LocalExposure2012><crs:LocalSomething>3</crs:LocalSomething>",
                                   "<crs:LocalExposure2012>1</crs:LocalExposure2012>"})),
         {{"exposure", 2.0}}, {{"LocalSomething", 3.0}}, {"Something"}},
        {"an empty mask list passed over for the paint corrections",
         lp_packet(local, "   <crs:MaskGroupBasedCorrections><rdf:Seq/></crs:MaskGroupBasedCorrections>\n" +
                              lp_corrections("PaintBasedCorrections", {"<crs:LocalClarity2012>0.3</crs:LocalClarity2012>"})),
         {{"clarity", 30.0}}, json::object(), {}},
        {"a local type whose correction holds no local field",
         lp_packet(local, lp_corrections("GradientBasedCorrections", {"<crs:CorrectionAmount>1</crs:CorrectionAmount>"})),
         json::object(), json::object(), {}},
        {"blank name falls back, group kept", lp_packet(R"(crs:Name="   " crs:Group=" Portrait " crs:LocalTexture="0.5")"),
         {{"texture", 50.0}}, json::object(), {}, "fallback", "Portrait"},
        {"named", lp_packet(R"(crs:Name=" Soft Skin " crs:LocalTexture="-0.5")"), {{"texture", -50.0}}, json::object(),
         {}, "Soft Skin"},
        {"another prefix for the namespace, BOMs and CRLF",
         "\xEF\xBB\xBF\xEF\xBB\xBF" + lp_packet("acr:LocalSaturation=\"-0.25\"\r\n   acr:Name=\"Muted\"", "", "acr"),
         {{"saturation", -25.0}}, json::object(), {}, "Muted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Recognition must succeed even for the cases whose preset ends up with no adjustment at
        // all, such as a correction without a local field.
        EXPECT_TRUE(files::is_local_xmp(c.text));
        const auto read = files::parse_local_xmp(c.text, "fallback");
        ASSERT_TRUE(read) << read.error();
        const auto& [effect, labels] = *read;
        EXPECT_EQ(lp_adjust(effect), c.adjust);
        EXPECT_EQ(effect.adjust.amount, 100.0);
        EXPECT_EQ(lp_extra(effect), c.extra);
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(effect.name, c.name);
        EXPECT_EQ(effect.group, c.group);
        // The last three belong to the program's own presets; reading a foreign one must leave
        // them unset.
        EXPECT_TRUE(effect.fields.empty());
        EXPECT_FALSE(effect.favorite);
        EXPECT_FALSE(effect.brush);
    }
}

// The other side of the rule: content that must be refused, and refused alike by the quick test
// and the full read.
TEST(LocalXmpPreset, WhatIsNoLocalPreset) {
    // An empty message marks a case where just the agreement of the two functions is checked, not
    // which way they decide.
    const struct {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"a gradient without a preset type",
         lp_packet("crs:Exposure2012=\"0.5\"",
                   lp_corrections("GradientBasedCorrections", {"<crs:LocalExposure2012>0.5</crs:LocalExposure2012>"})),
         std::string(NO_LOCAL)},
        {"a develop preset", lp_packet(R"(crs:PresetType="Normal" crs:Exposure2012="0.5")"), std::string(NO_LOCAL)},
        {"a local type whose first correction is a text",
         lp_packet(R"(crs:PresetType="Local")", "   <crs:GradientBasedCorrections>x</crs:GradientBasedCorrections>\n"),
         std::string(NO_LOCAL)},
        {"a property under a local name's path", lp_packet("", "   <crs:LocalThing><rdf:Bag><rdf:li>1</rdf:li></rdf:Bag></crs:LocalThing>\n"),
         ""},
        {"not XML", "<x:xmpmeta><rdf:RDF", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case has a local field in its gradient but no preset type, so it is an
        // ordinary develop preset with a gradient, and importing it as a mask effect would be
        // wrong.
        const auto read = files::parse_local_xmp(c.text, "f");
        // The recognition test and the full read agree.
        EXPECT_EQ(files::is_local_xmp(c.text), read.has_value());
        if (!c.message.empty()) {
            ASSERT_FALSE(read);
            // XMP of another kind is no fault of the file.
            EXPECT_EQ(read.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::Unsupported, c.message}));
        }
    }
    // The reader's own refusal, here of a packet nested too deeply.
    std::string deep;
    // Eighty open elements, past the depth the XMP reader accepts.
    for (int i = 0; i < 80; ++i) deep += "<a>";
    // Asked directly first, so that its error can be compared with the one parse_local_xmp passes
    // on below.
    const auto packet = zorva::meta::xmp::parse_xmp(deep);
    ASSERT_FALSE(packet);
    const auto broken = files::parse_local_xmp(deep, "f");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), zorva::base::ErrorCause::of(packet.error()));
    // Recognition answers false for a packet that can't be read instead of raising the reader's
    // error.
    EXPECT_FALSE(files::is_local_xmp(deep));
}

// The crs:Local… fields as ExifTool reads the file: the top level's, else those of the first
// correction that holds any.
json exiftool_local_fields(const fs::path& file) {
    // With -j ExifTool prints an array with one object per file, -struct keeps the corrections
    // nested, and -n leaves the values unformatted. Its warnings are dropped so that they can't
    // mix with the JSON.
    const auto r = zorva_test::run("exiftool -j -struct -n " + zorva_test::shell_quote(file), zorva_test::Stderr::dropped);
    // An EXPECT, because gtest's ASSERT macros can't be used in a function that returns a value.
    EXPECT_EQ(r.status, 0) << r.output;
    const json tags = zorva::json::parse_text(r.output).at(0);
    json out = json::object();
    for (const auto& [k, v] : tags.items())
        if (k.starts_with("Local")) out[k] = v;
    // Top-level fields win; the correction lists are looked at only if there are none.
    if (!out.empty()) return out;
    for (const char* list : {"MaskGroupBasedCorrections", "GradientBasedCorrections", "CircularGradientBasedCorrections",
                             "PaintBasedCorrections"}) {
        // A missing or empty list is passed over for the next one. paint.xmp relies on this: its
        // mask list is empty and its fields sit in the paint corrections.
        if (!tags.contains(list) || !tags[list].is_array() || tags[list].empty()) continue;
        // Item 0 alone is read. In gradient.xmp the second correction sets exposure 1, which must
        // not replace the first one's -0.3.
        for (const auto& [k, v] : tags[list][0].items())
            if (k.starts_with("Local")) out[k] = v;
        // Stops at the first list that has an item, even if that item held no local field.
        break;
    }
    return out;
}

// Ours as ExifTool prints them with -n: numbers as numbers (a leading "+" read), texts as texts.
json as_exiftool_prints(const files::Fields& fields) {
    json out = json::object();
    for (const auto& [k, v] : fields) {
        // Fields arrive as texts at this stage, before mapping or scaling; a value of another type
        // would throw here.
        std::string t = v->get<std::string>();
        const std::string digits = t.starts_with('+') ? t.substr(1) : t;
        // Receives how many characters stod took. Comparing it with the full length keeps a text
        // such as "0, 0" from passing as the number 0.
        std::size_t used = 0;
        double n = 0;
        try {
            n = std::stod(digits, &used);
        } catch (const std::exception&) {
            // stod throws on a text that doesn't start with a number or is out of range; the value
            // is then left as text.
            used = 0;
        }
        // A number only when the whole text was used and has no leading plus, so "-0.2" becomes a
        // number while the "+0.50" of attributes.xmp is compared as a text. The check for empty is
        // needed because 0 characters used would equal a length of 0.
        out[k] = used == digits.size() && !digits.empty() && !t.starts_with('+') ? json(n) : json(t);
    }
    return out;
}

// Two comparisons for each file: the raw local fields against ExifTool's reading, then the
// finished preset against values worked out by hand.
TEST(LocalXmpPreset, FieldsEqualExifToolsReading) {
    zorva_test::require_tool("exiftool");
    zorva_test::TempDir tmp;
    // ExifTool writes the simple crs:Local… tags once a config declares them.
    zorva_test::write_text(tmp / "local.config", R"(%Image::ExifTool::UserDefined = (
    'Image::ExifTool::XMP::crs' => {
        LocalExposure2012 => { Writable => 'real' },
        LocalTexture => { Writable => 'real' },
        LocalGrain => { Writable => 'real' },
        LocalToningHue => { Writable => 'real' },
    },
);
1;
)");
    // The -config option has to come first on ExifTool's command line. The assertion inside leaves
    // just this lambda, so a failed write is reported and the test still goes on.
    const auto exiftool_writes = [&](const std::string& name, const std::string& tags) {
        const auto r = zorva_test::run("exiftool -config " + zorva_test::shell_quote(tmp / "local.config") + " -q -o " +
                                       zorva_test::shell_quote(tmp / name) + " " + tags);
        ASSERT_EQ(r.status, 0) << r.output;
    };
    // Written with a name in two languages; the x-default one, "Dodge", is the one to be used.
    exiftool_writes("simple.xmp",
                    "-XMP-crs:PresetType=Local -XMP-crs:Name-x-default=Dodge -XMP-crs:Name-de=Abwedeln "
                    "-XMP-crs:Group=Portrait -XMP-crs:LocalExposure2012=0.5 -XMP-crs:LocalGrain=0.25 "
                    "-XMP-crs:LocalToningHue=40");
    // Holds two corrections, the first with a nested mask list. Just the first counts, so exposure
    // is -0.3 times 4, that is -1.2.
    exiftool_writes("gradient.xmp",
                    "-XMP-crs:PresetType=Local -XMP-crs:Name=Burn "
                    "'-XMP-crs:GradientBasedCorrections=[{CorrectionAmount=1,LocalExposure2012=-0.3,LocalTexture=0.2,"
                    "CorrectionMasks=[{What=Mask/Gradient,ZeroX=0.5}]},{LocalExposure2012=1}]'");
    // Carries a value with a plus sign and a refine setting that has no mapping: shadows 0.50
    // gives 50, and the other stays out of the adjustments.
    zorva_test::write_text(tmp / "attributes.xmp",
                           lp_packet(R"(crs:PresetType="Local" crs:Name="Lift" crs:LocalShadows2012="+0.50" crs:LocalCurveRefineSaturation="100")"));
    // Starts with a byte order mark and uses another prefix for the namespace. It has no name, so
    // the file's stem, "prefixed", is expected.
    zorva_test::write_text(tmp / "prefixed.xmp",
                           "\xEF\xBB\xBF" + lp_packet("acr:LocalWhites2012=\"-0.2\"\r\n   acr:LocalHue=\"0.1\"", "", "acr"));
    zorva_test::write_text(tmp / "paint.xmp",
                           lp_packet(R"(crs:PresetType="Local")",
                                     "   <crs:MaskGroupBasedCorrections><rdf:Seq/></crs:MaskGroupBasedCorrections>\r\n" +
                                         lp_corrections("PaintBasedCorrections",
                                                        {"<crs:LocalClarity2012>0.3</crs:LocalClarity2012>"
                                                         "<crs:LocalMoire>-0.5</crs:LocalMoire>"})));
    struct Expect {
        const char* file;
        json adjust;
        std::string name;
        std::string group;
    };
    // Worked out by the mapping rules: exposure times 4, the toning hue unchanged, the rest times
    // 100.
    const std::vector<Expect> expects{
        {"simple.xmp", {{"exposure", 2.0}, {"color_hue", 40.0}}, "Dodge", "Portrait"},
        {"gradient.xmp", {{"exposure", -1.2}, {"texture", 20.0}}, "Burn", ""},
        {"attributes.xmp", {{"shadows", 50.0}}, "Lift", ""},
        {"prefixed.xmp", {{"whites", -20.0}, {"hue", 10.0}}, "prefixed", ""},
        {"paint.xmp", {{"clarity", 30.0}, {"moire", -50.0}}, "paint", ""},
    };
    for (const auto& e : expects) {
        SCOPED_TRACE(e.file);
        const std::string text = zorva_test::read_text(tmp / e.file);
        // parse_xmp is given the text without the three bytes of the mark, while parse_local_xmp
        // below gets the file as it is and must cope with the mark itself.
        const auto data = zorva::meta::xmp::parse_xmp(text.substr(text.starts_with("\xEF\xBB\xBF") ? 3 : 0));
        ASSERT_TRUE(data) << data.error().message();
        const auto fields = files::xmp_local_fields(*data);
        ASSERT_TRUE(fields);
        const json theirs = exiftool_local_fields(tmp / e.file);
        // Guards the comparison: if neither side found a field, two empty objects would be equal
        // and prove nothing.
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(as_exiftool_prints(*fields), theirs);
        const auto read = files::parse_local_xmp(text, fs::path(e.file).stem().string());
        ASSERT_TRUE(read) << read.error();
        json adjust = lp_adjust(read->first);
        // Scaling can leave binary rounding noise, as 0.07 times 100 gives 7.000000000000001 in a
        // double. Nine decimal places remove it, so an exact comparison works.
        for (auto& [k, v] : adjust.items()) v = std::round(v.get<double>() * 1e9) / 1e9;
        EXPECT_EQ(adjust, e.adjust);
        EXPECT_EQ(read->first.name, e.name);
        EXPECT_EQ(read->first.group, e.group);
    }
}

// --- Lightroom templates

// Runs a template with lua5.4 (ZSTR giving its argument) and prints its table as JSON by the
// same rule as ours: a table with string keys is an object of those, any other an array of its
// items; tables from depth 16 on are null.
constexpr const char* LUA_JSON = R"(
function ZSTR(s) return s end
local f = assert(io.open(arg[1], "rb"))
local text = f:read("a")
f:close()
local env = setmetatable({ZSTR = ZSTR}, {__index = _G})
local chunk = assert(load(text, "=template", "t", env))
local value = chunk()
if value == nil then value = env.s end
local function quote(s)
  return '"' .. s:gsub('[%c"\\]', function(c) return string.format("\\u%04x", c:byte()) end) .. '"'
end
local function dump(v, depth)
  local t = type(v)
  if t == "boolean" then return tostring(v) end
  if t == "number" then
    if v ~= v or v == math.huge or v == -math.huge then return "null" end
    return string.format("%.17g", v)
  end
  if t == "string" then return quote(v) end
  if depth >= 16 then return "null" end
  local keys = {}
  for k in pairs(v) do if type(k) == "string" then keys[#keys + 1] = k end end
  local parts = {}
  if #keys > 0 then
    table.sort(keys)
    for i, k in ipairs(keys) do parts[i] = quote(k) .. ":" .. dump(v[k], depth + 1) end
    return "{" .. table.concat(parts, ",") .. "}"
  end
  for i, x in ipairs(v) do parts[i] = dump(x, depth + 1) end
  return "[" .. table.concat(parts, ",") .. "]"
end
io.write(dump(value, 0))
)";

// Wraps the number 1 in the given count of tables: nested(2) is "{ { 1 } }", and nested(0) is the
// bare 1.
std::string nested(int levels) {
    std::string out = "1";
    for (int i = 0; i < levels; ++i) out = "{ " + out + " }";
    return out;
}

// Lightroom's layout: an assignment, a translated title, tabs, a nested value table.
const std::string BURN_TEMPLATE = "s = {\r\n"
                                  "\tid = \"5F2D1E0C-7A1B-4B8E-9C3D-2E1F0A9B8C7D\",\r\n"
                                  "\tinternalName = \"Burn (Darken)\",\r\n"
                                  "\ttitle = ZSTR \"$$$/AgLibrary/Presets/Burn=Burn (Darken)\",\r\n"
                                  "\ttype = \"LocalizedAdjustmentPreset\",\r\n"
                                  "\tvalue = {\r\n"
                                  "\t\tExposure2012 = -0.3,\r\n"
                                  "\t\tContrast2012 = 0,\r\n"
                                  "\t\tSaturation = -0.1,\r\n"
                                  "\t\ttoningHue = 30,\r\n"
                                  "\t\tgrain = 10,\r\n"
                                  "\t\tEffectColor = { 0.5, 0.25, 1 }, -- kept, no mapping\r\n"
                                  "\t\tRedCurve = { pts = { 0, 0, 255, 255 }, label = [[long string]] },\r\n"
                                  "\t\tNote = [==[with ]] inside]==],\r\n"
                                  "\t\tOff = false,\r\n"
                                  "\t\tMixed = { 1, 2, key = \"k\" },\r\n"
                                  "\t\t--[[ a block comment = 5 ]]\r\n"
                                  "\t},\r\n"
                                  "\tversion = 0,\r\n"
                                  "}\r\n";

// Written with "return" where the burn template assigns to s, so both forms are covered. Twenty
// levels are more than the sixteen that are kept, which makes the cut visible.
const std::string DEEP_TEMPLATE = "return {\n  title = \"Deep\",\n  type = \"LocalizedAdjustmentPreset\",\n"
                                  "  value = {\n    clarity = 0.25,\n    Deep = " + nested(20) + ",\n  },\n}\n";

// Lets a real Lua interpreter run the same text, so that quoting, comments, long strings and
// nesting are judged by the language itself and not by expectations typed in here.
TEST(LocalLrTemplate, ValueTablesEqualLuasOwn) {
    zorva_test::require_tool("lua5.4");
    zorva_test::TempDir tmp;
    zorva_test::write_text(tmp / "json.lua", LUA_JSON);
    const std::string plain = "return {\n  type = \"LocalizedAdjustmentPreset\",\n  title = 'Plain \\'quoted\\'',\n"
                              "  value = { exposure = 0.5, list = { \"a\", \"b\" }, empty = {} },\n}\n";
    for (const std::string& text : {BURN_TEMPLATE, DEEP_TEMPLATE, plain}) {
        SCOPED_TRACE(text);
        zorva_test::write_text(tmp / "t.lrtemplate", text);
        // Error output is dropped because the captured text is parsed as JSON; a failing script
        // still shows in the exit status.
        const auto lua = zorva_test::run("lua5.4 " + zorva_test::shell_quote(tmp / "json.lua") + " " +
                                             zorva_test::shell_quote(tmp / "t.lrtemplate"),
                                         zorva_test::Stderr::dropped);
        ASSERT_EQ(lua.status, 0);
        const auto ours = zorva::foreign::parse_lua(text);
        ASSERT_TRUE(ours) << ours.error().message;
        // Both sides count depth from 0 at the outermost table, so they cut at the same place.
        // Here "Deep" is already at depth 2, so fewer of its levels survive than when it is
        // converted on its own.
        EXPECT_EQ(files::lua_json(*ours, 0), zorva::json::parse_text(lua.output));
        EXPECT_TRUE(files::is_lr_local_template(text));
    }
}

TEST(LocalLrTemplate, TheBurnTemplate) {
    // The mark in front must not stop the Lua reader. The second argument is the name to fall back
    // on, unused here because the title gives one.
    const auto read = files::parse_lr_local_template("\xEF\xBB\xBF" + BURN_TEMPLATE, "burn");
    ASSERT_TRUE(read) << read.error();
    const auto& [effect, labels] = *read;
    EXPECT_EQ(effect.name, "Burn (Darken)");
    EXPECT_EQ(effect.group, "");
    // Exposure -0.3 gives -1.2 and saturation -0.1 gives -10, while toningHue stays 30. Contrast
    // is 0 and so doesn't show.
    EXPECT_EQ(lp_adjust(effect), (json{{"exposure", -1.2}, {"saturation", -10.0}, {"color_hue", 30.0}}));
    // Off is false and is dropped as not worth keeping. Mixed has a text key, so it becomes an
    // object of such keys and loses its items 1 and 2.
    EXPECT_EQ(lp_extra(effect),
              (json{{"grain", 10.0},
                    {"EffectColor", {0.5, 0.25, 1.0}},
                    {"RedCurve", {{"pts", {0.0, 0.0, 255.0, 255.0}}, {"label", "long string"}}},
                    {"Note", "with ]] inside"},
                    {"Mixed", {{"key", "k"}}}}));
    // Labels are sorted, and RedCurve appears under the shared label "Curve".
    EXPECT_EQ(labels, (std::vector<std::string>{"Curve", "EffectColor", "Grain", "Mixed", "Note"}));

    const auto deep = files::parse_lr_local_template(DEEP_TEMPLATE, "deep");
    ASSERT_TRUE(deep) << deep.error();
    // Sixteen tables kept, the seventeenth cut to null.
    const json* at = &*deep->first.extra.at("Deep");
    int tables = 0;
    while (at->is_array()) {
        ++tables;
        // Checked before indexing, so an empty table ends the test instead of reading past its
        // end.
        ASSERT_EQ(at->size(), 1u);
        at = &(*at)[0];
    }
    // Of the twenty tables in the template, counting starts at "Deep" itself here, not at the
    // template's outer table.
    EXPECT_EQ(tables, 16);
    EXPECT_TRUE(at->is_null());
}

TEST(LocalLrTemplate, NamesValuesAndRefusals) {
    // Builds a local template from extra root entries and a value body. The default exposure of
    // 0.25 gives 1 after scaling, the value the name cases expect.
    const auto tpl = [](const std::string& root, const std::string& value = "exposure = 0.25") {
        return "s = { type = \"LocalizedAdjustmentPreset\", " + root + (root.empty() ? "" : ", ") + "value = { " + value +
               " } }";
    };
    struct Case {
        const char* what;
        std::string text;
        std::string name;        // empty: refused
        json adjust = json::object();
        json extra = json::object();
        std::string message = "";
    };
    // For a title, the text after the key's equals sign is used; "$$$/Only" has none and stays
    // whole. A title that is there but blank or no text leads to the fallback, without trying
    // internalName, which counts only if the title is missing. Of two entries with one name the
    // first decides. False, 0, an empty text and an empty table are dropped, but a table holding
    // an empty table is kept. Clamping: 3 times 4 is held to 4, -5 times 100 to -100.
    const std::vector<Case> cases{
        {"translated title", tpl("title = \"$$$/AgLibrary/Presets/Burn=Burn (Darken)\""), "Burn (Darken)", {{"exposure", 1.0}}},
        {"a key without a text", tpl("title = \"$$$/Only\""), "$$$/Only", {{"exposure", 1.0}}},
        {"an empty translation", tpl("title = \"$$$/Key=  \""), "fallback", {{"exposure", 1.0}}},
        {"a number title, internal name passed over", tpl("title = 5, internalName = \"Inner\""), "fallback",
         {{"exposure", 1.0}}},
        {"the internal name without a title", tpl("internalName = \" Inner \""), "Inner", {{"exposure", 1.0}}},
        {"a blank title", tpl("title = \"   \""), "fallback", {{"exposure", 1.0}}},
        {"grain kept under its own key", tpl("", "grain = 10"), "fallback", json::object(), {{"grain", 10.0}}},
        {"toning hue", tpl("", "toningHue = 30"), "fallback", {{"color_hue", 30.0}}},
        {"a number given as text is neither mapped nor kept", tpl("", "exposure = \"0.5\""), "fallback"},
        {"the first entry of a name decides", tpl("", "exposure = 0.25, exposure = 0.5"), "fallback", {{"exposure", 1.0}}},
        {"nothing worth keeping", tpl("", "a = false, b = 0, c = '', d = {}, e = { x = {} }, f = true"), "fallback",
         json::object(), {{"e", {{"x", json::array()}}}, {"f", true}}},
        {"clamped", tpl("", "Exposure2012 = 3, Temperature = -5"), "fallback", {{"exposure", 4.0}, {"temp", -100.0}}},
        {"no value table", "s = { type = \"LocalizedAdjustmentPreset\", value = 5 }", "", {}, {},
         "no adjustments in this local preset"},
        {"no value at all", "return { type = \"LocalizedAdjustmentPreset\" }", "", {}, {},
         "no adjustments in this local preset"},
        {"a develop template", "s = { type = \"Develop\", value = { settings = {} } }", "", {}, {},
         "not a local adjustment preset"},
        {"not a table", "return \"LocalizedAdjustmentPreset\"", "", {}, {}, "not a local adjustment preset"},
        {"the first type entry decides", "s = { type = 1, type = \"LocalizedAdjustmentPreset\", value = {} }", "", {}, {},
         "not a local adjustment preset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = files::parse_lr_local_template(c.text, "fallback");
        if (c.name.empty()) {
            ASSERT_FALSE(read);
            // Tells the two refusals apart by their message, as they differ in error kind too.
            const bool other = c.message == "not a local adjustment preset";
            // Another kind of template is passed over; one of ours without adjustments is damaged.
            EXPECT_EQ(read.error(), (zorva::base::ErrorCause{other ? zorva::base::ErrorKind::Unsupported
                                                                   : zorva::base::ErrorKind::Malformed,
                                                             c.message}));
            // A local template without a value table is still recognised as one, so the caller
            // reports it instead of silently passing over it.
            EXPECT_EQ(files::is_lr_local_template(c.text), !other);
            // The checks below read the parsed preset, which a refused case doesn't have.
            continue;
        }
        EXPECT_TRUE(files::is_lr_local_template(c.text));
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->first.name, c.name);
        EXPECT_EQ(lp_adjust(read->first), c.adjust);
        EXPECT_EQ(lp_extra(read->first), c.extra);
    }
    const std::string unparsable = "s = { type = ";
    // Text that isn't valid Lua is simply not recognised, while the full read hands on the Lua
    // reader's own error unchanged.
    EXPECT_FALSE(files::is_lr_local_template(unparsable));
    EXPECT_EQ(files::parse_lr_local_template(unparsable, "f").error(), zorva::foreign::parse_lua(unparsable).error());
}

TEST(LocalPresetBuild, LabelsAndUnreadableValues) {
    // "Local" is taken off the front as often as it appears, so LocalLocalGrain gives "Grain" and
    // LocalLocal nothing. The prefix is matched by case: localGrain stays as it is. The colour and
    // main curves share the label "Curve" in any case of letters, but LocalCurveRefineSaturation,
    // with the word in the middle, is a refine setting. A name without a known label is shown
    // unchanged.
    const std::pair<const char*, const char*> labels[] = {
        {"LocalGrain", "Grain"},
        {"LocalLocalGrain", "Grain"},
        {"grain", "Grain"},
        {"LocalRedCurve", "Curve"},
        {"LocalMainCurve", "Curve"},
        {"bluecurve", "Curve"},
        {"GreenCurve", "Curve"},
        {"LocalPointColors", "Point Color"},
        {"LocalToningLuminance", "Color luminance"},
        {"LocalRefineSaturation", "Refine Saturation"},
        {"LocalCurveRefineSaturation", "Refine Saturation"},
        {"LocalLocal", ""},
        {"customThing", "customThing"},
        {"localGrain", "localGrain"},
    };
    for (const auto& [name, label] : labels) EXPECT_EQ(files::setting_label(name), label) << name;

    // A text where a number belongs makes the whole preset Malformed. Just the start of the
    // message is fixed here, since the rest describes the value that couldn't be read.
    const auto bad = files::build("x", json{{"exposure", "much"}}, {});
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message.starts_with("unreadable local preset: ")) << bad.error();
    EXPECT_EQ(bad.error().kind, zorva::base::ErrorKind::Malformed);
    // Values passed to build are already scaled, so exposure 1.0 is meant as it stands. The amount
    // of 50 is there to show that it is ignored.
    const auto built = files::build("  Spaced  ", json{{"exposure", 1.0}, {"amount", 50.0}},
                                    {{"LocalGrain", json(1)}, {"grain", json(2)}, {"LocalA", json(3)}});
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built->first.name, "Spaced");
    EXPECT_EQ(built->first.adjust.amount, 100.0);  // not carried
    // Three kept settings give two labels, because LocalGrain and grain share one; they come
    // sorted, not in the order given.
    EXPECT_EQ(built->second, (std::vector<std::string>{"A", "Grain"}));
}

}  // namespace
}  // namespace mask_local_presets
