// Control-channel screenshots: the window's own pictures matched to their requests, the
// keep-or-answer step over the pending shots, and the headless pass.

#include <any>

#include <imgui.h>

#include <fmt/format.h>

#include "zorva/base/log.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/headless.h"
#include "zorva/ui/render/renderer.h"

namespace zorva::ui {

namespace {

constexpr double NATIVE_WAIT_MS = 2000;
constexpr double HEADLESS_BUSY_LIMIT_MS = 3000;
// About one frame at 60 Hz: shots advance by counted frames and milliseconds, so the loop has to
// keep running while any are pending.
constexpr double SHOT_REPAINT_SECONDS = 0.016;

}  // namespace

// Takes the pending shots one step further per call and rebuilds the list from those still
// waiting. A shot must be seen by three calls and reach its due time; busy renders hold it back
// until expires. A native shot asked at 1000 is kept at 2999 and falls back to headless drawing at
// 3000, tolerating busy renders until 6000.
void issue_screenshots(std::vector<PendingShot>& shots, double now_ms, bool busy, const ShotWork& work) {
    bool pass_done = false;
    // One warm-up serves every headless shot of a call, and none is needed once a real picture has
    // been drawn in it.
    const auto warm_up = [&] {
        if (pass_done) return;
        (void)work.headless(false);
        pass_done = true;
    };
    std::vector<PendingShot> kept;
    for (auto& shot : shots) {
        if (shot.asked) {
            const double waited = now_ms - shot.asked_at;
            if (waited < NATIVE_WAIT_MS) {
                kept.push_back(std::move(shot));
                continue;
            }
            work.warn(fmt::format("ui.screenshot: no frame from the compositor after {} ms; rendering headlessly",
                                  static_cast<long long>(waited)));
            // Falls through to the checks below in this same call: frames and due were already
            // satisfied when the shot was asked, so only busy renders can still delay it.
            shot.asked = false;
            shot.headless = true;
            shot.expires = now_ms + HEADLESS_BUSY_LIMIT_MS;
        }
        ++shot.frames;
        const bool ready = shot.frames > 2 && now_ms >= shot.due;
        const bool waits_for_renders = busy && now_ms <= shot.expires;
        if (!ready || waits_for_renders) {
            if (shot.headless) warm_up();
            kept.push_back(std::move(shot));
            continue;
        }
        if (!shot.headless) {
            work.ask_native(shot.id);
            shot.asked = true;
            shot.asked_at = now_ms;
            // Stays listed under its id until the delivered picture claims it or the wait runs
            // out.
            kept.push_back(std::move(shot));
            continue;
        }
        auto picture = work.headless(true);
        pass_done = true;
        // A pass that cannot be painted answers with why, rather than waiting for ever.
        if (!picture) {
            shot.reply.send(control::err(picture.error()));
            continue;
        }
        shot.reply.send(work.save(*picture, shot.path));
    }
    shots = std::move(kept);
}

void ZorvaApp::take_screenshots(shell::Frame& frame, double now_ms) {
    // The window's pictures delivered in this frame, each to the first shot with its id.
    for (const auto& event : frame.events) {
        const auto* delivered = std::get_if<shell::Screenshot>(&event);
        if (!delivered || !delivered->image) continue;
        // The pointer form of any_cast gives null for another type instead of throwing, so a
        // picture with other user data is passed over. The type must match the id's exactly.
        const auto* id = std::any_cast<std::uint64_t>(&delivered->user_data);
        if (!id) continue;
        if (auto shot = control_.inbox.take_shot(*id)) shot->reply.send(control::save_screenshot(*this, *delivered->image, shot->path));
    }
    // Deliveries come first, so a picture arriving in the frame where its wait would end still
    // answers its request.
    if (control_.inbox.shots().empty()) return;
    ShotWork work;
    work.ask_native = [](std::uint64_t id) { shell::request_screenshot(id); };
    work.headless = [this](bool pixels) { return headless_screenshot(pixels); };
    work.save = [this](const softpaint::ImageRgba& picture, const std::optional<std::string>& path) {
        return control::save_screenshot(*this, picture, path);
    };
    work.warn = [](std::string_view text) { base::log::warn("zorva_ui", text); };
    control_.inbox.issue(now_ms, bridge_.renderer().busy(), work);
    if (!control_.inbox.shots().empty()) shell::request_repaint_after(SHOT_REPAINT_SECONDS);
    (void)frame;
}

std::expected<softpaint::ImageRgba, std::string> ZorvaApp::headless_screenshot(bool pixels) {
    if (!ImGui::GetCurrentContext()) return std::unexpected(std::string("no GUI context to draw the picture in"));
    // The view is kept between calls, so warm-up and final passes work on the same one; the member
    // is null while the view draws.
    auto view = std::exchange(control_.headless, nullptr);
    if (!view) view = std::make_shared<headless::HeadlessView>();
    const ImGuiIO& io = ImGui::GetIO();
    float width = io.DisplaySize.x, height = io.DisplaySize.y;
    if (width < 1 || height < 1) {
        width = 1600;
        height = 1000;
    }
    const float scale = io.DisplayFramebufferScale.x > 0 ? io.DisplayFramebufferScale.x : 1.0f;
    auto picture = view->shot(*this, width, height, scale, ImGui::GetTime(), pixels,
                              pixels ? bridge_.renderer().cpu_textures() : decltype(bridge_.renderer().cpu_textures()){});
    control_.headless = std::move(view);
    // A warm-up succeeds with an empty image, so it has to leave before the check that treats
    // missing pixels as failure.
    if (!pixels) return softpaint::ImageRgba{};
    if (picture.pixels.empty())
        return std::unexpected(fmt::format("the headless picture of {} x {} points could not be painted", width, height));
    return picture;
}

}  // namespace zorva::ui
