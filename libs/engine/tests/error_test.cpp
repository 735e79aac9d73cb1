#include <gtest/gtest.h>

#include "zorva/engine/error.h"

namespace {

using zorva::engine::EngineError;
using Code = EngineError::Code;

struct TextCase {
    const char* name;
    EngineError error;
    Code code;
    const char* text;
};

TEST(EngineError, EachVariantHasItsFixedTextAndPlace) {
    const TextCase cases[] = {
        {"unknown", EngineError::UnknownCommand{"photo.fly"}, Code::UnknownCommand, "unknown command `photo.fly`"},
        {"unavailable", EngineError::Unavailable{"edit.undo", "nothing to undo"}, Code::Unavailable,
         "command `edit.undo` is not available right now: nothing to undo"},
        {"bad_params", EngineError::BadParams{"photo.rate", "missing number `rating`"}, Code::BadParams,
         "invalid parameters for `photo.rate`: missing number `rating`"},
        {"catalog", zorva::catalog::CatalogError::no_such_photo({12}), Code::Catalog, "no such photo PhotoId(12)"},
        {"not_saved", EngineError::NotSaved{"disk full"}, Code::NotSaved,
         "saved in memory but not written to disk: disk full; Kelvara Zorva will retry"},
        {"message", EngineError::Message{"This library is already open."}, Code::Message,
         "This library is already open."},
        {"lightroom_plain", EngineError::LightroomCatalog{"/a/b.lrcat", std::nullopt}, Code::LightroomCatalog,
         "/a/b.lrcat is a Lightroom Classic catalog, not a Kelvara Zorva library; import it into a Kelvara Zorva "
         "library with File \u25b8 Import Lightroom Catalog\u2026"},
        {"lightroom_detail", EngineError::LightroomCatalog{"/a/b-wal", "b.lrcat"}, Code::LightroomCatalog,
         "/a/b-wal is a Lightroom Classic catalog, not a Kelvara Zorva library; import it into a Kelvara Zorva "
         "library with File \u25b8 Import Lightroom Catalog\u2026 (b.lrcat)"},
        {"other", EngineError::Other{"as it is"}, Code::Other, "as it is"},
        {"needs_model", EngineError::NeedsModel{1, "download the model"}, Code::NeedsModel, "download the model"},
        {"failed", EngineError::Failed{"no active photo"}, Code::Failed, "no active photo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.message(), c.text);
        EXPECT_EQ(c.error.code(), c.code);
        EXPECT_EQ(static_cast<std::size_t>(c.code), c.error.value().index());
    }
    EXPECT_EQ(static_cast<int>(Code::Failed), 9);
}

}  // namespace
