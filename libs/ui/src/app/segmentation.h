#pragma once
// The frame loop's side of the AI masks: the segmenter's finished jobs collected every frame,
// and the scheduled detail pass run once the segmenter is free for it. UI thread only.

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::segmentation {

// Applies what the segmenter has finished: the found mask selected on the photo shown, its
// detail pass scheduled, the last failure toasted; tells the end of the model download the
// dialog started; repaints while work is under way.
void poll(ZorvaApp& app);

// Runs the scheduled detail pass once its time has come and the segmenter is idle.
void detail_pass(ZorvaApp& app);

}  // namespace zorva::ui::segmentation
