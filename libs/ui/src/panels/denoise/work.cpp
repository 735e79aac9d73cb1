// The AI Denoise work section: each frame from "denoise.status", the denoise pump's reading
// and the tab's model list; every change a command, after which the list is read again.

#include "zorva/ui/panels/denoise/work.h"

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/models/model_scope.h"
#include "zorva/ui/panels/models/models.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/widgets/widgets.h"
#include "panels/json_fields.h"
#include "panels/models/parts.h"

namespace zorva::ui::panels::denoise {

namespace {

using nlohmann::json;
using json_fields::is_true;
using json_fields::member;
using models::count_of;
using models::is_text;
using models::text_of;

constexpr float QUEUE_BAR_WIDTH = 380;
// Used when the list's cacheGb is missing or is not a whole number of at least 0.
constexpr std::uint64_t DEFAULT_CACHE_GB = 20;
constexpr std::array<std::uint64_t, 6> CACHE_LIMITS{5, 10, 20, 50, 100, 250};

// translated
constexpr std::array<settings::Choice<std::string_view>, 3> RUN_ON{{
    {"auto", "Automatic"},
    {"gpu", "Graphics card"},
    {"cpu", "Processor"},
}};

// The words the counts are made of.
// translated
constexpr std::string_view WORDS[] = {"photo waiting",  "photos waiting", "photo has its denoised picture.",
                                      "photos have their denoised picture.", "cached picture", "cached pictures"};

// A settings change; the list, which carries the stored values, is read again on the next frame.
void store(const panels::models::ModelScope& scope, json change) {
    (void)scope.commands.run_typed("denoise.settings", std::move(change));
    // Raised whether or not the command went through, since its result is dropped: after a refusal
    // the list is still read again, so the control goes back to what is stored.
    ++scope.denoise.generation;
}

// Gives the callers a value they can look members up in without first checking for null or a wrong
// type; a missing object reads like an empty one.
json object_or_empty(const json* value) { return value && value->is_object() ? *value : json::object(); }

// For text placed in a sentence that ends with its own full stop. Every trailing one goes, so "Not
// supported..." becomes "Not supported", and text made only of full stops becomes empty.
std::string without_full_stops(std::string text) {
    while (text.ends_with('.')) text.pop_back();
    return text;
}

// The setting is checked before the device: with "cpu" chosen the reported device no longer
// matters, even if it is still a graphics card.
std::string device_line(std::string_view run_on, const json& device) {
    if (run_on == "cpu") return std::string(i18n::tr("The processor does the work."));
    const std::string kind = text_of(device, "kind");
    if (kind == "gpu")
        return fmt::format(fmt::runtime(i18n::tr("Running on {}.")),
                           is_text(device, "adapter") ? text_of(device, "adapter") : std::string(i18n::tr("the graphics card")));
    if (kind == "cpu") {
        // A device on the processor may say why; without a text reason a general one fills the
        // sentence, so the line never ends in an empty clause.
        const std::string reason(is_text(device, "reason") ? i18n::tr(text_of(device, "reason"))
                                                           : i18n::tr("the graphics card is not used"));
        return fmt::format(fmt::runtime(i18n::tr("Running on the processor: {}.")), without_full_stops(reason));
    }
    // Reached for a missing or unknown kind too, which includes the empty device object of a
    // status that reports none.
    return std::string(i18n::tr("The graphics card is set up when the next photo is made."));
}

std::string gigabytes(std::uint64_t n) { return fmt::format(fmt::runtime(i18n::tr("{} GB")), n); }

void speed(const panels::models::ModelScope& scope, kit::Ui& ui, const theme::Tokens& t, const json& list, const json& status) {
    settings::heading(ui, t, "Speed");
    std::string_view run_on = "auto";
    // A view into the list's own string, so the list has to stay alive and unchanged while this
    // section draws. Anything but a string leaves "auto".
    if (const json* v = member(list, "runOn"); v && v->is_string()) run_on = v->get_ref<const std::string&>();
    ui.horizontal_wrapped([&](kit::Ui& line) {
        if (settings::choices(line, "denoiseRunOn", std::span(RUN_ON), run_on)) store(scope, json{{"runOn", run_on}});
    });
    // clang-format off
    settings::hint(ui, t, "Automatic uses the graphics card where it is faster than the processor: both are timed on this computer the first time a photo is made.");
    // clang-format on
    const json device = object_or_empty(member(status, "device"));
    // Uses run_on as it stands after the choices above, while the device still comes from the
    // status read at the start of the frame.
    settings::note(ui, device_line(run_on, device), t.text_weak);
    // The retry sends the same runOn value again instead of changing it. It is offered only when
    // the device reports that a retry is possible and the processor was not chosen on purpose.
    if (run_on != "cpu" && is_true(member(device, "retry")))
        if (models::button(ui, "denoise:retryGpu", i18n::tr("Try the graphics card again")).clicked())
            store(scope, json{{"runOn", run_on}});
}

void photos(const panels::models::ModelScope& scope, kit::Ui& ui, const theme::Tokens& t, const json& list, const json& status) {
    settings::heading(ui, t, "Photos");
    const json* stored = member(list, "auto");
    // A missing or non-boolean value counts as on.
    bool make = stored && stored->is_boolean() ? stored->get<bool>() : true;
    if (settings::check(ui, "settings.denoiseAuto", make, "Make the denoised picture of the photos I am looking at"))
        store(scope, json{{"auto", make}});
    settings::hint(ui, t, "Only photos whose AI Denoise amount is above 0 are made. Exports always make theirs if it is missing.");
    // Whether work is running and how much is queued come from the pump's reading; the status adds
    // only the running photo's id and the number of ready pictures. The three branches below show
    // the progress bar, the waiting count or the ready count, in that order of preference.
    const PumpReading& reading = scope.denoise.reading;
    if (reading.running) {
        const auto [done, total] = *reading.running;
        // A total of 0 gives an empty bar instead of a division by zero, and the cap holds the bar
        // at full if done exceeds total: 3 of 12 tiles gives 0.25, 13 of 12 gives 1.
        const double fraction = total > 0 ? std::min(1.0, static_cast<double>(done) / static_cast<double>(total)) : 0.0;
        std::string file;
        // The name is looked up in the catalog by the id in the status. The file name stays empty
        // when the id is absent or 0, or when the catalog has no such photo.
        if (const json running = object_or_empty(member(status, "running")); member(running, "photo"))
            if (const std::uint64_t id = count_of(running, "photo"); id > 0)
                if (const auto* photo = scope.session.library.catalog.find_photo(catalog::model::PhotoId{id})) file = photo->file_name;
        // Added to the bar's text only when something is queued behind the running photo, so a
        // single photo shows just its tiles.
        const std::string waiting =
            reading.queued > 0 ? fmt::format(fmt::runtime(i18n::tr(" · {} waiting")), reading.queued) : std::string();
        models::bar(ui, "denoise:settingsProgress", fraction,
                    fmt::format(fmt::runtime(i18n::tr("Denoising {}: {} of {} tiles{}")), file, done, total, waiting), QUEUE_BAR_WIDTH,
                    11.5f);
    } else if (reading.queued > 0) {
        settings::note(ui, count(reading.queued, WORDS[0], WORDS[1]), t.text_weak);
    } else {
        settings::note(ui, count(count_of(status, "ready"), WORDS[2], WORDS[3]),
                       t.text_weak);
    }
    ui.horizontal_wrapped([&](kit::Ui& line) {
        if (models::button(line, "denoise:queueAll", i18n::tr("Denoise all photos with an Amount")).clicked())
            (void)scope.commands.run_typed("denoise.queue", json{{"scope", "withAmount"}});
        // Shown for queued work as well as running work, so a queue can be cancelled before its
        // first photo starts.
        if (reading.running || reading.queued > 0)
            if (models::button(line, "denoise:stop", i18n::tr("Stop")).clicked())
                (void)scope.commands.run_typed("denoise.cancel", json::object());
    });
}

void cache(const panels::models::ModelScope& scope, kit::Ui& ui, const theme::Tokens& t, const json& list, const json& status) {
    settings::heading(ui, t, "Cache");
    const json usage = object_or_empty(member(status, "cache"));
    // Missing figures in the status read as 0 files and 0 bytes, so the line is drawn even when no
    // usage was reported.
    settings::note(ui,
                   // clang-format off
                   fmt::format(fmt::runtime(i18n::tr("{} · {}. Kept in the library's “denoise” folder; the oldest ones that no photo uses go first when the limit is reached.")),
                               // clang-format on
                               count(count_of(usage, "files"), WORDS[4], WORDS[5]),
                               mb(member(usage, "bytes") ? usage.at("bytes") : json(0))),
                   t.text_weak);
    const json* limit = member(list, "cacheGb");
    // Both integer kinds are accepted because the JSON library keeps signed and unsigned numbers
    // apart. A negative number must not reach the unsigned conversion, where -1 would become a
    // huge limit; it falls back to 20, as a fraction or a string does.
    const std::uint64_t current = limit && (limit->is_number_unsigned() || (limit->is_number_integer() && limit->get<std::int64_t>() >= 0))
                                      ? limit->get<std::uint64_t>()
                                      : DEFAULT_CACHE_GB;
    ui.horizontal_wrapped([&](kit::Ui& line) {
        models::text(line, i18n::tr("Limit"), t.text_dim, {.wrap = false});
        // Filled inside the popup and stored only after the combo box is done, so one pick sends
        // one command. Choosing the current limit again leaves it empty and sends nothing.
        std::optional<std::uint64_t> picked;
        const kit::Response r = widgets::combo_box(line, "denoise-cache-limit", gigabytes(current), 110, [&](kit::Ui& popup) {
            // A stored limit outside this list, such as 30, still shows on the closed box as "30
            // GB", but no row is marked as selected.
            for (const std::uint64_t n : CACHE_LIMITS)
                if (popup.selectable(n == current, gigabytes(n)).clicked() && n != current) picked = n;
        });
        widgets::register_widget(line.ctx(), "combo:denoise-cache-limit", r.rect);
        if (picked) store(scope, json{{"cacheGb", *picked}});
        if (models::button(line, "denoise:clear", i18n::tr("Clear cache")).clicked())
            (void)scope.commands.run_typed("denoise.clear", json::object());
    });
}

}  // namespace

// The number chooses the phrase before translation, so both forms must exist as translation keys.
// Only 1 takes the singular; 0 takes the plural.
std::string count(std::uint64_t n, std::string_view singular, std::string_view plural) {
    const std::string_view word = i18n::tr(n == 1 ? singular : plural);
    // These languages put the number after the phrase, which spares them a word form for each
    // number: 5 gives "photos waiting: 5" in translation, where the others give "5 photos
    // waiting".
    switch (i18n::language()) {
        case i18n::Locale::Ukrainian:
        case i18n::Locale::Czech:
        case i18n::Locale::Georgian: return fmt::format("{}: {}", word, n);
        default: return fmt::format("{} {}", n, word);
    }
}

void work_section(const panels::models::ModelScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const json& list) {
    // Asked anew on each call. A failed command or an answer that is not an object becomes an
    // empty object, which has no "enabled" and so hides the whole section.
    auto answer = scope.session.execute("denoise.status", json::object());
    const json status = answer && answer->is_object() ? std::move(*answer) : json::object();
    if (!is_true(member(status, "enabled"))) return;
    speed(scope, ui, tokens, list, status);
    photos(scope, ui, tokens, list, status);
    cache(scope, ui, tokens, list, status);
}

}  // namespace zorva::ui::panels::denoise
