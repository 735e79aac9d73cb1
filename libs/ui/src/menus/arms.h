#pragma once
// The dispatcher's command arms by family, and the small parameter readers they share. Each
// arm answers none for an id it does not take, so the dispatcher tries the next.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/menus/menus.h"
#include "zorva/ui/pick/pick.h"

namespace zorva::ui::menus {

// The views, layouts, full screen, lights out, filters and panels of the "view." family, and
// the playing slideshow's steps ("slideshow.").
Outcome view_command(ZorvaApp& app, std::string_view id, const nlohmann::json& params);
// Zoom, navigation and the grid's thumbnail size.
Outcome zoom_command(ZorvaApp& app, std::string_view id, const nlohmann::json& params);
// Before/after modes, overlays and visualisations.
Outcome overlay_command(ZorvaApp& app, std::string_view id, const nlohmann::json& params);
// Soft proofing and the layout image.
Outcome proof_command(ZorvaApp& app, std::string_view id, const nlohmann::json& params);
// The sidebar's sections, the appearance and the theme.
Outcome sidebar_command(ZorvaApp& app, std::string_view id, const nlohmann::json& params);
// The right-hand panels and the develop sections.
Outcome panel_command(ZorvaApp& app, std::string_view id, const nlohmann::json& params);
// The on-canvas tools and the brush steps.
Outcome tool_command(ZorvaApp& app, std::string_view id, const nlohmann::json& params);
// The sidebar's Local places.
Outcome local_command(ZorvaApp& app, std::string_view id, const nlohmann::json& params);
// The dialogs opened with their starting state.
Outcome dialog_command(ZorvaApp& app, std::string_view id, const nlohmann::json& params);
// Printing and the contact sheet into a PDF, asking for its path.
Outcome print_command(ZorvaApp& app, std::string_view id, const nlohmann::json& params);
// System Info and What's New.
Outcome help_command(ZorvaApp& app, std::string_view id, const nlohmann::json& params);
// Settings, libraries, quitting, About, shortcuts, revealing files, the help links and the
// Lightroom catalog import.
Outcome app_command(ZorvaApp& app, std::string_view id, const nlohmann::json& params);
// Adding photos, a folder or a card, the Lightroom catalog, browsing a folder, backing up
// and restoring, and finding missing files.
Outcome file_command(ZorvaApp& app, std::string_view id, const nlohmann::json& params);
// Relinking and the reference photo, geotagging from a track log, and the merges repeated.
Outcome photo_command(ZorvaApp& app, std::string_view id, const nlohmann::json& params);
// Exporting at once, with the given or the previous export's settings.
Outcome export_command(ZorvaApp& app, std::string_view id, const nlohmann::json& params);
// Photos handed to another editor.
Outcome editor_command(ZorvaApp& app, std::string_view id, const nlohmann::json& params);
// Presets, profiles, keyword lists, point curves and effect presets in and out of files.
Outcome exchange_command(ZorvaApp& app, std::string_view id, const nlohmann::json& params);

// `params[key]`, or null when `params` is not an object or lacks it.
const nlohmann::json& member(const nlohmann::json& params, std::string_view key);
// A JSON boolean counts; anything else toggles `current`.
bool flag_or_toggle(const nlohmann::json& value, bool current);
// A 32-bit float as its shortest text reads (0.048, not 0.04800000041723251).
nlohmann::json number(float value);
// `params[key]` when it is a text.
std::optional<std::string> text_param(const nlohmann::json& params, std::string_view key);
// `params[key]` when it is a whole number of at least 0.
std::optional<std::uint64_t> unsigned_param(const nlohmann::json& params, std::string_view key);
// The 36 photo extensions the pickers offer.
std::vector<std::string> photo_extensions();
// Asks for paths for the command `id`, the answer going under `key`: the paths when a chooser
// answered at once, else none (asked: the answer runs the command again; or nothing to ask).
std::optional<PathList> ask_paths(ZorvaApp& app, std::string_view id, const nlohmann::json& params,
                                  std::string_view key, PickRequest request, const pick::Fallback& fallback);
// What a command does when nothing could ask (no chooser, or the immediate one gave nothing).
enum class NoChooser : std::uint8_t { answer_null, refuse };
// The paths given under `key` (the texts of its list for the several-files kind, else its
// text), else those asked for for the command `id`: none while the question waits, or when
// nothing could ask and `no_chooser` answers null; "no file dialog on this platform" when it
// refuses. A one-path kind's answer is its first path.
using GivenOrAsked = std::expected<std::optional<PathList>, std::string>;
GivenOrAsked paths_or_ask(ZorvaApp& app, std::string_view id, const nlohmann::json& params, std::string_view key,
                          PickRequest request, const pick::Fallback& fallback,
                          NoChooser no_chooser = NoChooser::answer_null);
// The first of those paths; none for no path.
std::optional<std::string> path_or_ask(ZorvaApp& app, std::string_view id, const nlohmann::json& params,
                                       std::string_view key, PickRequest request, const pick::Fallback& fallback);
// Runs a command through the typed runner; its value or its error's text.
Outcome run_through(ZorvaApp& app, std::string_view id, nlohmann::json params);
// The handled outcome of a value or an error text.
Outcome answer(nlohmann::json value);
Outcome refuse(std::string text);
// A confirmation's or a failure's toast, shown for the short time.
void toast(ZorvaApp& app, std::string text);

}  // namespace zorva::ui::menus
