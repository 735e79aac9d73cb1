#pragma once
// Texts of the profile and preset choosers, soft proofing and quick develop that carry a name
// or a number, composed in the current language from a form of its own per language.

#include <cstddef>
#include <string>
#include <string_view>

namespace zorva::ui::i18n {

// "Profile: {}" and "Preset: {}": the hover preview's caption (and the applied preset's toast).
std::string profile_caption(std::string_view name);
std::string preset_caption(std::string_view name);
// "Add “{}” to Favorites", or "Remove “{}” from Favorites" when it is one.
std::string favorite_toggle(std::string_view name, bool favorite);
// "Updated “{}”".
std::string preset_updated(std::string_view name);
// "Proof Copy ({})": the name of a virtual copy made for proofing against `target`.
std::string proof_copy_name(std::string_view target);
// "Quick Develop · {} photos".
std::string quick_develop_heading(std::size_t photos);
// "{label} {amount} on every selected photo"; `label` is already translated.
std::string quick_step_hover(std::string_view label, double amount);
// The amount in full with its sign always shown: "+5", "-0.3333333333333333".
std::string signed_amount(double amount);

}  // namespace zorva::ui::i18n
