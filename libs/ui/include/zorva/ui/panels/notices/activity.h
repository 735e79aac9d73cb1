#pragma once
// The activity popup: the background tasks that have run for a while, with progress and
// cancel, stacked at the top left below the top bar. Its rows and their texts are here too.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zorva/engine/session/activity.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::engine {
class Session;
}

namespace zorva::ui::panels::activity {

// The rows the popup shows of a snapshot, and how many it hides.
struct Shown {
    std::vector<engine::TaskInfo> rows;
    std::size_t hidden = 0;
    std::size_t listed = 0;  // tasks old enough to be listed
};
// Tasks younger than 500 ms are left out; three rows unless expanded.
Shown shown(std::vector<engine::TaskInfo> tasks, bool expanded);

// "+{n} more" in the language.
std::string more_text(i18n::Locale language, std::size_t hidden);

// ---- rows ----

// One task: label with its cancel button, the bar, the detail line. True when its cancel
// button was clicked.
bool row(kit::Ui& ui, const theme::Tokens& tokens, const engine::TaskInfo& task, float width);
// The task's 5-point progress bar, the UI clock sweeping it while the total is unknown.
void bar(kit::Ui& ui, const theme::Tokens& tokens, const engine::TaskInfo& task, float width);
// The sweeping segment of an unknown total at `seconds`, clipped to the strip [left, left +
// width]; none while it lies wholly outside.
std::optional<std::pair<float, float>> sweep(float left, float width, double seconds);
// "Stopping…", else the count text and the task's detail joined by " · " (either alone).
std::string detail_line(const engine::TaskInfo& task);
// The progress in the UI language (or `language`); empty while the total is unknown.
std::string count_text(const engine::TaskInfo& task);
std::string count_text(i18n::Locale language, const engine::TaskInfo& task);
// Bytes as megabytes, the number only: whole from 10 up, else one decimal.
std::string megabytes(std::uint64_t bytes);

// ---- the popup ----

struct BodyOutcome {
    std::optional<std::uint64_t> cancel;  // the task whose cancel was clicked
    bool toggle = false;                  // the more/less link was clicked
};
// The popup's rows in a scroll area of at most `max_height`, then the more/less link.
BodyOutcome body(kit::Ui& ui, const theme::Tokens& tokens, std::span<const engine::TaskInfo> rows, std::size_t hidden,
                 bool expanded, std::size_t listed, float max_height);

// Per frame: the popup of the session's tasks; `expanded` (every row shown) is kept between
// frames and drops when no task runs.
void show(engine::Session& session, kit::Context& ctx, bool& expanded);
// The same for the snapshot `tasks`, oldest first.
void show_tasks(engine::Session& session, kit::Context& ctx, bool& expanded, std::vector<engine::TaskInfo> tasks);

}  // namespace zorva::ui::panels::activity
