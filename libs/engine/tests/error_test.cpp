/*
 * Pins what callers see of an EngineError: its text, its code, its place in the variant and the
 * ErrorKind it reports. One table drives the main test, with rows that build an error straight
 * from a variant struct or through the helpers `failed`, `because` and `from`. A loop then puts
 * each row through the same four comparisons. A second test covers equality and the optional cause
 * that the helpers attach.
 */
#include <gtest/gtest.h>

#include "zorva/engine/error.h"

namespace {

using zorva::engine::EngineError;
using Code = EngineError::Code;
using zorva::base::ErrorKind;

// One row: an error and the answers expected from it. `name` only labels the row in failure
// output.
struct TextCase {
    const char* name;
    EngineError error;
    Code code;
    const char* text;
    ErrorKind kind;
};

TEST(EngineError, EachVariantHasItsFixedTextAndPlace) {
    // The rows after `not_implemented` cover errors made from a lower layer's cause. `from` picks
    // the variant by kind: Io, NotFound and TooLarge each have their own, while Malformed ends up
    // as Failed but still reports Malformed. `because` keeps the variant and text of BadParams and
    // changes only the kind, here from Invalid to Unsupported.
    const TextCase cases[] = {
        {"unknown", EngineError::UnknownCommand{"photo.fly"}, Code::UnknownCommand, "unknown command `photo.fly`", ErrorKind::NotFound},
        {"unavailable", EngineError::Unavailable{"edit.undo", "nothing to undo"}, Code::Unavailable,
         "command `edit.undo` is not available right now: nothing to undo", ErrorKind::Invalid},
        {"bad_params", EngineError::BadParams{"photo.rate", "missing number `rating`"}, Code::BadParams,
         "invalid parameters for `photo.rate`: missing number `rating`", ErrorKind::Invalid},
        {"catalog", zorva::catalog::CatalogError::no_such_photo({12}), Code::Catalog, "no such photo PhotoId(12)",
         ErrorKind::NotFound},
        {"not_saved", EngineError::NotSaved{"disk full"}, Code::NotSaved,
         "saved in memory but not written to disk: disk full; Kelvara Zorva will retry", ErrorKind::Io},
        {"message", EngineError::Message{"This library is already open."}, Code::Message,
         "This library is already open.", ErrorKind::Invalid},
        {"lightroom_plain", EngineError::LightroomCatalog{"/a/b.lrcat", std::nullopt}, Code::LightroomCatalog,
         "/a/b.lrcat is a Lightroom Classic catalog, not a Kelvara Zorva library; import it into a Kelvara Zorva "
         "library with File \u25b8 Import Lightroom Catalog\u2026", ErrorKind::Unsupported},
        {"lightroom_detail", EngineError::LightroomCatalog{"/a/b-wal", "b.lrcat"}, Code::LightroomCatalog,
         "/a/b-wal is a Lightroom Classic catalog, not a Kelvara Zorva library; import it into a Kelvara Zorva "
         "library with File \u25b8 Import Lightroom Catalog\u2026 (b.lrcat)", ErrorKind::Unsupported},
        {"other", EngineError::Other{"as it is"}, Code::Other, "as it is", ErrorKind::Internal},
        {"needs_model", EngineError::NeedsModel{1, "download the model"}, Code::NeedsModel, "download the model",
         ErrorKind::NotFound},
        {"failed", EngineError::Failed{"no active photo"}, Code::Failed, "no active photo", ErrorKind::Invalid},
        {"io", EngineError::Io{"a.jpg: Input/output error"}, Code::Io, "a.jpg: Input/output error", ErrorKind::Io},
        {"not_found", EngineError::NotFound{"a.jpg: No such file"}, Code::NotFound, "a.jpg: No such file",
         ErrorKind::NotFound},
        {"too_large", EngineError::TooLarge{"over the limit"}, Code::TooLarge, "over the limit", ErrorKind::TooLarge},
        {"not_implemented", EngineError::NotImplemented{"photo.fly"}, Code::NotImplemented,
         "command `photo.fly` is not available right now: not implemented yet", ErrorKind::Unsupported},
        // A failure reporting a lower library's keeps that kind whatever its words.
        {"failed_because", EngineError::failed("prefs: disk full", ErrorKind::Io), Code::Failed, "prefs: disk full",
         ErrorKind::Io},
        {"bad_params_because",
         EngineError(EngineError::BadParams{"develop.autoTone", "unrecognised image format"})
             .because({ErrorKind::Unsupported, "unrecognised image format"}),
         Code::BadParams, "invalid parameters for `develop.autoTone`: unrecognised image format",
         ErrorKind::Unsupported},
        {"from_io", EngineError::from({ErrorKind::Io, "read failed"}), Code::Io, "read failed", ErrorKind::Io},
        {"from_not_found", EngineError::from({ErrorKind::NotFound, "gone"}), Code::NotFound, "gone",
         ErrorKind::NotFound},
        {"from_too_large", EngineError::from({ErrorKind::TooLarge, "big"}), Code::TooLarge, "big", ErrorKind::TooLarge},
        {"from_malformed", EngineError::from({ErrorKind::Malformed, "damaged"}), Code::Failed, "damaged",
         ErrorKind::Malformed},
    };
    for (const auto& c : cases) {
        // Without the trace a mismatch would point at the loop and not say which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.message(), c.text);
        EXPECT_EQ(c.error.code(), c.code);
        // The code must equal the index of the alternative held, so the enum and the variant have
        // to list their members in the same order. Moving one without the other fails here.
        EXPECT_EQ(static_cast<std::size_t>(c.code), c.error.value().index());
        // Compared by name, so a mismatch is reported in words.
        EXPECT_EQ(zorva::base::kind_name(c.error.kind()), zorva::base::kind_name(c.kind));
    }
    // The first ten keep their places; the kinds added later come after them.
    EXPECT_EQ(static_cast<int>(Code::Failed), 9);
    // Indexes start at 0, so Failed at 9 closes the first ten and NotImplemented at 13 makes
    // fourteen, as many as the distinct codes in the table.
    EXPECT_EQ(static_cast<int>(Code::NotImplemented), 13);
}

// Equality looks at the cause as well as the variant and its text: two Failed errors saying "x"
// differ when only one of them carries an Io cause.
TEST(EngineError, EqualErrorsAreOfTheSameKind) {
    const EngineError plain = EngineError::Failed{"x"};
    EXPECT_EQ(plain, EngineError(EngineError::Failed{"x"}));
    EXPECT_NE(plain, EngineError::failed("x", ErrorKind::Io));
    EXPECT_EQ(EngineError::failed("x", ErrorKind::Io), EngineError::failed("x", ErrorKind::Io));
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
    EXPECT_EQ(EngineError::failed("x", ErrorKind::Io).cause(), (zorva::base::ErrorCause{ErrorKind::Io, "x"}));
    // An error built straight from a variant has no cause, so its kind comes from the variant
    // itself; for Failed that is Invalid, as the table above shows.
    EXPECT_FALSE(plain.cause());
}

}  // namespace
