#pragma once
// Overlay texts filled from the slide's photo: the file-naming tokens, with the slides' own
// answered first ({file}, {date}, {caption}, {copyright}, {shutter}, {aperture}, {exposure},
// {focal}; {n} and {seq} stay as typed, since a slide has no sequence number). Never fails:
// what no resolver knows shows as typed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::catalog::model {
struct Photo;
struct Meta;
}  // namespace zorva::catalog::model

namespace zorva::slideshow::tokens {

// The user-facing summary of the tokens.
inline constexpr std::string_view TOKEN_SUMMARY =
    "Tokens: {file}, {name}, {title}, {caption}, {date}, {exposure}, {iso}, {focal}, {camera}, {lens}, {rating}, "
    "{creator}, {copyright}. Other text shows as typed.";

std::string expand(std::string_view template_text, const catalog::model::Photo& photo);
// "1/250" → "1/250 s"; a text ending in s or " as it is.
std::string shutter(std::string_view text);
// f/8, f/2.8; empty without a positive finite f-number.
std::string aperture(std::optional<float> f_number);
// "1/250 s at f/8", either part alone, or empty.
std::string exposure(const catalog::model::Meta& meta);
// The template's tokens that stay as typed, with their braces, each once, in order.
std::vector<std::string> unknown_tokens(std::string_view template_text);

}  // namespace zorva::slideshow::tokens
