#pragma once
// The notices: modal message windows for settings-file problems and start-up warnings, and
// the quit prompts, with `may_close`, which decides whether the application may quit now.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::engine {
class Session;
}
namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::state {
struct UiState;
}

namespace zorva::ui::panels::notices {

// A quit held back, with the message it shows.
struct QuitPrompt {
    enum class Kind { unsaved, tasks };
    Kind kind = Kind::tasks;
    std::string message;
    friend bool operator==(const QuitPrompt&, const QuitPrompt&) = default;
};

// What the window holds to ask or tell before it goes on: the quit held back, the settings
// notices waiting to be shown, and whether the quit drops the unwritten changes.
struct Prompts {
    std::optional<QuitPrompt> quit;    // the pending quit confirmation
    std::vector<std::string> notices;  // settings notices, oldest first
    bool discard = false;              // quit without the unwritten changes
};

// What the notices ask of the GPU layer; tests script it.
struct GpuProbe {
    std::function<bool()> ready;      // the GPU start-up has finished
    std::function<bool()> available;  // the GPU can render
    std::function<std::optional<std::string>()> unavailable_reason;
    static GpuProbe system();
};

// What the notices are given: the session whose running tasks and unwritten changes hold a
// quit back, the UI state the quit goes through, the prompts they keep and the toolkit's
// context they draw with.
struct NoticeScope {
    NoticeScope(engine::Session& session, state::UiState& state, Prompts& prompts, kit::Context& kit)
        : session(session), state(state), prompts(prompts), kit(kit) {}
    // From the whole application, for the callers that still hold it.
    NoticeScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    engine::Session& session;
    state::UiState& state;
    Prompts& prompts;
    kit::Context& kit;
};

struct Button {
    std::string_view id;
    std::string_view label;  // translated
    bool enabled = true;
};

// One button per entry, left to right (on to the next line when the width runs out), each at
// least `min_height` points tall and registered as "button:" + its id; the index of the clicked one.
std::optional<std::size_t> button_row(kit::Ui& ui, std::span<const Button> buttons, float min_height = 26);
// Toolkit content at the current GUI window's cursor, `width` wide; the window grows to hold it.
void in_window(kit::Context& ctx, kit::Id id, float width, const std::function<void(kit::Ui&)>& add);
// A notice's body: the message wrapped in `colour`, then the buttons.
std::optional<std::size_t> body(kit::Ui& ui, std::string_view message, kit::Color32 colour,
                                std::span<const Button> buttons);

// Per frame: the library's warnings and the one GPU check (armed by `gpu_check`, made once the
// engine was handed the GPU setting, `pushed_gpu`) become settings notices.
void logic(const NoticeScope& scope, bool& gpu_check, const GpuProbe& gpu, std::optional<bool> pushed_gpu);
// Per frame: the quit prompt, else the oldest settings notice.
void show(const NoticeScope& scope);
// A black layer of that alpha over the whole window, in front of every window drawn so far
// (the activity popup among them), taking every click and drag meant for what lies behind it.
// The modal window drawn next goes in front of it.
void dim_layer(std::string_view id, std::uint8_t alpha);
// One modal notice over a dimmed window, its title translated; the index of the clicked button.
std::optional<std::size_t> window(kit::Context& ctx, std::string_view id, std::string_view title, std::string_view message,
                                  std::span<const Button> buttons);
// What a click on a notice's button does ("quitAnyway", "quitRetry", "quitCancel", "noticeOk").
void answer(const NoticeScope& scope, std::string_view button);
// Whether the application may quit now; no after raising a quit prompt.
bool may_close(const NoticeScope& scope);

// "1 task is still running: {labels}. Quitting stops it." and its plural, in the language.
std::string tasks_text(i18n::Locale language, std::size_t count, std::string_view labels);
// "{count} change{s} couldn't be written to disk: {reason}\nIf you quit now, {it is|they are} lost."
std::string unsaved_text(i18n::Locale language, std::size_t count, std::string_view reason);

}  // namespace zorva::ui::panels::notices
