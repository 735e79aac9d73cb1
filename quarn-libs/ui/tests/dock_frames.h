#pragma once
// The dock surface in frames of a GUI context without a display: each frame hands its events
// to the toolkit (and the pointer to the GUI context, which decides which of its windows lies
// under it), draws a layout over the whole window with a label per panel body and keeps the
// actions. The permissions, limits, style and window focus are the test's. A frame's picture
// comes from the software painter.

#include <imgui.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dock_layouts.h"
#include "quarn/ui/docking/json.h"
#include "zorva/json/write.h"
#include "quarn/ui/docking/surface.h"
#include "zorva/fonts/carried.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/paint/imgui_frame.h"
#include "zorva/ui/paint/softpaint.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/theme/font_install.h"

namespace quarn::ui::docking::model {
// Failures show an action in its JSON form.
inline void PrintTo(const Action<std::string>& a, std::ostream* os) { *os << zorva::json::to_text(a); }
}  // namespace quarn::ui::docking::model

namespace quarn_dock_test {

namespace kit = zorva::ui::kit;
namespace shell = zorva::ui::shell;
namespace surf = quarn::ui::docking::surface;
using surf::Rect;
using surf::SizeLimits;

// The dark theme's colours, as the application gives them.
inline surf::DockStyle dark_style() {
    surf::DockStyle s;
    s.stroke = {1, kit::Color32::from_rgb(0x1c, 0x1c, 0x1c)};
    s.body_fill = kit::Color32::from_rgb(0x2d, 0x2d, 0x2d);
    s.strip_fill = kit::Color32::from_rgb(0x24, 0x24, 0x24);
    s.active_tab_fill = kit::Color32::from_rgb(0x3f, 0x3f, 0x3f);
    s.text_color = kit::Color32::from_rgb(0xe2, 0xe2, 0xe2);
    s.weak_text_color = kit::Color32::from_rgb(0x8e, 0x8e, 0x8e);
    s.accent_color = kit::Color32::from_rgb(0x01, 0x65, 0xdd);
    return s;
}

inline constexpr Permissions NONE{false, false, false, false};

// A label naming the panel; a panel whose name begins with "field" draws a text field.
inline void label_body(kit::Ui& ui, const Id& panel, std::map<Id, std::string>& texts) {
    if (panel.rfind("field", 0) == 0) {
        ui.text_edit("text", texts[panel], 120);
        return;
    }
    ui.label(panel + " body", kit::Color32::from_rgb(0xbc, 0xbc, 0xbc));
}

inline std::shared_ptr<zorva::ui::theme::KeptGlyphs> dock_glyphs() {
    static const auto kept = zorva::ui::theme::make_kept_glyphs();
    return kept;
}

class DockFrames {
public:
    explicit DockFrames(float width = 640, float height = 400, bool fonts = false)
        : imgui_(ImGui::CreateContext()), width_(width), height_(height) {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = {width, height};
        if (fonts) fonts_ = std::make_unique<zorva::ui::theme::FontInstaller>(zorva::fonts::QUARN_FONTS, nullptr, dock_glyphs());
    }
    ~DockFrames() {
        fonts_.reset();
        ImGui::DestroyContext(imgui_);
    }
    DockFrames(const DockFrames&) = delete;
    DockFrames& operator=(const DockFrames&) = delete;

    kit::Context& ctx() { return ctx_; }
    const kit::Context& ctx() const { return ctx_; }

    // One frame of `layout`; its actions.
    std::vector<A> frame(const L& layout, const std::vector<shell::Event>& events = {}) {
        time_ += 1.0 / 60;
        ImGuiIO& io = ImGui::GetIO();
        if (fonts_) fonts_->update(time_, 1);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.Fonts->SetTexID(ImTextureID(std::uintptr_t{1}));
        for (const auto& e : events) {
            if (const auto* m = std::get_if<shell::PointerMoved>(&e)) {
                io.MousePos = {m->x, m->y};
            } else if (const auto* b = std::get_if<shell::PointerButton>(&e)) {
                io.MousePos = {b->x, b->y};
                io.MouseDown[static_cast<int>(b->button)] = b->pressed;
            }
        }
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        shell::Frame f;
        f.events = events;
        f.time = time_;
        f.width = static_cast<int>(width_);
        f.height = static_cast<int>(height_);
        f.focused = focused;
        std::vector<A> out;
        ctx_.run(f, [&](kit::Ui& ui) {
            if (before) before(ui);
            out = area.show_customized<Id>(ui, layout, style, title, permissions, limits, *content).actions;
        });
        ImGui::Render();
        return out;
    }

    // Frames of `layout` changed by each frame's actions, as the application applies them.
    std::vector<A> run(L& layout, const std::vector<shell::Event>& events = {}) {
        auto actions = frame(layout, events);
        for (const auto& a : actions) {
            if (auto r = layout.apply_with_permissions(a, permissions); !r) ADD_FAILURE() << message(r.error());
        }
        return actions;
    }

    // The widget of the last frame with this accessibility name (the last one drawn).
    std::optional<kit::WidgetInfo> widget(std::string_view label) const {
        std::optional<kit::WidgetInfo> found;
        for (const auto& w : ctx_.widgets())
            if (w.label == label) found = w;
        return found;
    }
    // The same with that role.
    std::optional<kit::WidgetInfo> widget(std::string_view label, kit::Role role) const {
        std::optional<kit::WidgetInfo> found;
        for (const auto& w : ctx_.widgets())
            if (w.label == label && w.role == role) found = w;
        return found;
    }
    kit::Pos2 centre_of(std::string_view label) const {
        const auto w = widget(label);
        EXPECT_TRUE(w) << label;
        return w ? w->rect.center() : kit::Pos2{};
    }

    // The last frame painted by the software painter.
    zorva::ui::softpaint::ImageRgba picture() const {
        namespace sp = zorva::ui::softpaint;
        ImGuiIO& io = ImGui::GetIO();
        const ImTextureID font = ImTextureID(std::uintptr_t{1});
        sp::TextureStore store;
        sp::TexturesDelta delta;
        delta.set.push_back({zorva::ui::imgui_frame::texture_id(font, font),
                             {zorva::ui::imgui_frame::font_atlas(io), {sp::Filter::linear, sp::Filter::linear}, std::nullopt}});
        store.apply(std::move(delta));
        const auto prims = zorva::ui::imgui_frame::primitives_of(*ImGui::GetDrawData(), font);
        return sp::paint(prims, store, static_cast<std::size_t>(width_), static_cast<std::size_t>(height_),
                         sp::Color32{12, 12, 12, 255}, 1, 1);
    }

    surf::DockArea area{kit::Id::of("zorva-docking")};
    surf::DockStyle style = dark_style();
    std::map<Id, Permissions> allowed;  // panels not named allow everything
    std::map<Id, SizeLimits> sizes;     // panels not named have no limits
    bool focused = true;
    surf::TitleFn<Id> title = [](const Id& p) { return p; };
    PermissionFn<Id> permissions = [this](const Id& p) {
        const auto it = allowed.find(p);
        return it == allowed.end() ? Permissions{} : it->second;
    };
    surf::LimitsFn<Id> limits = [this](const Id& p) {
        const auto it = sizes.find(p);
        return it == sizes.end() ? SizeLimits{} : it->second;
    };
    std::map<Id, std::string> texts;  // of the text fields
    std::unique_ptr<surf::DockContent<Id>> content =
        std::make_unique<surf::BodyContent<Id>>([this](kit::Ui& ui, const Id& p) { label_body(ui, p, texts); });
    std::function<void(kit::Ui&)> before;  // drawn above the dock, in its region

private:
    ImGuiContext* imgui_;
    float width_, height_;
    double time_ = 0;
    kit::Context ctx_;
    std::unique_ptr<zorva::ui::theme::FontInstaller> fonts_;
};

// Pointer scripts.
inline std::vector<shell::Event> at(kit::Pos2 p) { return {kit::testing::move(p.x, p.y)}; }
inline std::vector<shell::Event> down(kit::Pos2 p, shell::Button b = shell::Button::primary) {
    return {kit::testing::move(p.x, p.y), kit::testing::press(p.x, p.y, b)};
}
inline std::vector<shell::Event> up(kit::Pos2 p, shell::Button b = shell::Button::primary) {
    return {kit::testing::move(p.x, p.y), kit::testing::release(p.x, p.y, b)};
}

// The kinds of a frame's actions, for short expectations.
inline std::vector<std::size_t> kinds(const std::vector<A>& actions) {
    std::vector<std::size_t> out;
    for (const auto& a : actions) out.push_back(a.value.index());
    return out;
}

}  // namespace quarn_dock_test
