/*
 * Draws the app without its window: one frame in a separate ImGui context, painted to an image in
 * software. HeadlessView::shot copies the window's style, default font and saved settings into
 * that context, has pass run the frame, then hands the draw data to softpaint. ImGui works on
 * whichever context is current, so a Current guard holds the switch and puts the previous context
 * back. One viewport check serves both pass and shot, so they agree on which sizes can be painted.
 */
#include "zorva/ui/app/headless.h"

#include <imgui.h>

#include <cmath>

#include <fmt/format.h>

#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/central_clear.h"
#include "zorva/ui/paint/imgui_frame.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::headless {

namespace {

// Both limits are the painter's own, so a size accepted here is within what softpaint allows.
constexpr std::size_t MAX_EDGE = softpaint::MAX_SIDE;
constexpr std::size_t MAX_PIXELS = softpaint::MAX_PIXELS;

// Switches to a context for a scope.
class Current {
public:
    explicit Current(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(context); }
    ~Current() { ImGui::SetCurrentContext(previous_); }
    // A copy would put the previous context back a second time.
    Current(const Current&) = delete;

private:
    ImGuiContext* previous_;
};

}  // namespace

// Rounds points times scale to whole pixels: 1000 by 800 at 1.5 gives 1500 by 1200. The products
// stay in double until the range checks pass, so the casts cannot overflow, and an edge that
// rounds to 0 is refused.
std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> native_viewport_pixels(float width, float height,
                                                                                          float scale) {
    for (float v : {width, height, scale})
        if (!std::isfinite(v) || v <= 0) return std::unexpected("viewport dimensions and scale must be finite and positive");
    const double w = std::round(double(scale) * double(width)), h = std::round(double(scale) * double(height));
    for (double edge : {w, h})
        if (edge < 1 || edge > MAX_EDGE)
            return std::unexpected(fmt::format("scaled viewport edges must be between 1 and {} pixels", MAX_EDGE));
    if (w * h > double(MAX_PIXELS)) return std::unexpected(fmt::format("scaled viewport exceeds {} pixels", MAX_PIXELS));
    return std::pair{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

// Returns logical points, not pixels: 800 by 600 with zoom 1.5 gives 1200 by 900, and scale only
// serves to check the pixel size. A product that overflows to infinity is refused by that check.
std::expected<std::pair<float, float>, std::string> resized_viewport(float width, float height, float scale, float zoom) {
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1 || !std::isfinite(zoom) || zoom <= 0)
        return std::unexpected("resize dimensions must be at least one finite logical point with a positive zoom");
    const std::pair size{width * zoom, height * zoom};
    if (auto pixels = native_viewport_pixels(size.first, size.second, scale); !pixels)
        return std::unexpected(pixels.error());
    return size;
}

HeadlessView::HeadlessView() {
    // Shares the current context's font atlas when there is one, so that atlas must outlive this
    // view; given null, ImGui creates one for the new context.
    ImFontAtlas* fonts = ImGui::GetCurrentContext() ? ImGui::GetIO().Fonts : nullptr;
    Current current(context_ = ImGui::CreateContext(fonts));
    ImGui::StyleColorsDark();
    // No ini file is read or written; shot carries the settings over in memory.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().LogFilename = nullptr;
}

HeadlessView::~HeadlessView() { ImGui::DestroyContext(context_); }

// Runs one ImGui frame in the current context, which shot has set to context_. A null app gives an
// empty frame. A size that fails the check becomes 1600 by 1000 at scale 1, so the frame still
// runs.
void HeadlessView::pass(ZorvaApp* app, float width, float height, float scale, double time) {
    if (!native_viewport_pixels(width, height, scale)) {
        width = 1600;
        height = 1000;
        scale = 1;
    }
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {width, height};
    io.DisplayFramebufferScale = {scale, scale};
    io.DeltaTime = 1.0f / 60.0f;
    (void)time;
    // NewFrame needs a built atlas; asking for the pixels builds it, and the pixels themselves go
    // unused.
    if (!io.Fonts->IsBuilt()) {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    }
    ImGui::NewFrame();
    if (app) {
        shell::Frame frame;
        frame.width = static_cast<int>(width);
        frame.height = static_cast<int>(height);
        frame.pixels_per_point = scale;
        // Widgets drawn here are not the window's: its named rectangles stay as they were.
        auto kept = app->control_state().widget_registry;
        // A pass of its own for the toolkit façade, without the window's input: nothing
        // drawn here acts on a click twice.
        app->kit().begin_frame({}, time);
        // Calling draw rather than ui leaves out the shortcuts, the window title and the pickers'
        // answers.
        app->draw(frame);
        (void)widgets::take_registry(app->kit());
        app->kit().end_frame();
        // draw empties the registry at its start, hence the copy taken before it.
        app->control_state().widget_registry = std::move(kept);
    }
    ImGui::Render();
    ++passes_;
}

softpaint::ImageRgba HeadlessView::shot(ZorvaApp& app, float width, float height, float scale, double time,
                                        bool pixels,
                                        const std::unordered_map<softpaint::TextureId, softpaint::CpuTexture,
                                                                 softpaint::TextureIdHash>& textures) {
    // The settings, io and style must be read before the switch below, after which the same calls
    // would answer for context_.
    ImGuiContext* live = ImGui::GetCurrentContext();
    const std::string memory = live ? ImGui::SaveIniSettingsToMemory() : std::string();
    // The window's fonts, default font and style.
    ImGuiIO* live_io = live ? &ImGui::GetIO() : nullptr;
    const ImGuiStyle live_style = live ? ImGui::GetStyle() : ImGuiStyle();
    Current current(context_);
    if (live_io) {
        ImGui::GetIO().UserData = live_io->UserData;
        ImGui::GetIO().FontDefault = live_io->FontDefault;
        ImGui::GetStyle() = live_style;
    }
    if (passes_ == 0) pass(nullptr, width, height, scale, time);
    if (!memory.empty()) ImGui::LoadIniSettingsFromMemory(memory.data(), memory.size());
    pass(&app, width, height, scale, time);
    // The layout has run by now even when the caller wants no picture.
    if (!pixels) return {};
    const auto size = native_viewport_pixels(width, height, scale);
    if (!size) return {};
    ImGuiIO& io = ImGui::GetIO();
    // The same id goes to the stored atlas and to the primitives, so text finds its texture; 1
    // takes its place while the atlas has none.
    const ImTextureID font = io.Fonts->TexID ? io.Fonts->TexID : ImTextureID(std::uintptr_t{1});
    const kit::InstalledFonts* installed = kit::installed_fonts();
    const std::uint64_t generation = installed ? installed->generation : 0;
    // The atlas is copied only for the first picture and after the installed fonts change.
    if (store_.size() == 0 || generation != fonts_generation_) {
        fonts_generation_ = generation;
        softpaint::TexturesDelta delta;
        delta.set.push_back({imgui_frame::texture_id(font, font),
                             {imgui_frame::font_atlas(io), {softpaint::Filter::linear, softpaint::Filter::linear}, std::nullopt}});
        store_.apply(std::move(delta));
    }
    const auto prims = imgui_frame::primitives_of(*ImGui::GetDrawData(), font);
    // The centre's background, when it was left to the clear, is the picture's background.
    const kit::Color32 background = background_left_to_clear(app.kit()).value_or(kit::Color32{12, 12, 12, 255});
    return softpaint::paint(prims, softpaint::Layered(textures, store_), size->first, size->second,
                            softpaint::Color32{background.r, background.g, background.b, 255}, scale);
}

}  // namespace zorva::ui::headless
