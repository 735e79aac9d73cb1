/*
 * Keeps one process-wide watcher in an atomic pointer; note_shown hands it the text, or does
 * nothing while it is null.
 */
#include "zorva/ui/kit/shown_text.h"

#include <atomic>

namespace zorva::ui::kit {

namespace {

std::atomic<TextWatcher> watcher{nullptr};

}  // namespace

void watch_shown_text(TextWatcher w) { watcher.store(w, std::memory_order_release); }

void note_shown(std::string_view text) {
    if (const TextWatcher w = watcher.load(std::memory_order_acquire)) w(text);
}

}  // namespace zorva::ui::kit
