// The Performance tab: GPU use, the Detail view's size and the caches' memory written into
// the settings; the thumbnail cache, the forgetting of Local photos and the smart previews'
// folder sent to the library as commands.

#include <bit>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session/memory.h"
#include "zorva/engine/session.h"
#include "zorva/gpu/gpu.h"
#include "zorva/preview/cache.h"
#include "zorva/preview/disk.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/settings/performance.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/pick/file_dialogs.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/task_scope.h"
#include "zorva/ui/widgets/button.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::settings {

namespace {

using nlohmann::json;

// An answer about the smart previews' folder is reused for this long, so drawing the tab every
// frame does not send the query every frame. An answer fetched at 10.0 serves until just before
// 12.0.
constexpr double LOCATION_SECONDS = 2;
// translated
constexpr std::string_view NO_GPU[] = {"No usable GPU found: rendering on the CPU"};
constexpr double TOAST_SECONDS = 1.4;

// translated
constexpr std::string_view SIZE_LABELS[] = {"Automatic", "512 MB", "1 GB", "2 GB", "4 GB", "8 GB"};
// translated
constexpr std::string_view FORGET_LABELS[] = {"Never", "After 7 days", "After 30 days", "After 90 days", "After a year"};
// translated
constexpr std::string_view EXISTING_LABELS[] = {"Move them", "Leave them", "Delete them"};

// Each of these tables is matched to its labels by index. Here 0 stands for Automatic and the
// other entries become "1600 px" and so on. The label arrays in performance_tab have a fixed size
// of five, so a table that grows needs its labels and loops changed with it.
constexpr std::uint32_t PREVIEW_LIMITS[] = {0, 1600, 2560, 3840, 5120};
// 0 is Automatic. The entries after it take SIZE_LABELS at the same index, so 1024 is shown as "1
// GB".
constexpr std::uint32_t MEMORY_MB[] = {0, 512, 1024, 2048, 4096};
// There is no automatic entry here, so the labels are shifted by one: CACHE_MB[0] goes with
// SIZE_LABELS[1], "512 MB". shown_cache_limit must keep returning values from this table.
constexpr std::uint32_t CACHE_MB[] = {512, 1024, 2048, 4096, 8192};
// In the same order as FORGET_LABELS, with 0 for "Never" and 365 for "After a year".
constexpr std::uint32_t FORGET_DAYS[] = {0, 7, 30, 90, 365};

// The last answer about the folder, kept in the context's temporary storage between frames. A
// failed query is remembered as well, so it is not repeated on every frame either.
struct LocationMemo {
    double fetched = 0;
    std::optional<json> info;  // none: the query failed
};
// location_info stores its memo under this id and smart_location_changed removes it, so both must
// use the same one.
kit::Id location_id() { return kit::Id::of("settingsSmartLocation"); }
kit::Id existing_id() { return kit::Id::of("settingsSmartExisting"); }

std::string cpu_reason_text(std::string_view reason) {
    switch (static_cast<i18n::Locale::Value>(i18n::language())) {
        case i18n::Locale::German: return fmt::format("Berechnung auf der CPU: {}", reason);
        case i18n::Locale::French: return fmt::format("Rendu sur le processeur : {}", reason);
        default: return fmt::format("Rendering on the CPU: {}", reason);
    }
}

std::string automatic_memory_text(std::uint64_t mb) {
    switch (static_cast<i18n::Locale::Value>(i18n::language())) {
        case i18n::Locale::German: return fmt::format("Automatisch ({} MB)", mb);
        case i18n::Locale::French: return fmt::format("Automatique ({} Mo)", mb);
        default: return fmt::format("Automatic ({} MB)", mb);
    }
}

// The singular is used for exactly 1, so 0 reads "0 smart previews · 0.0 MB" in English.
std::string count_text(std::uint64_t count, double mb) {
    switch (static_cast<i18n::Locale::Value>(i18n::language())) {
        case i18n::Locale::German:
            return fmt::format("{} Smart-Vorschau{} · {:.1f} MB", count, count == 1 ? "" : "en", mb);
        default: return fmt::format("{} smart preview{} · {:.1f} MB", count, count == 1 ? "" : "s", mb);
    }
}

std::string failed_suffix(std::uint64_t failed) {
    switch (static_cast<i18n::Locale::Value>(i18n::language())) {
        case i18n::Locale::German: return fmt::format(" ({} fehlgeschlagen)", failed);
        case i18n::Locale::French: return fmt::format(" ({} en échec)", failed);
        default: return fmt::format(" ({} failed)", failed);
    }
}

// Segmented choices over fixed values (English labels): the value clicked when it is not
// the shown one.
template <std::size_t N>
std::optional<std::uint32_t> value_choices(kit::Ui& ui, std::string_view key, const std::uint32_t (&values)[N],
                                           const std::array<std::string, N>& labels, std::uint32_t shown) {
    // The views point into the caller's labels, which must therefore outlive the call to
    // choice_line.
    std::array<std::string_view, N> views;
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < N; ++i) {
        views[i] = labels[i];
        // A stored value that is not in the table leaves selected empty, so no segment is marked
        // instead of a wrong one.
        if (!selected && values[i] == shown) selected = i;
    }
    const auto clicked = choice_line(ui, key, views, selected);
    if (!clicked) return std::nullopt;
    return values[*clicked];
}

// Returns the kept answer while it is fresh, otherwise runs the query and keeps the result. None
// means that the query failed or answered with something other than an object.
std::optional<json> location_info(const ViewScope& scope, kit::Context& ctx) {
    const double now = ctx.input().time();
    // The test now >= fetched drops a memo stamped later than the present time. Without it the
    // difference would be negative, and the old answer would count as fresh until the clock caught
    // up.
    if (const auto* kept = ctx.get_temp<LocationMemo>(location_id());
        kept && now >= kept->fetched && now - kept->fetched < LOCATION_SECONDS)
        return kept->info;
    auto answer = scope.commands.run_typed("library.smartPreviewsLocation", json::object());
    // Stored before it is returned and whatever the outcome, so a failure is also retried only
    // after LOCATION_SECONDS.
    LocationMemo memo{now, answer && answer->is_object() ? std::optional(*answer) : std::nullopt};
    ctx.insert_temp(location_id(), memo);
    return memo.info;
}

// Reads a member without trusting its type: a missing key, a wrong type or a negative number gives
// the fallback. nlohmann's get would throw on a string, and would turn -1 into a huge value for an
// unsigned T. A number stored as floating point, such as 3.0, also gives the fallback.
template <class T>
T member_or(const json& info, std::string_view key, T fallback) {
    const auto found = info.find(key);
    if (found == info.end()) return fallback;
    if constexpr (std::is_same_v<T, bool>) {
        return found->is_boolean() ? found->get<bool>() : fallback;
    } else {
        // Unsigned values are accepted first, so one too large for int64_t never goes through the
        // signed test, where it could come out negative.
        return found->is_number_unsigned() || (found->is_number_integer() && found->get<std::int64_t>() >= 0)
                   ? found->get<T>()
                   : fallback;
    }
}

// Draws the folder, what it holds and the buttons that change it. Both buttons run the same
// command with the chosen mode for existing previews and hand the outcome to
// smart_location_changed.
void smart_previews(const TaskScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    kit::Context& ctx = ui.ctx();
    const auto info = location_info(scope, ctx);
    // Without an answer the whole section is left out. It comes back once a later query succeeds.
    if (!info) return;
    // A missing "available" counts as true, so the warning appears only when the answer says
    // outright that the folder is away.
    const bool available = member_or(*info, "available", true), custom = member_or(*info, "custom", false);
    const std::uint64_t count = member_or<std::uint64_t>(*info, "count", 0), bytes = member_or<std::uint64_t>(*info, "bytes", 0);
    const std::string path = info->contains("path") && (*info)["path"].is_string() ? (*info)["path"].get<std::string>() : "";
    heading(ui, tokens, "Smart previews");
    row(ui, tokens, "Folder", [&](kit::Ui& line) {
        const std::string shown = custom ? path : path + "  (library default)";
        line.on_hover_text(row_text(line, shown, available ? tokens.text : tokens.danger), shown);
    });
    if (available)
        hint(ui, tokens, count_text(count, static_cast<double>(bytes) / 1048576.0));
    else
        hint(ui, tokens,
             "This folder is not available (drive disconnected?). Smart previews are not built or used until it is back or you choose another folder.");
    // The choice lives in the context's temporary storage, not in the settings, and starts at 0,
    // "Move them".
    std::uint8_t& existing = ctx.get_temp_mut_or<std::uint8_t>(existing_id(), 0);
    // With no previews there is nothing to ask about and the row is hidden, but the commands below
    // still send the mode held here.
    if (count > 0) {
        row(ui, tokens, "Existing previews", [&](kit::Ui& line) {
            const std::optional<std::size_t> selected = existing <= 2 ? std::optional<std::size_t>(existing) : std::nullopt;
            if (auto clicked = choice_line(line, "settingsSmartExisting", EXISTING_LABELS, selected))
                existing = static_cast<std::uint8_t>(*clicked);
        });
    }
    // Worked out after the row above, so a choice clicked in this frame already counts for the
    // buttons below.
    const std::string mode(existing_mode(existing));
    row(ui, tokens, "", [&](kit::Ui& line) {
        if (file_dialogs::can_pick_folder(scope)) {
            button::Button choose;
            choose.widget("button:settingsSmartChoose");
            choose.label = "Choose Folder…";
            choose.size = button::ButtonSize::Small;
            if (choose.show(line).clicked()) {
                // The callback copies mode and is given the app and the context as arguments, so
                // it holds no reference to this frame's locals. It reads paths.front() and so
                // needs at least one path.
                file_dialogs::choose(scope, FileDialogKind{FileDialogKind::Kind::folder, {}},
                                     [mode](ZorvaApp& a, kit::Context& c, const PathList& paths) {
                                         auto sent = a.run_typed("library.smartPreviewsLocation",
                                                                 json{{"path", paths.front()}, {"existing", mode}});
                                         smart_location_changed(a, c, mode, sent ? std::expected<json, std::string>(*sent)
                                                                                 : std::unexpected(sent.error().message));
                                     });
            }
        }
        button::Button reset;
        reset.widget("button:settingsSmartReset");
        reset.label = "Use Library Folder";
        // Only a custom folder can be reset; with the library's own folder in use the button is
        // disabled.
        reset.enabled = custom;
        reset.size = button::ButtonSize::Small;
        if (reset.show(line).clicked()) {
            // "reset" takes the place of "path" here. The existing previews are handled by the
            // same mode as when a folder is chosen.
            auto sent = scope.commands.run_typed("library.smartPreviewsLocation", json{{"reset", true}, {"existing", mode}});
            smart_location_changed(scope, ctx, mode,
                                   sent ? std::expected<json, std::string>(*sent) : std::unexpected(sent.error().message));
        }
    });
    hint(ui, tokens, "Keep it on a drive with room: smart previews are about 1 MB per photo. The thumbnail cache stays in the library.");
}

}  // namespace

// The order of the tests matters: a usable GPU wins even if a reason is passed, then the reason is
// shown, and the general text is used only when there is none. A usable GPU with no adapter name
// yet reads "GPU: starting…".
std::string gpu_status_text(bool available, const std::optional<std::string>& adapter, const std::optional<std::string>& reason) {
    if (available) return fmt::format("GPU: {}", adapter ? *adapter : std::string("starting…"));
    if (reason) return cpu_reason_text(*reason);
    return std::string(NO_GPU[0]);
}

// Maps the stored limit to a value the row can mark, without changing what is stored. 0 gives
// 2048. 4096 is a power of two within the range and stays, while 3000 (not a power of two) and
// 16384 (too large) are shown as 2048. The powers of two from 512 to 8192 are exactly the entries
// of CACHE_MB.
std::uint32_t shown_cache_limit(std::uint32_t stored_mb) {
    const std::uint32_t mb = stored_mb == 0 ? 2048 : stored_mb;
    return mb >= 512 && mb <= 8192 && std::has_single_bit(mb) ? mb : 2048;
}

// The numbers are positions in EXISTING_LABELS, so reordering those labels would change what is
// done to the user's previews. Every value above 1 gives "discard".
std::string_view existing_mode(std::uint8_t choice) {
    if (choice == 0) return "move";
    if (choice == 1) return "leave";
    return "discard";
}

// Builds the toast from the command's answer. With mode "move", handled 3 and one entry in
// "failed", the English text is "Smart previews folder changed; moved 3 (1 failed)". Mode "leave"
// names no handled count, but failures are added in every mode.
std::string location_message(std::string_view mode, const json& result) {
    std::uint64_t handled = 0, failed = 0;
    if (result.is_object()) {
        // A missing, non-integer or negative count stays 0, and the message then leaves it out.
        if (const auto h = result.find("handled"); h != result.end() && h->is_number_integer() && h->get<std::int64_t>() > 0)
            handled = h->get<std::uint64_t>();
        if (const auto f = result.find("failed"); f != result.end() && f->is_array()) failed = f->size();
    }
    std::string message = "Smart previews folder changed";
    if (handled > 0 && mode == "discard") message = fmt::format("Smart previews folder changed; deleted {}", handled);
    if (handled > 0 && mode == "move") message = fmt::format("Smart previews folder changed; moved {}", handled);
    if (failed > 0) message += failed_suffix(failed);
    return message;
}

// Finishes both the folder choice and the reset, whether the command worked or not; an error's own
// text becomes the toast.
void smart_location_changed(const ViewScope& scope, kit::Context& ctx, std::string_view mode,
                            const std::expected<json, std::string>& outcome) {
    // Without this the tab could go on showing the old folder and count for up to
    // LOCATION_SECONDS.
    ctx.remove_temp(location_id());
    scope.commands.toast_for(outcome ? location_message(mode, *outcome) : outcome.error(), TOAST_SECONDS);
}

// GPU use, preview size and cache memory are written straight into the settings. The catalog's
// preferences are only read here, and a change to them goes out as a command.
void performance_tab(const TaskScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    auto& settings = scope.state.settings;
    heading(ui, tokens, "Rendering");
    check(ui, "settings.gpu", settings.gpu, "Use the GPU for rendering");
    // The device is not waited for while it is being made.
    const bool made = gpu::ready();
    // The adapter and its availability are asked for only once ready() says the device is made,
    // which keeps this frame from waiting on it.
    const std::string status = gpu_status_text(made && gpu::available(), made ? gpu::adapter_name() : std::nullopt,
                                               gpu::unavailable_reason());
    // Its text as composed, before translation, as the tooltip.
    ui.on_hover_text(row_text(ui, i18n::tr(status), tokens.text_weak, 11), status);
    row(ui, tokens, "Preview size", [&](kit::Ui& line) {
        std::array<std::string, 5> labels{std::string(SIZE_LABELS[0])};
        for (std::size_t i = 1; i < 5; ++i) labels[i] = fmt::format("{} px", PREVIEW_LIMITS[i]);
        if (auto v = value_choices(line, "settingsPreview", PREVIEW_LIMITS, labels, settings.preview_limit))
            settings.preview_limit = *v;
    });
    hint(ui, tokens, "Automatic renders the Detail view at the size it is shown, up to the photo's own pixels. Choose a size to cap it: smaller is faster.");
    row(ui, tokens, "Memory for caches", [&](kit::Ui& line) {
        // The budget is in bytes and the shift by 20 turns it into MB: 2147483648 becomes 2048.
        std::array<std::string, 5> labels{automatic_memory_text(engine::memory::default_budget() >> 20)};
        for (std::size_t i = 1; i < 5; ++i) labels[i] = SIZE_LABELS[i];
        if (auto v = value_choices(line, "settingsMemory", MEMORY_MB, labels, settings.memory_mb)) settings.memory_mb = *v;
    });
    const auto& prefs = scope.session.library.prefs;
    heading(ui, tokens, "Thumbnail cache");
    row(ui, tokens, "Size limit", [&](kit::Ui& line) {
        std::array<std::string, 5> labels;
        // Skips "Automatic", which has no counterpart in CACHE_MB.
        for (std::size_t i = 0; i < 5; ++i) labels[i] = SIZE_LABELS[i + 1];
        // The row compares clicks with the shown limit, not the stored one. With 3000 stored, 2 GB
        // is marked, and clicking it sends nothing.
        if (auto v = value_choices(line, "settingsCache", CACHE_MB, labels, shown_cache_limit(prefs.cache_mb)))
            (void)scope.commands.run_for_user("library.preferences", json{{"cacheMb", *v}});
    });
    row(ui, tokens, "In use", [&](kit::Ui& line) {
        // disk is null when there is no preview cache or when the cache has no disk part. Both
        // cases read "memory only".
        const auto& cache = scope.session.media.preview_cache();
        const auto& disk = cache ? cache->disk() : nullptr;
        row_text(line,
                 disk ? fmt::format("{:.1f} MB", static_cast<double>(disk->size()) / 1048576.0)
                      : std::string(i18n::tr("memory only")),
                 tokens.text);
        button::Button clear;
        clear.widget("button:settingsClearCache");
        clear.label = "Clear Cache";
        clear.size = button::ButtonSize::Small;
        if (clear.show(line).clicked()) (void)scope.commands.run_for_user("library.clearPreviews", json::object());
    });
    heading(ui, tokens, "Local folders");
    row(ui, tokens, "Forget unchanged photos", [&](kit::Ui& line) {
        std::array<std::string, 5> labels;
        for (std::size_t i = 0; i < 5; ++i) labels[i] = FORGET_LABELS[i];
        // Unlike the cache limit, the stored days are compared as they are, so a number outside
        // FORGET_DAYS marks no segment.
        if (auto v = value_choices(line, "settingsForgetLocal", FORGET_DAYS, labels, prefs.forget_local_days))
            (void)scope.commands.run_for_user("library.preferences", json{{"forgetLocalDays", *v}});
    });
    hint(ui, tokens, "Photos seen in Local but never added or changed leave the catalog when their folder hasn't been browsed for this long (checked when the library opens). Files stay on disk; browsing the folder shows them again.");
    smart_previews(scope, ui, tokens);
}

}  // namespace zorva::ui::panels::settings
