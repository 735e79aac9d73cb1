"""numpy reference of the whole scaled model, in float64, from seeded weights.

sam3_reference.py DIR   writes a model folder DIR: model.safetensors with a backbone under
"detector_model.vision_encoder.backbone." (width 24, 2 heads, MLP 24, 2 layers of which the
second is global, patch 2, grid 6, window 3: a network input of 12), the detector of
detector_reference.py, a tracker neck under "tracker_neck." (24 → 12 → 8, output 32) and the
tracker of tracker_reference.py on the 6 x 6 grid; vocab.json and merges.txt that make "sky"
the single token 320; and beside them
  pixels.f32        the (1, 3, 12, 12) network input;
  NAME.ref          backbone; det_level_0 … 2, det_src, det_pos; track_embedding,
                    track_finest, track_middle; for the click sets of tracker_reference.py
                    {set}_logits, {set}_chosen and {set}_score (IoU times the object's probability); for the
                    text "sky": threshold (between the fifth and sixth best gated score),
                    text_logits (the union of the passing masks) and text_score.
"""
import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import detector_reference  # noqa: E402
import numpy_ops  # noqa: E402
import safetensors_write  # noqa: E402
import tracker_reference  # noqa: E402
import vit_reference  # noqa: E402

IDS = [49406, 320] + [49407] * 30
MASK = [k <= 2 for k in range(32)]


def sigmoid(x):
    return 1 / (1 + np.exp(-x))


def main():
    d = sys.argv[1]
    rng = np.random.default_rng(17)
    w = safetensors_write.Weights(29)
    save, ref = safetensors_write.writers(d)

    backbone = vit_reference.Backbone(w, "detector_model.vision_encoder.backbone.", 24, 2, 24, 2, (1,), 2, 6, 3)
    det = detector_reference.Detector(w)
    tracker = tracker_reference.Tracker(w, "tracker_model.", 6, 12, 3.0)

    pixels = save("pixels", rng.uniform(-1, 1, size=(1, 3, 12, 12)))
    x = backbone.forward(pixels)
    ref("backbone", x)

    features = det.features(x)
    for j, level in enumerate(features[0]):
        ref("det_level_%d" % j, level)
    ref("det_src", features[1])
    ref("det_pos", features[2])

    levels = numpy_ops.neck(w, "tracker_neck.", x, 12, 8, 32)[:3]
    f = tracker.features(levels)
    for name, a in zip(("embedding", "finest", "middle"), f):
        ref("track_" + name, a)
    for name, clicks in tracker_reference.CLICKS.items():
        chosen = []
        logits, iou, score = tracker.predict(f, clicks, len(clicks) == 1,
                                             lambda stage, a: chosen.append(a[0]) if stage == "chosen" else None)
        ref(name + "_logits", logits)
        ref(name + "_score", [iou * sigmoid(score)])
        ref(name + "_chosen", [chosen[0]])

    stages = {}
    det.predict(features, IDS, MASK, lambda stage, a: stages.__setitem__(stage, np.asarray(a)))
    gate = sigmoid(stages["dec%d_presence" % (detector_reference.DEC - 1)].reshape(-1)[0])
    gated = gate * sigmoid(stages["scores"].reshape(-1))
    order = np.sort(gated)[::-1]
    threshold = (order[4] + order[5]) / 2
    kept = gated > threshold
    ref("threshold", [threshold])
    ref("text_logits", stages["masks"][kept].max(axis=0))
    ref("text_score", [gated[kept].max()])

    w.write(os.path.join(d, "model.safetensors"))
    with open(os.path.join(d, "vocab.json"), "w") as v:
        json.dump({"s": 1, "k": 2, "y</w>": 3, "sk": 4, "sky</w>": 320}, v)
    with open(os.path.join(d, "merges.txt"), "w") as m:
        m.write("#version: 0.2\ns k\nsk y</w>\n")


if __name__ == "__main__":
    main()
