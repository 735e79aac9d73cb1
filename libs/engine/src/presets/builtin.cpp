/*
 * Builds the list of 41 built-in develop presets from two constant tables that are paired by row
 * number alone. For each row, builtin() parses the settings text, numbers_as_floats() converts its
 * numbers in place, and p() joins the pieces into a Preset that owns its strings. A row must be
 * added, moved or removed at the same position in both tables: a shift in one of them would still
 * compile, but would give presets the ids and settings of their neighbours. The tables never
 * change at run time, so each call starts from the same data.
 */
#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zorva/engine/presets/presets.h"
#include "zorva/json/value_dump.h"

namespace zorva::engine::presets {

namespace {

// Each preset's group and name, in list order: kept apart from the id fragments and
// settings, which no catalog translates.
// translated
constexpr std::array<std::array<std::string_view, 2>, 41> PRESET_TITLES{{
    {"Color", "Warm Glow"},
    {"Color", "Cool Morning"},
    {"Color", "Teal & Orange"},
    {"Color", "Vivid Pop"},
    {"Color", "Soft Pastel"},
    {"Film", "Faded Matte"},
    {"Film", "Warm Film"},
    {"Film", "Muted Film"},
    {"B&W", "High Contrast B&W"},
    {"B&W", "Soft B&W"},
    {"B&W", "Selenium Tone"},
    {"Landscape", "Crisp Landscape"},
    {"Landscape", "Golden Hour"},
    {"Landscape", "Blue Hour Boost"},
    {"Portrait", "Soft Skin"},
    {"Portrait", "Bright & Airy"},
    {"Style", "Moody"},
    {"Style", "Cinematic"},
    {"Portrait", "Moody Portrait"},
    {"Portrait", "Golden Glow"},
    {"Portrait", "Clean Studio"},
    {"Landscape", "Crisp Vista"},
    {"Landscape", "Deep Sky"},
    {"Landscape", "Lush Greens"},
    {"Landscape", "Desert Warmth"},
    {"Landscape", "Misty Morning"},
    {"Urban", "Gritty Street"},
    {"Urban", "Neon Night"},
    {"Urban", "Concrete Cool"},
    {"Urban", "Faded Urban"},
    {"Food", "Fresh & Bright"},
    {"Food", "Warm Table"},
    {"Food", "Dark & Moody"},
    {"Seasons", "Autumn Gold"},
    {"Seasons", "Winter Blue"},
    {"Seasons", "Spring Fresh"},
    {"Seasons", "Summer Haze"},
    {"Vintage", "Instant ’70s"},
    {"Vintage", "Cross Process"},
    {"Vintage", "Bleach Bypass"},
    {"B&W", "Sepia Tone"},
}};

// One row of the table below. Both views point at string literals, which live as long as the
// program, so they cannot dangle.
struct PresetBody {
    // Becomes the preset's id once "bn." is put in front, so editing it changes the id, while a
    // title can be reworded without touching it. It can differ from what slug() would make of the
    // name: "High Contrast B&W" would give "high-contrast-b-w", but its fragment is
    // "bw-high-contrast".
    std::string_view fragment;
    // Holds only the keys the preset sets; nothing here fills in the others. The "deep-sky" row,
    // for instance, gives blue a lum and a sat but no hue. The compiler sees plain text, so a JSON
    // mistake shows up only when builtin() parses it. The text must not contain a closing
    // parenthesis followed by a double quote, which would end the raw string early.
    std::string_view settings;  // JSON text of a partial document
};

// The same presets' id fragments (never made from the names) and settings.
constexpr std::array<PresetBody, 41> PRESET_BODIES{{
    {"warm-glow", R"({"wb":{"mode":"custom","temp":7200,"tint":8},"light":{"contrast":8,"shadows":12},"color":{"vibrance":18}})"},
    {"cool-morning", R"({"wb":{"mode":"custom","temp":5600,"tint":-4},"light":{"highlights":-20},"color":{"vibrance":10},"grading":{"shadows":{"hue":215,"sat":12,"lum":0}}})"},
    {"teal-orange", R"({"grading":{"shadows":{"hue":195,"sat":28,"lum":0},"highlights":{"hue":35,"sat":22,"lum":0},"balance":10},"color":{"vibrance":12},"light":{"contrast":14}})"},
    {"vivid-pop", R"({"color":{"vibrance":40,"saturation":8},"light":{"contrast":18,"whites":10,"blacks":-10},"effects":{"clarity":12}})"},
    {"soft-pastel", R"({"light":{"contrast":-25,"highlights":-30,"shadows":35,"blacks":20},"color":{"saturation":-18,"vibrance":10},"curve":{"shadows":25}})"},
    {"faded-matte", R"({"curve":{"shadows":40,"highlights":-15},"light":{"contrast":-10},"color":{"saturation":-12},"grain":{"amount":18,"size":25,"roughness":50}})"},
    {"warm-film", R"({"wb":{"mode":"custom","temp":6900,"tint":5},"curve":{"shadows":22},"grading":{"highlights":{"hue":45,"sat":15,"lum":0}},"grain":{"amount":22,"size":30,"roughness":55},"vignette":{"amount":-12}})"},
    {"muted-film", R"({"color":{"saturation":-25,"vibrance":5},"light":{"contrast":10},"curve":{"shadows":18},"grain":{"amount":15}})"},
    {"bw-high-contrast", R"({"treatment":"bw","light":{"contrast":45,"whites":20,"blacks":-25},"effects":{"clarity":20},"bw_mix":{"blue":-30,"red":15}})"},
    {"bw-soft", R"({"treatment":"bw","light":{"contrast":-15,"shadows":25},"curve":{"shadows":15}})"},
    {"bw-selenium", R"({"treatment":"bw","light":{"contrast":20},"grading":{"shadows":{"hue":285,"sat":18,"lum":0},"highlights":{"hue":40,"sat":10,"lum":0}}})"},
    {"crisp-landscape", R"({"light":{"highlights":-45,"shadows":30,"contrast":12},"effects":{"clarity":22,"dehaze":12,"texture":15},"color":{"vibrance":25}})"},
    {"golden-hour", R"({"wb":{"mode":"custom","temp":7600,"tint":12},"light":{"highlights":-35,"shadows":20},"grading":{"highlights":{"hue":38,"sat":25,"lum":5}},"vignette":{"amount":-15}})"},
    {"blue-hour", R"({"wb":{"mode":"custom","temp":5200,"tint":6},"light":{"shadows":25,"exposure":0.2},"mixer":{"blue":{"hue":0,"sat":25,"lum":0},"purple":{"hue":0,"sat":15,"lum":0}}})"},
    {"soft-skin", R"({"effects":{"texture":-25,"clarity":-10},"light":{"contrast":-5,"shadows":15},"mixer":{"orange":{"hue":0,"sat":-8,"lum":10}}})"},
    {"bright-airy", R"({"light":{"exposure":0.45,"contrast":-15,"highlights":-40,"shadows":40,"whites":15},"color":{"vibrance":8,"saturation":-8}})"},
    {"moody", R"({"light":{"exposure":-0.3,"contrast":20,"highlights":-30,"blacks":-15},"color":{"saturation":-20},"grading":{"shadows":{"hue":200,"sat":15,"lum":-5}},"vignette":{"amount":-30}})"},
    {"cinematic", R"({"curve":{"shadows":20,"highlights":-10},"grading":{"shadows":{"hue":190,"sat":25,"lum":0},"highlights":{"hue":30,"sat":18,"lum":0}},"light":{"contrast":15},"vignette":{"amount":-20}})"},
    {"moody-portrait", R"({"light":{"exposure":-0.25,"contrast":20,"highlights":-30,"blacks":-12},"color":{"saturation":-15},"vignette":{"amount":-25,"midpoint":40},"mixer":{"orange":{"sat":6}}})"},
    {"golden-glow", R"({"grading":{"highlights":{"hue":40,"sat":18,"lum":0},"midtones":{"hue":35,"sat":8,"lum":0}},"light":{"shadows":15},"effects":{"clarity":-8}})"},
    {"clean-studio", R"({"light":{"contrast":10,"whites":15,"blacks":-8},"effects":{"texture":-10},"color":{"vibrance":5}})"},
    {"crisp-vista", R"({"effects":{"dehaze":15,"clarity":18,"texture":12},"light":{"contrast":12,"highlights":-25,"shadows":18},"color":{"vibrance":20}})"},
    {"deep-sky", R"({"mixer":{"blue":{"lum":-25,"sat":15},"aqua":{"lum":-10}},"light":{"highlights":-30},"effects":{"dehaze":10}})"},
    {"lush-greens", R"({"mixer":{"green":{"hue":12,"sat":18,"lum":8},"yellow":{"hue":10,"sat":10}},"color":{"vibrance":12},"effects":{"clarity":8}})"},
    {"desert-warmth", R"({"mixer":{"orange":{"sat":15,"lum":5},"yellow":{"hue":-8,"sat":10},"blue":{"sat":-10}},"grading":{"highlights":{"hue":38,"sat":12,"lum":0}},"light":{"contrast":10}})"},
    {"misty-morning", R"({"effects":{"dehaze":-18,"clarity":-12},"light":{"contrast":-18,"highlights":-10},"grading":{"shadows":{"hue":210,"sat":10,"lum":0}},"color":{"saturation":-10}})"},
    {"gritty-street", R"({"effects":{"clarity":35,"texture":20},"light":{"contrast":25,"blacks":-15},"color":{"saturation":-30},"vignette":{"amount":-18}})"},
    {"neon-night", R"({"mixer":{"magenta":{"sat":20},"purple":{"sat":18},"blue":{"sat":12},"aqua":{"sat":15}},"light":{"contrast":18,"blacks":-12},"color":{"vibrance":15},"grading":{"shadows":{"hue":250,"sat":15,"lum":0}}})"},
    {"concrete-cool", R"({"grading":{"shadows":{"hue":205,"sat":14,"lum":0},"highlights":{"hue":200,"sat":6,"lum":0}},"color":{"saturation":-20},"light":{"contrast":12},"effects":{"clarity":15}})"},
    {"faded-urban", R"({"curve":{"shadows":30},"color":{"saturation":-22},"light":{"contrast":-8},"grain":{"amount":12,"size":25,"roughness":45}})"},
    {"fresh-bright", R"({"light":{"exposure":0.25,"shadows":20,"whites":10},"color":{"vibrance":22},"effects":{"texture":15}})"},
    {"warm-table", R"({"grading":{"midtones":{"hue":32,"sat":10,"lum":0}},"mixer":{"orange":{"sat":10},"red":{"sat":8}},"light":{"contrast":8}})"},
    {"dark-moody-food", R"({"light":{"exposure":-0.3,"contrast":22,"highlights":-20,"blacks":-15},"effects":{"texture":18},"vignette":{"amount":-22}})"},
    {"autumn-gold", R"({"mixer":{"green":{"hue":-30,"sat":-10},"yellow":{"hue":-15,"sat":15},"orange":{"sat":18}},"grading":{"highlights":{"hue":40,"sat":10,"lum":0}}})"},
    {"winter-blue", R"({"grading":{"shadows":{"hue":215,"sat":18,"lum":0},"highlights":{"hue":205,"sat":8,"lum":0}},"color":{"saturation":-12},"light":{"whites":12}})"},
    {"spring-fresh", R"({"mixer":{"green":{"hue":10,"sat":12,"lum":10},"magenta":{"sat":10}},"light":{"shadows":15},"color":{"vibrance":15}})"},
    {"summer-haze", R"({"effects":{"dehaze":-12},"curve":{"shadows":18},"grading":{"highlights":{"hue":45,"sat":14,"lum":0}},"light":{"contrast":-10}})"},
    {"instant-70s", R"({"curve":{"shadows":28,"highlights":-18},"grading":{"shadows":{"hue":170,"sat":14,"lum":0},"highlights":{"hue":45,"sat":18,"lum":0}},"color":{"saturation":-10},"vignette":{"amount":-15},"grain":{"amount":20,"size":30,"roughness":55}})"},
    {"cross-process", R"({"grading":{"shadows":{"hue":230,"sat":25,"lum":0},"highlights":{"hue":60,"sat":25,"lum":0}},"light":{"contrast":22},"color":{"saturation":10}})"},
    {"bleach-bypass", R"({"color":{"saturation":-40},"light":{"contrast":35,"highlights":-15},"effects":{"clarity":15}})"},
    {"bw-sepia", R"({"treatment":"bw","grading":{"shadows":{"hue":32,"sat":22,"lum":0},"highlights":{"hue":42,"sat":18,"lum":0}},"curve":{"shadows":10}})"},
}};

// Every number as a 64-bit float, as the documents hold them: 7200 is written 7200.0.
void numbers_as_floats(nlohmann::json& value) {
    // True for integers and floats alike, but not for strings or booleans, so "mode":"custom" and
    // "treatment":"bw" stay as they are.
    if (value.is_number()) {
        // The assignment changes the stored type, not just the value: the integer -4 becomes the
        // float -4.0, while 0.45 stays the same. A double holds integers exactly up to 2^53, far
        // above the largest number in the table, 7600.
        value = value.get<double>();
    } else if (value.is_structured()) {
        // Structured means an object or an array. Looping over an object visits its values, so
        // keys are untouched, and the reference is needed for the change to reach the document
        // itself. In "grading" the recursion passes through "shadows" before it reaches the number
        // under "hue".
        for (auto& item : value) numbers_as_floats(item);
    }
}

}  // namespace

// Assembles one built-in preset: the fragment "warm-glow" gives the id "bn.warm-glow". The
// settings are taken by value, so a caller that moves them in avoids copying the whole JSON tree.
develop::presets::Preset p(std::string_view group, std::string_view fragment, std::string_view name,
                           nlohmann::json settings) {
    // The fields are filled by position, in the order id, name, group, which is not the order of
    // the parameters. All three are strings, so swapping two of them would still compile. The
    // looks table uses the same "bn." prefix, so a new fragment must not repeat the rest of a
    // look's id, such as "vivid" or "mono".
    return {"bn." + std::string(fragment), std::string(name), std::string(group), std::move(settings), false, true};
}

// Parses the tables afresh on each call and hands the result to the caller, so changes made to a
// returned preset do not reach the tables or a later call. A caller that needs the list often pays
// for 41 parses each time.
std::vector<develop::presets::Preset> builtin() {
    std::vector<develop::presets::Preset> out;
    // The final length is known, so the vector allocates once and does not relocate presets as it
    // grows.
    out.reserve(PRESET_TITLES.size());
    // Table order is list order, and a group's rows need not be adjacent: "Sepia Tone" comes last,
    // far from the other B&W presets, and Portrait and Landscape each appear in two separate runs.
    // Code that shows groups has to collect them by name instead of watching for a change of
    // group.
    for (std::size_t i = 0; i < PRESET_TITLES.size(); ++i) {
        auto settings = zorva::json::parse_text(PRESET_BODIES[i].settings);
        // Must come before the settings are moved into the preset on the next line, after which
        // this variable no longer holds them.
        numbers_as_floats(settings);
        // Column 0 of a title is the group and column 1 the name. Row 2 joins {"Color", "Teal &
        // Orange"} with the fragment "teal-orange" and gives the id "bn.teal-orange". The first
        // three arguments are all string views, so the compiler would not notice a wrong order.
        out.push_back(p(PRESET_TITLES[i][0], PRESET_BODIES[i].fragment, PRESET_TITLES[i][1], std::move(settings)));
    }
    return out;
}

}  // namespace zorva::engine::presets
