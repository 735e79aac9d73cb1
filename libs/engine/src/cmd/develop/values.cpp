// Values set, nudged and merged by name, resets, the process update and section switches.

#include <map>

#include <fmt/format.h>

#include "handlers.h"
#include "zorva/develop/control_keys.h"
#include "zorva/develop/controls.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/json/read.h"
#include "zorva/pipeline/local/white_balance.h"
#include "zorva/pipeline/source.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/render/photo_sources.h"

namespace zorva::engine::cmd::develop {
namespace {

namespace controls = zorva::develop::controls;
using catalog::model::Photo;
using zorva::develop::settings::WbMode;

// The version that reset stamps on a photo and that update_process compares with and raises to.
constexpr std::uint32_t CURRENT_PROCESS = zorva::develop::settings::ProcessVersion::CURRENT;

// Writes one control; a temperature or tint switches the white balance to custom.
void write(DevelopSettings& doc, std::string_view key, double value) {
    controls::set(doc, key, value);
    if (is_wb_key(key)) doc.wb.mode = WbMode::Custom;
}

using Pairs = std::vector<std::pair<std::string, double>>;

void apply_pairs(DevelopSettings& doc, const Pairs& pairs, const Session& session, const Photo& photo) {
    // Copied before any write, because refit_crop needs the crop as it was before the turn.
    const auto before = doc.crop.geometry;
    bool wb = false;
    bool angle = false;
    // A scan ahead of the writes: whether white balance is involved has to be known before the
    // first value goes in.
    for (const auto& [key, value] : pairs) {
        wb = wb || is_wb_key(key);
        angle = angle || key == "crop.angle";
    }
    // Works on the same document as the writes, so it must run first; the requested values then
    // have the last word. If only one of temperature and tint is given, the other stays as this
    // call leaves it.
    if (wb) wb_from_source(doc, session, photo);
    for (const auto& [key, value] : pairs) write(doc, key, value);
    // Done once after all writes, so it sees the final angle wherever "crop.angle" stood in the
    // list.
    if (angle) refit_crop(doc, before, photo);
}

// Accepts "control" with "value", a "values" object, or both. The single control comes first and
// pairs are written in order, so with a control set to 5 and the same key at 8 in "values", 8
// remains.
std::expected<Pairs, EngineError> read_pairs(const nlohmann::json& params) {
    constexpr std::string_view ID = "develop.set";
    Pairs pairs;
    const auto control = str_param(params, "control");
    const auto* value = param(params, "value");
    // An incomplete or non-numeric single pair is passed over here. It becomes an error further
    // down if "values" adds nothing either.
    if (control && value && value->is_number()) pairs.emplace_back(std::string(*control), value->get<double>());
    if (const auto* values = param(params, "values"); values && values->is_object()) {
        // The object's keys are already in byte order.
        for (const auto& [key, v] : values->items()) {
            // One entry that is not a number refuses the whole request, so a set is not applied in
            // part.
            if (!v.is_number()) return std::unexpected(bad(ID, fmt::format("`{}` must be a number", key)));
            pairs.emplace_back(key, v.get<double>());
        }
    }
    if (pairs.empty()) return std::unexpected(bad(ID, "give `control`+`value` or `values`"));
    // Every name is checked before anything is written. The set command relies on this when it
    // dereferences controls::find for its label.
    for (const auto& [key, v] : pairs) {
        if (!controls::find(key)) return std::unexpected(bad(ID, fmt::format("unknown control `{}`", key)));
    }
    return pairs;
}

// A control named by "control": "missing control" or "unknown control".
std::expected<std::pair<std::string, const controls::ControlSpec*>, EngineError> named_control(
    const nlohmann::json& params, std::string_view command) {
    const auto key = str_param(params, "control");
    if (!key) return std::unexpected(bad(command, "missing control"));
    const auto* spec = controls::find(*key);
    if (!spec) return std::unexpected(bad(command, "unknown control"));
    // The key is copied, so the result does not depend on params; the spec is a plain pointer to
    // the control's description.
    return std::pair{std::string(*key), spec};
}

// One control of the active photo written; a turned crop is refitted.
template <class Write>
Outcome edit_control(Session& session, std::string_view command, std::string_view key,
                     const controls::ControlSpec& spec, Write write) {
    const auto id = active_photo(session, command);
    if (!id) return std::unexpected(id.error());
    const auto& photo = *session.library.catalog.find_photo(*id);
    return edit(session, command, spec.label, [&](DevelopSettings& doc) {
        // Kept from before the write, as refit_crop compares the turned crop with it.
        const auto before = doc.crop.geometry;
        write(doc, photo);
        if (key == "crop.angle") refit_crop(doc, before, photo);
    });
}

}  // namespace

// Moves one control by delta from where it stands. The adjust command uses it for the active photo
// and quick_adjust for each of its targets.
void nudge(DevelopSettings& doc, std::string_view key, const controls::ControlSpec& spec, double delta,
           const Session& session, const Photo& photo) {
    const bool wb = is_wb_key(key);
    // Must precede the read below: the delta is added to the temperature or tint found in doc, so
    // doc first needs the one that goes with the source.
    if (wb) wb_from_source(doc, session, photo);
    const auto before = doc.crop.geometry;
    // A control without a value starts from its default: with a default of 0, a delta of 10 asks
    // for 10.
    controls::set(doc, key, controls::get(doc, key).value_or(spec.default_value) + delta);
    if (key == "crop.angle") refit_crop(doc, before, photo);
    // From here on the white balance is the user's own and no longer the mode it started from.
    if (wb) doc.wb.mode = WbMode::Custom;
}

Outcome set(Session& session, const nlohmann::json& params) {
    auto pairs = read_pairs(params);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    // A single change is named after its control, several together are called "Edit". A control
    // named both on its own and in "values" counts as two.
    const std::string label = pairs->size() == 1 ? std::string(controls::find(pairs->front().first)->label) : "Edit";
    auto listed = photo_ids(params, session.library.catalog.photos().size());
    if (!listed) return std::unexpected(bad("develop.set", std::move(listed.error())));
    // With listed photos all of them are changed through commit_each, each starting from its own
    // settings. Without a list the active photo alone is edited.
    if (*listed) {
        auto done = commit_each(session, **listed, label, true, [&](const Photo& photo) {
            auto doc = *photo.develop;
            apply_pairs(doc, *pairs, session, photo);
            return std::optional(std::move(doc));
        });
        if (!done) return std::unexpected(std::move(done.error()));
        return nullptr;
    }
    return edit(session, "develop.set", label, [&](DevelopSettings& doc) {
        // The active photo is dereferenced unchecked, so this depends on edit running the callback
        // only when there is one in the catalog.
        apply_pairs(doc, *pairs, session, *session.library.catalog.find_photo(*session.active()));
    });
}

Outcome adjust(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "develop.adjust";
    const auto control = named_control(params, ID);
    if (!control) return std::unexpected(control.error());
    const auto delta = f64_req(params, "delta", ID);
    if (!delta) return std::unexpected(delta.error());
    const auto& [key, spec] = *control;
    const auto id = active_photo(session, ID);
    if (!id) return std::unexpected(id.error());
    const auto& photo = *session.library.catalog.find_photo(*id);
    // The same nudge as Quick Develop, so both treat white balance and the crop angle alike.
    return edit(session, ID, spec->label,
                [&](DevelopSettings& doc) { nudge(doc, key, *spec, *delta, session, photo); });
}

Outcome merge(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "develop.merge";
    const auto* partial = param(params, "settings");
    if (!partial) return std::unexpected(bad(ID, "missing settings"));
    const auto label = str_param(params, "label").value_or("Edit");
    const auto id = active_photo(session, ID);
    if (!id) return std::unexpected(id.error());
    // Gives a new document or an error and leaves the stored one alone, so settings that can't be
    // merged change nothing.
    auto doc = session.library.catalog.find_photo(*id)->develop->merged(*partial);
    if (!doc) return std::unexpected(bad(ID, doc.error().message()));
    // A merge does not go through controls::set, so its values are brought into the controls'
    // ranges here before they are stored.
    controls::clamp_all(*doc);
    return stored(DevelopEdits{session}.set_develop(*id, std::move(*doc), label));
}

Outcome reset(Session& session, const nlohmann::json& params) {
    const auto ids = session.targets(params);
    if (!ids) return std::unexpected(ids.error());
    auto done = commit_each(session, *ids, "Reset", true, [&](const Photo& photo) {
        DevelopSettings doc;
        // The look a photo was imported with, if it has one, is what reset returns to; the camera
        // defaults are used otherwise.
        if (photo.import_look) {
            doc = **photo.import_look;
        } else {
            doc = photo.camera_defaults();
            // Camera defaults still need their white balance fitted to this photo's source. The
            // import look is taken as it was stored.
            pipeline::local::normalize_wb(doc, SourceFacts{session}.source_info(photo.id));
        }
        // Set for both starting points, so an import look saved under an older process does not
        // bring that process back.
        doc.process.number = CURRENT_PROCESS;
        return std::optional(std::move(doc));
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return nullptr;
}

Outcome update_process(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "develop.updateProcess";
    const auto outdated = [](const Photo& photo) { return photo.develop->process.number < CURRENT_PROCESS; };
    std::vector<PhotoId> ids;
    const auto* named_ids = param(params, "ids");
    const auto* named_id = param(params, "id");
    // A null "ids" or "id" counts as not given. The distinction matters for the answer: photos
    // asked for by name can lead to an error, implied ones can't be refused for being current.
    if ((named_ids && !named_ids->is_null()) || (named_id && !named_id->is_null())) {
        auto named = named_photos(session, ID, params);
        if (!named) return std::unexpected(std::move(named.error()));
        // One outdated photo is enough to go ahead. With one current and one outdated photo named,
        // the first is passed over and the second updated; the command is refused only if all are
        // current.
        const bool any = std::any_of(named->begin(), named->end(),
                                     [&](PhotoId id) { return outdated(*session.library.catalog.find_photo(id)); });
        if (!any) {
            return std::unexpected(EngineError::Unavailable{
                std::string(ID), fmt::format("already on the current process (version {})", CURRENT_PROCESS)});
        }
        ids = std::move(*named);
    } else {
        // Without names there is no such check: if all targets are current, each of them is passed
        // over by the callback below.
        auto targets = session.targets(params);
        if (!targets) return std::unexpected(std::move(targets.error()));
        ids = std::move(*targets);
    }
    auto done = commit_each(session, ids, "Update to Current Process", false,
                            [&](const Photo& photo) -> std::optional<DevelopSettings> {
                                if (!outdated(photo)) return std::nullopt;
                                auto doc = *photo.develop;
                                // Just the version number is raised; the slider values are carried
                                // over as they are.
                                doc.process.number = CURRENT_PROCESS;
                                return doc;
                            });
    if (!done) return std::unexpected(std::move(done.error()));
    return nlohmann::json{{"changed", *done}, {"process", CURRENT_PROCESS}};
}

Outcome reset_section(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "develop.resetSection";
    // Built on the first call and kept. A new Section value needs an entry here, because the at()
    // below throws for a section without one.
    static const std::map<controls::Section, std::string_view> TITLES = {
        {controls::Section::Light, "Light"},
        {controls::Section::Curve, "Tone Curve"},
        {controls::Section::Color, "Color"},
        {controls::Section::Mixer, "Color Mixer"},
        {controls::Section::BwMix, "B&W Mixer"},
        {controls::Section::Grading, "Color Grading"},
        {controls::Section::Effects, "Effects"},
        {controls::Section::Vignette, "Vignette"},
        {controls::Section::Grain, "Grain"},
        {controls::Section::Detail, "Detail"},
        {controls::Section::Optics, "Optics"},
        {controls::Section::Geometry, "Geometry"},
        {controls::Section::Profile, "Profile"},
        {controls::Section::Calibration, "Calibration"},
        {controls::Section::PointColor, "Point Color"},
        {controls::Section::RedEye, "Red Eye"},
    };
    const auto* name = param(params, "section");
    if (!name) return std::unexpected(bad(ID, "missing `section`"));
    // The name is read as a Section value, so an unknown section is refused before the title
    // lookup.
    const auto section = json::from_value<controls::Section>(*name);
    if (!section) return std::unexpected(bad(ID, section.error().message()));
    const auto label = fmt::format("Reset {}", TITLES.at(*section));
    return edit(session, ID, label, [&](DevelopSettings& doc) { doc.reset_section(*section); });
}

Outcome reset_control(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "develop.resetControl";
    const auto control = named_control(params, ID);
    if (!control) return std::unexpected(control.error());
    const auto& [key, spec] = *control;
    // Calls controls::set and not write, so the switch to custom white balance that write makes is
    // not made here. Resetting "crop.angle" still refits the crop, which edit_control takes care
    // of.
    return edit_control(session, ID, key, *spec,
                        [&](DevelopSettings& doc, const Photo&) { controls::set(doc, key, spec->default_value); });
}

Outcome section_enabled(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "develop.sectionEnabled";
    const auto name = str_param(params, "section");
    if (!name) return std::unexpected(bad(ID, "missing section"));
    const auto* flag = param(params, "enabled");
    // Only an explicit false switches the section off. A missing or non-boolean "enabled" switches
    // it on and does not flip its present state, despite the label.
    const bool enabled = !(flag && flag->is_boolean()) || flag->get<bool>();
    // The section name is handed on as given; no check of it is made here, unlike in
    // reset_section.
    return edit(session, ID, "Toggle Section",
                [&](DevelopSettings& doc) { doc.set_section_enabled(*name, enabled); });
}

}  // namespace zorva::engine::cmd::develop
