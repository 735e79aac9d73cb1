// Failures that read alike stay told apart by their kind up to the command's result.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "library_samples.h"
#include "zorva/engine/session.h"

using zorva::engine::UndoSteps;

namespace {

using nlohmann::json;
using zorva::base::ErrorKind;
using zorva::engine::EngineError;
using zorva::engine::Session;
using Code = EngineError::Code;

// Runs the cases in order on one session. Nothing here succeeds in making an edit, so the undo
// stack is still empty when the two undo cases reach it.
TEST(CommandErrorKinds, NothingToUndoADiskFailureAndAMissingFeatureDiffer) {
    Session s;
    samples::LibraryDir dir;
    dir.open(s);
    // From here each write through the log reports failure, which is what the preset case needs to
    // reach its disk error.
    dir.log->fail_write = [](const std::string&) { return true; };
    // An entry whose feature has not come yet.
    const zorva::engine::cmd::CommandSpec later[] = {
        {std::nullopt, "photo.later", "Later", {}, "{}", zorva::engine::cmd::always, nullptr, false, false, ""}};
    // The first two cases share a cause and a kind but differ in code: the command is refused
    // beforehand as Unavailable, while calling UndoSteps directly gives Failed. The disk failure
    // is also Failed, so there only the kind tells them apart.
    const struct {
        const char* name;
        std::function<std::expected<json, EngineError>()> run;
        Code code;
        ErrorKind kind;
        const char* text;
    } cases[] = {
        {"nothing_to_undo", [&] { return s.execute("edit.undo", nullptr); }, Code::Unavailable, ErrorKind::Invalid,
         "command `edit.undo` is not available right now: nothing to undo"},
        {"nothing_to_undo_stepped",
         [&]() -> std::expected<json, EngineError> {
             if (auto r = UndoSteps{s}.undo(); !r) return std::unexpected(r.error());
             return nullptr;
         },
         Code::Failed, ErrorKind::Invalid, "nothing to undo"},
        {"disk_failure", [&] { return s.execute("export.savePreset", json{{"name", "Web"}, {"params", {{"format", "jpeg"}}}}); }, Code::Failed,
         ErrorKind::Io, "prefs: disk full"},
        {"not_implemented", [&] { return s.execute_from(later, "photo.later", nullptr); }, Code::NotImplemented,
         ErrorKind::Unsupported, "command `photo.later` is not available right now: not implemented yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = c.run();
        // error() may only be read when there is no value, so an unexpected success has to end the
        // test here.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.text);
        EXPECT_EQ(r.error().code(), c.code);
        // Comparing names instead of enum values makes a mismatch readable in the test output.
        EXPECT_EQ(zorva::base::kind_name(r.error().kind()), zorva::base::kind_name(c.kind));
    }
}

}  // namespace
