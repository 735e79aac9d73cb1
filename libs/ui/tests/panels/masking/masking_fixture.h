#pragma once
// The Masking tab drawn in the tools panel's column over photos whose masks the test gives,
// the real engine answering the commands. Helpers build masks of any shape kind and drive the
// pointer and keys a user would.

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "panels/right/right_fixture.h"
#include "zorva/develop/document.h"
#include "zorva/ui/panels/masking.h"
#include "zorva/engine/develop/edits.h"

namespace zorva::ui::testing_support::masking {

using namespace right_panel;
namespace ds = develop::settings;

// A shape of `kind` with the kind's defaults.
template <std::size_t... I>
inline ds::MaskShape::Value shape_value(std::string_view kind, std::index_sequence<I...>) {
    ds::MaskShape::Value v;
    ((ds::MaskShape::KINDS[I] == kind ? (void)v.emplace<I>() : (void)0), ...);
    return v;
}
inline ds::MaskComponent component(std::string_view kind, ds::MaskOp op = ds::MaskOp::Add) {
    ds::MaskComponent c;
    c.op = op;
    c.shape.value = shape_value(kind, std::make_index_sequence<ds::MaskShape::KINDS.size()>{});
    return c;
}
inline ds::Mask mask(std::uint32_t id, std::string name, std::vector<std::string_view> kinds = {"brush"},
                     bool visible = true) {
    ds::Mask m;
    m.id = id;
    m.name = std::move(name);
    m.visible = visible;
    for (const auto k : kinds) m.components.push_back(component(k));
    return m;
}

// Stores `masks` on `photo` as one undo step.
inline void give_masks(ZorvaApp& app, std::uint64_t photo, std::vector<ds::Mask> masks) {
    ds::DevelopSettings doc = **engine::DevelopReads{app.session()}.develop_of(zm::PhotoId{photo});
    doc.masks = std::move(masks);
    ASSERT_TRUE(engine::DevelopEdits{app.session()}.set_develop(zm::PhotoId{photo}, doc, "Masks"));
}

inline shell::Event key_down(int key) { return shell::Key{key, true, false, {}, std::nullopt}; }
inline shell::Event key_up(int key) { return shell::Key{key, false, false, {}, std::nullopt}; }

// The tab for the active photo in the tools panel.
struct MaskingPanel : Panel {
    explicit MaskingPanel(std::size_t photos = 1, float height = 900, float width = 270)
        : Panel(session_of(photos), height, width) {
        app.state().right = state::RightPanel::Masking;
    }
    // A secondary click on `name`, and a frame for its menu to show.
    void right_click(std::string_view name) {
        const kit::Pos2 c = widget(name).rect.center();
        frame({shell::PointerMoved{c.x, c.y}});
        frame({shell::PointerButton{c.x, c.y, shell::Button::secondary, true, {}},
               shell::PointerButton{c.x, c.y, shell::Button::secondary, false, {}}});
        frame();
    }
    void double_click(std::string_view name) {
        const kit::Pos2 c = widget(name).rect.center();
        frame({shell::PointerMoved{c.x, c.y}});
        frame({shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}},
               shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
        frame({shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}},
               shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
        frames(2);
    }
    // A press at (x0, y0), four moves to (x1, y1) and the release there.
    void drag(float x0, float y0, float x1, float y1) {
        frame({shell::PointerMoved{x0, y0}});
        frame({shell::PointerButton{x0, y0, shell::Button::primary, true, {}}});
        for (int k = 1; k <= 4; ++k) {
            const float f = static_cast<float>(k) / 4;
            frame({shell::PointerMoved{x0 + (x1 - x0) * f, y0 + (y1 - y0) * f}});
        }
        frame({shell::PointerButton{x1, y1, shell::Button::primary, false, {}}});
        frames(2);
    }
    void hover(std::string_view name) {
        const kit::Pos2 c = widget(name).rect.center();
        frame({shell::PointerMoved{c.x, c.y}});
        frame();
    }
    void hover_at(float x, float y) {
        frame({shell::PointerMoved{x, y}});
        frame();
    }
    void type(std::string text) { frame({shell::Text{std::move(text)}}); }
    void key(int k) {
        frame({key_down(k), key_up(k)});
        frame();
    }
    // A click where no widget is: the field being edited loses the keyboard.
    void click_away() {
        const float x = 4, y = 880;
        frame({shell::PointerMoved{x, y}});
        frame({shell::PointerButton{x, y, shell::Button::primary, true, {}}});
        frame({shell::PointerButton{x, y, shell::Button::primary, false, {}}});
        frames(2);
    }
    // Every entry of the accessibility list with `role` and `label`, in drawing order.
    std::vector<const kit::WidgetInfo*> all_listed(kit::Role role, std::string_view label) const {
        std::vector<const kit::WidgetInfo*> out;
        for (const auto& w : app.kit().widgets())
            if (w.role == role && w.label == label) out.push_back(&w);
        return out;
    }
    // The labels of the menu entries listed in the last frame, in drawing order.
    std::vector<std::string> menu_entries() const {
        std::vector<std::string> out;
        for (const auto& w : app.kit().widgets())
            if (w.role == kit::Role::MenuItem) out.push_back(w.label);
        return out;
    }
    // Clicks the `nth` menu entry listed as `label` (a sub-menu's entries come before the
    // entry that opened it).
    void click_entry(std::string_view label, std::size_t nth = 0) {
        const auto found = all_listed(kit::Role::MenuItem, label);
        if (found.size() <= nth) throw std::runtime_error("no menu entry " + std::string(label));
        const kit::Pos2 c = found[nth]->rect.center();
        frame({shell::PointerMoved{c.x, c.y}});
        frame({shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}},
               shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
        frame();
    }
    void hover_entry(std::string_view label) {
        const auto found = all_listed(kit::Role::MenuItem, label);
        if (found.empty()) throw std::runtime_error("no menu entry " + std::string(label));
        const kit::Pos2 c = found.front()->rect.center();
        frame({shell::PointerMoved{c.x, c.y}});
        frames(2);
    }
    const ds::DevelopSettings& doc_of(std::uint64_t photo) const { return **engine::DevelopReads{app.session()}.develop_of(zm::PhotoId{photo}); }
};

// A model folder for the segmenter, with the model's files in it or empty; removed at the end.
class ModelFolder {
public:
    explicit ModelFolder(bool with_model)
        : path_(std::filesystem::temp_directory_path() /
                ("zorva-sam-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)))) {
        std::filesystem::create_directories(path_);
        if (with_model)
            for (const char* file : {"model.safetensors", "vocab.json", "merges.txt"}) std::ofstream(path_ / file) << "x";
    }
    ~ModelFolder() { std::filesystem::remove_all(path_); }
    ModelFolder(const ModelFolder&) = delete;
    ModelFolder& operator=(const ModelFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// An environment variable set, or cleared, for a scope; its earlier value comes back at the end.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* was = std::getenv(name)) was_ = was;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (was_) {
            ::setenv(name_, was_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> was_;
};

// The remote segmentation server's variable: a closed port, a server's address, or cleared.
class RemoteServer : public ScopedEnv {
public:
    explicit RemoteServer(bool configured)
        : ScopedEnv(NAME, configured ? std::optional<std::string>("http://127.0.0.1:9") : std::nullopt) {}
    explicit RemoteServer(std::string address) : ScopedEnv(NAME, std::move(address)) {}

private:
    static constexpr const char* NAME = "ZORVA_SAM3_REMOTE";
};

// A step of the photo's document through the engine's undo: `act` made exactly one undo step,
// "edit.undo" brings back the document before it and "edit.redo" the one after.
inline void expect_one_undo_step(ZorvaApp& app, std::uint64_t photo, const std::function<void()>& act) {
    const ds::DevelopSettings before = **engine::DevelopReads{app.session()}.develop_of(zm::PhotoId{photo});
    const std::size_t steps = app.session().library.stacks.undo.size();
    act();
    const ds::DevelopSettings after = **engine::DevelopReads{app.session()}.develop_of(zm::PhotoId{photo});
    EXPECT_NE(after, before) << "the photo changed";
    EXPECT_EQ(app.session().library.stacks.undo.size(), steps + 1);
    ASSERT_TRUE(app.session().execute("edit.undo", json::object()));
    EXPECT_EQ(**engine::DevelopReads{app.session()}.develop_of(zm::PhotoId{photo}), before);
    ASSERT_TRUE(app.session().execute("edit.redo", json::object()));
    EXPECT_EQ(**engine::DevelopReads{app.session()}.develop_of(zm::PhotoId{photo}), after);
}

// The engine's refusal when the segmentation model is missing.
inline CommandError model_missing_error() {
    CommandError e("The SAM 3 model is not installed", base::ErrorKind::Invalid, command_error::Origin::Engine);
    e.missing_model = command_error::SEGMENTATION_MODEL;
    return e;
}

}  // namespace zorva::ui::testing_support::masking
