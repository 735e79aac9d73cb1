// The segmenter's model check, and what mask.add and mask.addComponent do with the kinds that
// need the model: the model's messages, the kinds that keep working without it, the work
// waited for or queued in the background.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "mask_samples.h"
#include "zorva/engine/models.h"

namespace {

using namespace mask_samples;
using zorva::engine::EngineError;
using zorva::geom::Point;
namespace fs = std::filesystem;

// The whole message is spelled out, so a change to its wording shows up here. The folder is the
// one part that varies.
std::string not_installed(const fs::path& folder) {
    return "The SAM 3 model is not installed. Download it (about 3.4 GB, SAM License (Meta)) when Kelvara Zorva "
           "offers it, with `segment.model.download {\"acknowledged\": true}`, or put model.safetensors, vocab.json "
           "and merges.txt in " +
           folder.string() + ".";
}

// NoFolder leaves the folder unset, Missing sets an empty one, Installed sets one holding the
// three files, and Remote leaves it unset but names a server in the environment.
enum class Model { NoFolder, Missing, Installed, Remote };

// A model folder, empty or holding the model's files, and the remote server's variable set
// or cleared, for the test's scope.
class ModelSetup {
public:
    // The process id keeps test programs running side by side apart. Within one process all setups
    // share the same folder, so making a new one empties what an earlier one put there.
    explicit ModelSetup(Model model)
        : folder_(fs::temp_directory_path() / ("zorva-mask-ai-" + std::to_string(::getpid()))), model_(model) {
        // Copied into a string before the variable is changed, since the pointer from getenv may
        // not outlive that change.
        if (const char* was = std::getenv("ZORVA_SAM3_REMOTE")) remote_was_ = was;
        if (model == Model::Remote)
            ::setenv("ZORVA_SAM3_REMOTE", "127.0.0.1:9", 1);
        else
            ::unsetenv("ZORVA_SAM3_REMOTE");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // One byte in each file is enough: the check for an installed model goes by the files
        // being there, not by what they hold.
        if (model == Model::Installed)
            for (const char* file : {"model.safetensors", "vocab.json", "merges.txt"}) std::ofstream(folder_ / file) << "x";
    }
    ~ModelSetup() {
        fs::remove_all(folder_);
        // A variable that wasn't set before is cleared again rather than left empty, so later
        // tests find the environment as it was.
        if (remote_was_)
            ::setenv("ZORVA_SAM3_REMOTE", remote_was_->c_str(), 1);
        else
            ::unsetenv("ZORVA_SAM3_REMOTE");
    }
    ModelSetup(const ModelSetup&) = delete;
    ModelSetup& operator=(const ModelSetup&) = delete;

    // Separate from the constructor, because a test may make its session later or put several
    // setups on the same one. For Remote the folder is unset too, which shows that the server
    // alone is enough.
    void apply(Session& s) const {
        if (model_ == Model::NoFolder || model_ == Model::Remote)
            s.segmenter.model_dir.reset();
        else
            s.segmenter.model_dir = folder_;
    }
    const fs::path& folder() const { return folder_; }

private:
    fs::path folder_;
    Model model_;
    std::optional<std::string> remote_was_;
};

TEST(Segmenter, RequireModel) {
    struct Case {
        const char* name;
        Model model;
        std::optional<EngineError::Code> code;  // none: the model can be used
        // Tells whether the files are there, not whether the model can be used: with a remote
        // server it is usable and this is false.
        bool installed;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> downloading = {};  // bytes done, total
        const char* text = nullptr;  // the message, when not the folder's own
    };
    // A usable model wins over a running download, and so does the failure for a folder that isn't
    // set. The percentage is rounded down: 1.7 of about 3.44 billion bytes is 49. An unknown total
    // gives 0 instead of a division by zero. For the largest numbers, done times 100 stops at the
    // largest value, and that over the total gives 1.
    const Case cases[] = {
        {"no_folder", Model::NoFolder, EngineError::Code::Failed, false},
        {"folder_without_the_model", Model::Missing, EngineError::Code::NeedsModel, false},
        {"the_model_in_its_folder", Model::Installed, std::nullopt, true},
        {"a_remote_server_needs_no_folder", Model::Remote, std::nullopt, false},
        {"downloading", Model::Missing, EngineError::Code::NeedsModel, false,
         std::pair<std::uint64_t, std::uint64_t>{1'700'000'000, 3'442'375'059},
         "The SAM 3 model is not installed yet: it is downloading (49 %)."},
        {"downloading_before_the_total_is_known", Model::Missing, EngineError::Code::NeedsModel, false,
         std::pair<std::uint64_t, std::uint64_t>{5, 0},
         "The SAM 3 model is not installed yet: it is downloading (0 %)."},
        {"downloading_a_product_too_large_to_hold", Model::Missing, EngineError::Code::NeedsModel, false,
         std::pair<std::uint64_t, std::uint64_t>{UINT64_MAX, UINT64_MAX},
         "The SAM 3 model is not installed yet: it is downloading (1 %)."},
        {"files_in_place_while_downloading", Model::Installed, std::nullopt, true,
         std::pair<std::uint64_t, std::uint64_t>{1, 2}},
        {"remote_while_downloading", Model::Remote, std::nullopt, false, std::pair<std::uint64_t, std::uint64_t>{1, 2}},
        {"no_folder_while_downloading", Model::NoFolder, EngineError::Code::Failed, false,
         std::pair<std::uint64_t, std::uint64_t>{1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelSetup setup(c.model);
        zorva::engine::segment::Segmenter segmenter;
        Session s;
        setup.apply(s);
        // The setup works on a session, so the folder it chose is carried over to the segmenter
        // under test.
        segmenter.model_dir = s.segmenter.model_dir;
        // The progress is written straight into the shared state, so no download has to run.
        if (c.downloading) {
            segmenter.download.shared->running = true;
            segmenter.download.shared->done = c.downloading->first;
            segmenter.download.shared->total = c.downloading->second;
        }
        const auto got = segmenter.require_model();
        EXPECT_EQ(segmenter.installed(), c.installed);
        if (!c.code) {
            ASSERT_TRUE(got) << got.error().message();
            // A remote server has no folder to give, so success comes with an empty path.
            EXPECT_EQ(*got, c.model == Model::Remote ? fs::path() : setup.folder());
            continue;
        }
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().code(), *c.code);
        if (c.text) {
            EXPECT_EQ(got.error().message(), c.text);
            EXPECT_EQ(got.error().get_if<EngineError::NeedsModel>()->model_kind, 1);
            continue;
        }
        if (c.model == Model::NoFolder) EXPECT_EQ(got.error().message(), "no folder is set for the SAM 3 model");
        if (c.model == Model::Missing) {
            EXPECT_EQ(got.error().message(), not_installed(setup.folder()));
            EXPECT_EQ(got.error().get_if<EngineError::NeedsModel>()->model_kind, 1);
        }
    }
    // Has to stay alive for the next line, since the variable is put back when it goes.
    const ModelSetup remote(Model::Remote);
    EXPECT_EQ(zorva::engine::segment::Segmenter{}.remote_endpoint(), "127.0.0.1:9");
}

// With `background` false the command waits for the model's work; with it true the work is queued
// and the command returns first.
struct AiCase {
    const char* name;
    const char* id;
    json params;
    Model model;
    bool background;
    std::string error;  // empty: succeeds; "NOT_INSTALLED": the model's message for the folder
};

// Runs the command on photo 1 (masks 1 to 3, mask 2 selected); answers the message or "".
std::string run(Session& s, const AiCase& c, const ModelSetup& setup) {
    setup.apply(s);
    s.segmenter.background = c.background;
    auto r = s.execute(c.id, c.params);
    return r ? std::string() : r.error().message();
}

// The folder's name holds the process id, so the message can't be written into the table of cases
// and is filled in here.
std::string expected_error(const AiCase& c, const ModelSetup& setup) {
    return c.error == "NOT_INSTALLED" ? not_installed(setup.folder()) : c.error;
}

TEST(MaskAi, RefusedBeforeAnythingIsStored) {
    const json clicks{{"kind", "object"}, {"points", {{0.4, 0.4}}}, {"exclude", {{0.1, 0.1}}}};
    json prompt{{"kind", "prompt"}, {"text", "the red car"}};
    json blank{{"kind", "prompt"}, {"text", "   "}};
    // These cases also fix the order of the checks. A mask that doesn't exist is told before the
    // missing model, and a missing model is told at once even when the work would be queued. A
    // `seg` of the wrong type counts as none, so the model is still needed.
    const AiCase cases[] = {
        {"object_no_folder", "mask.add", clicks, Model::NoFolder, false, "no folder is set for the SAM 3 model"},
        {"object_no_model", "mask.add", clicks, Model::Missing, false, "NOT_INSTALLED"},
        {"object_without_clicks_no_model", "mask.add", {{"kind", "object"}}, Model::Missing, false, "NOT_INSTALLED"},
        {"object_an_invalid_seg_is_none", "mask.add",
         {{"kind", "object"}, {"points", {{0.4, 0.4}}}, {"seg", "x"}}, Model::Missing, false, "NOT_INSTALLED"},
        {"prompt_no_model", "mask.add", prompt, Model::Missing, false, "NOT_INSTALLED"},
        {"prompt_no_model_in_the_background", "mask.add", prompt, Model::Missing, true, "NOT_INSTALLED"},
        {"prompt_blank_waiting", "mask.add", blank, Model::Installed, false, "describe what to select"},
        {"prompt_blank_in_the_background", "mask.add", blank, Model::Installed, true, "describe what to select"},
        {"component_object_no_model", "mask.addComponent", json{{"kind", "object"}, {"op", "subtract"}},
         Model::Missing, false, "NOT_INSTALLED"},
        {"component_target_before_the_model", "mask.addComponent", json{{"id", 9}, {"kind", "object"}},
         Model::Missing, false, invalid("mask.addComponent", "no mask 9")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelSetup setup(c.model);
        auto s = session_with(three_masks(), 2);
        // Kept from before the command, so the comparison below covers the whole document and not
        // just its masks.
        const auto before = develop_samples::doc(s, 1);
        EXPECT_EQ(run(s, c, setup), expected_error(c, setup));
        EXPECT_EQ(develop_samples::doc(s, 1), before);
        EXPECT_EQ(s.library.active_mask, 2u);
        // A refused command leaves no step to undo and no entry in the journal.
        EXPECT_TRUE(s.library.stacks.undo.empty());
        EXPECT_TRUE(s.command_journal().empty());
    }
}

TEST(MaskAi, AMissingModelIsToldAsSuch) {
    // The window offers the download for this error and shows the others.
    const ModelSetup setup(Model::Missing);
    auto s = session_with(three_masks(), 2);
    setup.apply(s);
    const auto r = s.execute("mask.add", {{"kind", "object"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), EngineError::Code::NeedsModel);
    // The setups share one folder and each constructor empties it, so each is applied and used
    // before the next is made. They are destroyed in reverse order, which brings the environment
    // back to what the first one found.
    const ModelSetup none(Model::NoFolder);
    none.apply(s);
    EXPECT_EQ(s.execute("mask.add", {{"kind", "prompt"}, {"text", "x"}}).error().code(), EngineError::Code::Failed);
    const ModelSetup installed(Model::Installed);
    installed.apply(s);
    // Files that are not the model: the worker's failure to load them.
    EXPECT_EQ(s.execute("mask.add", {{"kind", "prompt"}, {"text", "x"}}).error().code(), EngineError::Code::Failed);
}

TEST(MaskAi, WhatIsStored) {
    using Check = void (*)(const ds::MaskShape&);
    // Each case pairs a command that has to succeed with a check of the shape it left in the new
    // mask.
    struct Stored {
        AiCase run;
        Check check;
    };
    const Stored cases[] = {
        {{"subject_without_a_model_folder", "mask.add", {{"kind", "subject"}, {"points", {{0.3, 0.3}}}},
          Model::Missing, false, ""},
         [](const ds::MaskShape& shape) {
             // std::get throws when the shape is of another kind, so these checks cover the kind
             // as well as its fields.
             EXPECT_EQ(std::get<ds::SubjectShape>(shape.value).hint, (std::vector<Point>{{0.3, 0.3}}));
         }},
        {{"background_without_the_model_in_the_background", "mask.add", {{"kind", "background"}}, Model::Missing,
          true, ""},
         [](const ds::MaskShape& shape) { EXPECT_EQ(std::get<ds::BackgroundShape>(shape.value).seg, std::nullopt); }},
        {{"object_without_clicks_with_the_model", "mask.add", {{"kind", "object"}}, Model::Installed, false, ""},
         [](const ds::MaskShape& shape) {
             const auto& object = std::get<ds::ObjectShape>(shape.value);
             // Without clicks there is nothing to work out yet, so the shape is stored empty. The
             // model still has to be there, as the refused cases show.
             EXPECT_TRUE(object.hint.empty());
             EXPECT_EQ(object.seg, std::nullopt);
         }},
        // Queued work: the shape is stored without its points, selected, and the queue's
        // failure reported.
        {{"object_clicks_in_the_background", "mask.add", {{"kind", "object"}, {"points", {{0.4, 0.4}}}},
          Model::Installed, true, ""},
         [](const ds::MaskShape& shape) {
             const auto& object = std::get<ds::ObjectShape>(shape.value);
             EXPECT_TRUE(object.hint.empty());
             EXPECT_TRUE(object.exclude.empty());
         }},
        {{"subject_hints_in_the_background", "mask.add", {{"kind", "subject"}, {"points", {{0.3, 0.3}}}},
          Model::Installed, true, ""},
         [](const ds::MaskShape& shape) { EXPECT_TRUE(std::get<ds::SubjectShape>(shape.value).hint.empty()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run.name);
        const ModelSetup setup(c.run.model);
        auto s = session_with(three_masks(), 2);
        EXPECT_EQ(run(s, c.run, setup), expected_error(c.run, setup));
        // The new mask takes the next free id, 4, and goes to the end; the three masks before it
        // stay.
        ASSERT_EQ(ids_of(s), (std::vector<std::uint32_t>{1, 2, 3, 4}));
        EXPECT_EQ(s.library.active_mask, 4u);
        EXPECT_EQ(develop_samples::last_label(s), "Add Mask");
        c.check(find(s, 4)->components.at(0).shape);
    }
    // A component's queued clicks likewise: stored, the selection kept.
    const ModelSetup setup(Model::Installed);
    auto s = session_with(three_masks(), 2);
    EXPECT_EQ(run(s, {"", "mask.addComponent", {{"id", 1}, {"kind", "object"}, {"points", {{0.5, 0.5}}}},
                      Model::Installed, true, ""},
                  setup),
              "");
    // Mask 1 had one component, so the new one is at index 1.
    ASSERT_EQ(find(s, 1)->components.size(), 2u);
    EXPECT_TRUE(std::get<ds::ObjectShape>(find(s, 1)->components[1].shape.value).hint.empty());
    // Adding to mask 1 doesn't select it: mask 2 stays the active one, unlike with mask.add, which
    // selects what it made.
    EXPECT_EQ(s.library.active_mask, 2u);
    // Storing the component is one step to undo, and queuing its work adds no second one.
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);
}

}  // namespace
