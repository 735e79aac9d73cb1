#pragma once
// Values derived from the whole catalog, memoised for the panels drawn every frame, and the
// per-frame values of the work pumps kept beside them. UI thread only.

namespace zorva::ui {

class Caches {
public:
    // The focus-scan pump does nothing before this time (seconds of the input clock).
    double focus_scan_due = 0;
    // The last pointer activity and the last scroll (seconds of the input clock).
    double last_pointer = -1e9, last_scroll = -1e9;
};

}  // namespace zorva::ui
