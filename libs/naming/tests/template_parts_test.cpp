/*
 * Checks the naming helpers on fixed tables and literals: one replaces characters that names may
 * not hold, one splits a folder template into parts, and two build the JSON rows that describe
 * tokens and date directives.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/naming/tokens.h"

namespace zorva::naming::template_parts_test {
namespace {

using nlohmann::json;

std::u32string u32(std::string_view s) {
    std::u32string out;
    // Going through unsigned char keeps bytes above 0x7F from sign-extending; each byte becomes
    // one code point, so only ASCII text converts faithfully.
    for (unsigned char c : s) out.push_back(c);
    return out;
}

TEST(RenameSteps, NameCharacters) {
    struct Case {
        char32_t in, out;
    };
    // The pair 0x9F and 0xA0 pins the upper edge of the replaced control range: the first becomes
    // a dash, the second stays.
    const Case cases[] = {{U'a', U'a'},     {U':', U'-'},     {U'/', U'-'},     {U'?', U'-'},     {U'"', U'-'},
                          {U'*', U'-'},     {U'<', U'-'},     {U'>', U'-'},     {U'\\', U'-'},    {U'|', U'-'},
                          {U'\t', U'-'},    {U'\n', U'-'},    {0x00, U'-'},     {0x1F, U'-'},     {0x7F, U'-'},
                          {0x9F, U'-'},     {0xA0, 0xA0},     {U' ', U' '},     {U'.', U'.'},     {U'é', U'é'},
                          {U'写', U'写'},   {0x1F600, 0x1F600}, {U'-', U'-'},   {U'_', U'_'}};
    for (const auto& c : cases) EXPECT_EQ(naming::clean_name_char(c.in), c.out) << std::hex << std::uint32_t(c.in);
    std::u32string name;
    for (char32_t c : u32("a:b/c?")) name.push_back(naming::clean_name_char(c));
    EXPECT_EQ(name, u32("a-b-c-"));
}

TEST(RenameSteps, FolderTemplateParts) {
    struct Case {
        const char* text;
        std::vector<std::string> parts;
    };
    // Both slashes separate, and parts are trimmed before empty, "." and ".." ones are dropped, so
    // " . / .. " gives none, while "x..y" and ".z" stay.
    const Case cases[] = {
        {"/{date:%Y}//./Shoot\\..\\ Day One /", {"{date:%Y}", "Shoot", "Day One"}},
        {"a/b", {"a", "b"}},
        {"", {}},
        {"/", {}},
        {"..", {}},
        {" . / .. ", {}},
        {"\\\\server\\share", {"server", "share"}},
        {"x..y/.z", {"x..y", ".z"}},
    };
    for (const auto& c : cases) EXPECT_EQ(naming::folder_template_parts(c.text), c.parts) << c.text;
}

TEST(RenameSteps, TokenHelpRows) {
    EXPECT_EQ(naming::token_help_row({"{name}", {"{filename}", "{stem}"}, "the file's stem"}, "IMG_0001"),
              (json{{"tag", "{name}"}, {"aliases", {"{filename}", "{stem}"}}, {"meaning", "the file's stem"},
                    {"example", "IMG_0001"}}));
    // No aliases must give an empty array; a JSON null would not compare equal.
    EXPECT_EQ(naming::token_help_row({"{seq}", {}, "a number"}, "1")["aliases"], json::array());
    EXPECT_EQ(naming::date_directive_row("%Y", "year"), (json{{"directive", "%Y"}, {"meaning", "year"}}));
}

}  // namespace
}  // namespace zorva::naming::template_parts_test
