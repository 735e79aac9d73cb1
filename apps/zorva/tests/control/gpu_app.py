#!/usr/bin/python3
"""Display renders on the GPU in the running program: on the software Vulkan device
(ZORVA_GPU_ALLOW_SOFTWARE=1), a demo photo in the loupe and a drag of Exposure render on the
device, "ui.inspect" names its adapter and no fallback, and the window shows what a run with
ZORVA_GPU=0 shows, within a level or two where the device rounds otherwise."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, frames_until, need, quit_app, start, widget, scaled  # noqa: E402

# Channels more than one level apart, as a share of all, and the largest difference allowed.
SHARE_OFF_BY_ONE = 0.001
MOST_LEVELS = 2


def settled(client):
    """ui.inspect once the loupe shows a rendered picture and no render is in flight."""
    def quiet(s):
        perf = s["perf"]
        return s["loupe"] and s["loupe"]["source"] == "render" and perf["rendersInFlight"] == 0 and perf["renderQueue"] == 0
    frames_until(client, "the loupe's picture is rendered", quiet, limit=600)
    time.sleep(0.5)
    return frames_until(client, "nothing more to render", quiet, limit=600)


def exposure_settled(client, photo):
    """The photo's exposure once the queued pointer events are drawn: the same over ten frames."""
    last, same = None, 0
    while same < 10:
        frames_until(client, "a frame", lambda s: True)
        develop = client.ok("engine.execute", {"command": "photo.inspect", "params": {"id": photo}})["develop"]
        now = develop.get("light", {}).get("exposure", 0)
        same = same + 1 if now == last else 0
        last = now
    return last


def run(program, home, name, extra):
    """The window's screenshot after a drag of Exposure, and ui.inspect's perf record."""
    env = dict(environment(home), **extra)
    process, port = start(program, ["--memory"], env)
    client = Client(port)
    client.sock.settimeout(scaled(300))
    client.ok("ui.resize", {"width": 1280, "height": 800})
    frames_until(client, "the loupe shows a photo", lambda s: s["imageRect"] is not None and s["loupe"], limit=600)
    client.ok("ui.set", {"right": "edit"})
    frames_until(client, "the develop panel", lambda s: s["ui"]["right"] == "edit")
    photo = settled(client)["active"]
    x, y, w, h = widget(client, "slider:light.exposure")
    client.ok("ui.dragWidget", {"id": "slider:light.exposure", "toX": x + w * 0.7, "toY": y + h / 2, "steps": 12})
    if exposure_settled(client, photo) <= 0:
        fail("the drag left the exposure at 0")
    # Where the drag ends depends on the frames it took: both runs end on one value.
    client.ok("engine.execute", {"command": "develop.set", "params": {"control": "light.exposure", "value": 1.0}})
    if exposure_settled(client, photo) != 1.0:
        fail("develop.set did not set the exposure to 1")
    seen = settled(client)
    # The device's buffers, the slot's stages among them: none without the GPU.
    seen["perf"]["gpuAllocated"] = client.ok("engine.execute", {"command": "library.memory"})["gpu"]["allocated"]
    path = os.path.join(home, name + ".png")
    client.ok("ui.screenshot", {"path": path})
    shots = os.environ.get("ZORVA_TEST_SHOTS")
    if shots:
        shutil.copy(path, shots)
    quit_app(client, process)
    return path, seen["perf"], seen["imageRect"]


def pixels(png, rect):
    """The 8-bit RGB bytes of the part `rect` ([x, y, width, height]) of the picture
    (ImageMagick's reading)."""
    crop = "{2}x{3}+{0}+{1}".format(*(round(v) for v in rect))
    data = subprocess.run(["convert", png, "-crop", crop, "+repage", "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout
    return crop, data


def compare(gpu_png, cpu_png, rect):
    """The photo on screen in the two screenshots."""
    (size_a, a), (size_b, b) = pixels(gpu_png, rect), pixels(cpu_png, rect)
    if size_a != size_b or len(a) != len(b):
        fail(f"screenshots of {size_a} and {size_b}")
    counts = [0] * 256
    for x, y in zip(a, b):
        counts[abs(x - y)] += 1
    worst = max(level for level, n in enumerate(counts) if n > 0)
    off = sum(counts[2:])
    channels = len(a)
    if worst > MOST_LEVELS or off > SHARE_OFF_BY_ONE * channels:
        fail(f"the GPU run's window differs from the CPU run's: {off} of {channels} channels more than a level "
             f"apart, at most {worst}")


def main():
    program = sys.argv[1]
    need("convert")
    with tempfile.TemporaryDirectory() as home:
        gpu_home, cpu_home = os.path.join(home, "gpu"), os.path.join(home, "cpu")
        os.makedirs(gpu_home)
        os.makedirs(cpu_home)
        gpu_png, gpu, rect = run(program, gpu_home, "gpu-drag", {"ZORVA_GPU_ALLOW_SOFTWARE": "1"})
        if not gpu.get("gpu") or "(vulkan)" not in gpu["gpu"]:
            fail(f"ui.inspect names no GPU adapter: {gpu.get('gpu')!r}, reason {gpu.get('gpuReason')!r}")
        if gpu["gpuAllocated"] == 0:
            fail("the GPU run holds no device buffers: nothing rendered on the GPU")
        if gpu.get("gpuFallback") is not None:
            fail(f"a render fell back to the CPU: {gpu['gpuFallback']}")
        cpu_png, cpu, cpu_rect = run(program, cpu_home, "cpu-drag", {"ZORVA_GPU": "0"})
        if cpu_rect != rect:
            fail(f"the photo lies at {rect} with the GPU and at {cpu_rect} without")
        if cpu.get("gpu") is not None or cpu.get("gpuReason") != "disabled by ZORVA_GPU=0":
            fail(f"with ZORVA_GPU=0 ui.inspect says {cpu.get('gpu')!r}, {cpu.get('gpuReason')!r}")
        if cpu["gpuAllocated"] != 0:
            fail(f"with ZORVA_GPU=0 the device holds {cpu['gpuAllocated']} bytes")
        compare(gpu_png, cpu_png, rect)
    print("ok")


main()
