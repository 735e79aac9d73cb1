// A model runs once and behaves sensibly before it is installed, and an installed recogniser
// can be checked again: the self-test and "faces.models.test".

#include <algorithm>
#include <cstdint>
#include <vector>

#include "commands.h"
#include "zorva/engine/cmd/faces/face_detect.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/faces/runtime/runtime.h"
#include "zorva/faces/yunet/yunet.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"

namespace zorva::engine::cmd::face_models {
namespace {

namespace manifest = zorva::faces::manifest;
namespace runtime = zorva::faces::runtime;
namespace yunet = zorva::faces::yunet;

std::expected<Json, std::string> recogniser_test(const std::filesystem::path& model, const manifest::ModelManifest& m) {
    auto loaded = runtime::Embedder::load(model, m);
    if (!loaded) return std::unexpected(loaded.error().message());
    const runtime::SelfTest result = loaded->self_test();
    if (result.ok) return zorva::json::value_of_text(runtime::self_test_json(result));
    std::string message = "the model failed its self-test: it does not ";
    bool first = true;
    for (const auto& [name, passed] : result.checks) {
        if (passed) continue;
        if (!first) message += ", and does not ";
        message += name;
        first = false;
    }
    return std::unexpected(std::move(message));
}

std::expected<Json, std::string> detector_test(const std::filesystem::path& model, const manifest::ModelManifest& m) {
    const auto bytes = read_capped(model, face_detect::DETECTOR_CAP);
    if (!bytes) return std::unexpected(std::string("the detector cannot be read within its 8 MiB limit"));
    auto detector = yunet::Detector::make(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!detector) return std::unexpected(detector.error().message());
    const auto* output = std::get_if<manifest::DetectorOutput>(&m.output);
    if (detector->side() != m.input.width || detector->side() != m.input.height || !output ||
        output->decoder != "yunet-v2")
        return std::unexpected(std::string("unsupported detector input or output decoder"));
    const std::vector<std::uint8_t> black(2 * 2 * 3, 0);
    if (auto found = detector->detect(black, 2, 2, yunet::DetectParams{200, 0.6f, 0.3f}); !found)
        return std::unexpected(found.error().message());
    return Json{{"ok", true}};
}

}  // namespace

std::expected<Json, base::ErrorCause> self_test(const std::filesystem::path& model, const manifest::ModelManifest& m) {
    auto outcome = m.role == manifest::Role::Detector ? detector_test(model, m) : recogniser_test(model, m);
    if (!outcome) return std::unexpected(base::ErrorCause{base::ErrorKind::Invalid, std::move(outcome.error())});
    return std::move(*outcome);
}

Outcome test(Session& session, const Json& params) {
    const auto id = str_param(params, "id");
    if (!id) return std::unexpected(bad(TEST, "missing `id`"));
    if (!session.face_models_dir) return std::unexpected(bad(TEST, std::string(NO_FOLDER)));
    const auto& dir = *session.face_models_dir;
    auto installed = installed_models(dir);
    const auto it = std::ranges::find(installed, *id, [](const Installed& m) { return std::string_view(m.manifest.id); });
    if (it == installed.end()) return std::unexpected(bad(TEST, "that model is not installed"));
    if (it->manifest.role == manifest::Role::Detector)
        return std::unexpected(bad(TEST, "only recognition models have a self-test"));

    const auto folder = dir / it->manifest.id;
    auto outcome = self_test(folder / "model.onnx", it->manifest);
    const Json result = outcome ? *outcome : Json(outcome.error().message);
    // A missing or damaged record is not made up: only an existing one takes the new result.
    if (Json record = it->record; record.is_object()) {
        record["selfTest"] = outcome ? *outcome : Json{{"error", outcome.error().message}, {"ok", false}};
        if (auto written = write_atomic(folder / "installed.json", zorva::json::dump_text(record, 2)); !written)
            return std::unexpected(std::move(written.error()));
    }
    return Json{{"id", std::string(*id)}, {"ok", outcome.has_value()}, {"result", result}};
}

}  // namespace zorva::engine::cmd::face_models
