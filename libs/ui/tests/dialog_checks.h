#pragma once
// Checks of the open dialog, and set-up shared, for the tables of dialog commands.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "zorva/catalog/ops/op.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app.h"
#include "zorva/ui/state.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::testing_support {

// The open dialog afterwards equals `expected`.
inline std::function<void(ZorvaApp&)> opens(state::Dialog expected) {
    return [expected](ZorvaApp& app) {
        ASSERT_TRUE(app.state.dialog);
        EXPECT_EQ(app.state.dialog->title(), expected.title());
        EXPECT_TRUE(*app.state.dialog == expected) << app.state.dialog->title();
    };
}

// A dialog open before the command, which a refusal leaves open.
inline void open_about(ZorvaApp& app) { app.state.dialog = state::Dialog(state::dialogs::About{}); }

inline std::function<void(ZorvaApp&)> still_about() { return opens(state::dialogs::About{}); }

// An album (smart with a filter) added to the catalog.
inline void add_album(ZorvaApp& app, std::uint64_t id, std::string name, std::optional<catalog::query::Filter> smart) {
    catalog::model::Album album;
    album.id = catalog::model::AlbumId{id};
    album.name = std::move(name);
    album.smart = std::move(smart);
    ASSERT_TRUE(app.session.catalog.apply(catalog::ops::AddAlbum{album}));
}

}  // namespace zorva::ui::testing_support
