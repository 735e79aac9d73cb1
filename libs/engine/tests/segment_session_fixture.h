#pragma once
// The AI-mask requests' tests: the worker tests' session (photos 1 and 3 render flat grey,
// photo 2 not at all) with the scaled model as its model folder and photo 1 active, the
// session's own worker replaced by one on the test's gate, masks to apply outcomes to, and
// outcomes handed to the poll as the worker would send them.

#include "segment_worker_fixture.h"

#include "mask_samples.h"

#include "zorva/engine/develop/edits.h"
#include "zorva/engine/segment/requests.h"

namespace segment_session_tests {

using namespace segment_worker_tests;
namespace sg = zorva::engine::segment;
namespace ds = zorva::develop::settings;
using zorva::develop::segmask::SegMask;
using zorva::engine::EngineError;

// A side × side grid whose cells in columns c0 … c1 and rows r0 … r1 are positive.
inline SegMask grid(std::uint32_t side, std::uint32_t c0, std::uint32_t c1, std::uint32_t r0, std::uint32_t r1) {
    std::vector<float> logits(std::size_t{side} * side, -4.0f);
    for (std::uint32_t r = r0; r <= r1; ++r)
        for (std::uint32_t c = c0; c <= c1; ++c) logits[std::size_t{r} * side + c] = 4.0f;
    return SegMask::from_logits(side, logits);
}

inline ds::MaskComponent part(ds::MaskShape shape) { return {std::nullopt, ds::MaskOp::Add, false, std::move(shape)}; }

inline ds::Mask ai_mask(std::uint32_t id, std::vector<ds::MaskComponent> parts) {
    ds::Mask m;
    m.id = id;
    m.name = "Mask " + std::to_string(id);
    m.components = std::move(parts);
    return m;
}

class SessionTest : public WorkerTest {
public:
    void SetUp() override {
        WorkerTest::SetUp();
        session.segmenter.model_dir = model_folder();
        session.library.view.active = zm::PhotoId{1};
        session.library.view.selection = {zm::PhotoId{1}};
    }
    void TearDown() override {
        session.segmenter.worker.reset();
        WorkerTest::TearDown();
    }

    // The session's worker, on this test's gate.
    zw::Worker& use(zw::Setup s) {
        session.segmenter.worker = std::make_unique<zw::Worker>(std::move(s));
        return *session.segmenter.worker;
    }
    // A worker whose first model load waits for `release` (after opening `entered`).
    zw::Worker& held(std::shared_ptr<Latch> entered, std::shared_ptr<Latch> release) {
        zw::Setup s = setup();
        s.load = [entered, release, inner = s.load](const fs::path& folder, zw::Place place) {
            entered->open();
            release->wait();
            return inner(folder, place);
        };
        return use(std::move(s));
    }
    sg::Requests requests() { return sg::Requests{session}; }

    // Photo 1's masks replaced, as one step.
    void store_masks(std::vector<ds::Mask> masks) {
        auto doc = *session.library.catalog.find_photo(zm::PhotoId{1})->develop;
        doc.masks = std::move(masks);
        ASSERT_TRUE(zorva::engine::DevelopEdits{session}.set_develop(zm::PhotoId{1}, std::move(doc), "Set Up"));
    }
    const ds::Mask& stored(std::uint32_t id, zm::PhotoId photo = zm::PhotoId{1}) {
        for (const auto& m : session.library.catalog.find_photo(photo)->develop->masks)
            if (m.id == id) return m;
        throw std::runtime_error("no mask " + std::to_string(id));
    }
    const ds::MaskShape& shape(std::uint32_t id, std::size_t component = 0) {
        return stored(id).components.at(component).shape;
    }
    std::size_t steps() const { return session.library.stacks.undo.size(); }
    std::string last_label() const { return session.library.stacks.undo.back().label; }

    // An outcome as the worker sends it on the segmenter's channel.
    void arrives(Tag tag, zw::Result result, std::optional<Point> point = std::nullopt, bool skipped = false) {
        ASSERT_TRUE(session.segmenter.outcome_sender.send({point, std::move(result), std::move(tag), skipped}));
    }
    static zw::Result found(SegMask m) { return std::optional<SegMask>(std::move(m)); }
    static zw::Result nothing() { return std::optional<SegMask>(); }
    static zw::Result failure(std::string text) { return std::unexpected(EngineError(EngineError::Failed{std::move(text)})); }
};

}  // namespace segment_session_tests
