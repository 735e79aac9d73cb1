#pragma once
// The export, print and contact-sheet work the application holds: the one job running (one
// at a time whatever its kind), the last result, the report the window shows until its OK,
// and the steps an export runs by (the engine's, unless a caller hands its own).

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "zorva/ui/tasks/export_slot.h"

namespace zorva::ui::control {
struct Exporter;
}

namespace zorva::ui::export_task {

class Exports {
public:
    // The running job; none when idle.
    ExportTask* running() { return running_ ? &*running_ : nullptr; }
    const ExportTask* running() const { return running_ ? &*running_ : nullptr; }
    void start(ExportTask task) { running_.emplace(std::move(task)); }
    // The job ended: its activity entry goes with it.
    void finish() { running_.reset(); }

    // {"files", "cancelled"} of the last job that gave a result.
    const std::optional<nlohmann::json>& last() const { return last_; }
    void set_last(nlohmann::json result) { last_ = std::move(result); }

    // The failure or outcome in words, shown until acknowledged.
    const std::optional<std::string>& report() const { return report_; }
    void set_report(std::string words) { report_ = std::move(words); }
    void acknowledge_report() { report_.reset(); }

    // Whether the end of the latest slideshow export was told.
    bool slideshow_told() const { return slideshow_told_; }
    void set_slideshow_told(bool told) { slideshow_told_ = told; }

    // The steps exports run by; none: the engine's.
    const std::shared_ptr<const control::Exporter>& exporter() const { return exporter_; }
    void set_exporter(std::shared_ptr<const control::Exporter> steps) { exporter_ = std::move(steps); }

private:
    std::shared_ptr<const control::Exporter> exporter_;
    std::optional<ExportTask> running_;
    std::optional<nlohmann::json> last_;
    std::optional<std::string> report_;
    bool slideshow_told_ = false;
};

}  // namespace zorva::ui::export_task
