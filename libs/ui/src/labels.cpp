/*
 * Builds the title and message pairs for an unexpected stop and a failed start, both through
 * failure().
 */
#include "zorva/ui/labels.h"

#include "zorva/ui/i18n.h"

namespace zorva::ui::i18n {
namespace {

// With the error "disk full", the stopped message ends in "stopped unexpectedly: disk full". A log
// path adds a blank line and a sentence ending in that path; without one, the message stops after
// the error.
std::pair<std::string, std::string> failure(std::string_view title, std::string_view before, std::string_view error,
                                            std::optional<std::string_view> log_path) {
    std::string message{before};
    message += error;
    if (log_path) {
        message += "\n\nThe log file has the details: ";
        message += *log_path;
    }
    return {std::string(tr(title)), std::move(message)};
}

}  // namespace

std::pair<std::string, std::string> stopped_message(std::string_view error, std::optional<std::string_view> log_path) {
    return failure("Kelvara Zorva stopped", "Kelvara Zorva stopped unexpectedly: ", error, log_path);
}

std::pair<std::string, std::string> startup_failed_message(std::string_view error,
                                                           std::optional<std::string_view> log_path) {
    return failure("Kelvara Zorva could not start", "Kelvara Zorva could not open its window: ", error, log_path);
}

}  // namespace zorva::ui::i18n
