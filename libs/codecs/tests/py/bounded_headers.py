# bounded_headers.py OUT_DIR: writes small pictures of several formats with Pillow, stills and
# animations, and prints one line "NAME WIDTH HEIGHT still|animation" per file.
import sys

from PIL import Image


def main(out):
    still = Image.linear_gradient("L").resize((321, 123)).convert("RGB")
    frames = [still, still.rotate(180)]
    files = [
        ("still.jpg", dict(format="JPEG"), "still"),
        ("still.png", dict(format="PNG"), "still"),
        ("still.gif", dict(format="GIF"), "still"),
        ("still.bmp", dict(format="BMP"), "still"),
        ("lossy.webp", dict(format="WEBP"), "still"),
        ("lossless.webp", dict(format="WEBP", lossless=True), "still"),
        ("alpha.webp", dict(format="WEBP"), "still"),
        ("still.tif", dict(format="TIFF"), "none"),
        ("looping.gif", dict(format="GIF", save_all=True, append_images=frames[1:], loop=0, duration=100), "animation"),
        ("animated.png", dict(format="PNG", save_all=True, append_images=frames[1:], duration=100), "animation"),
        ("animated.webp", dict(format="WEBP", save_all=True, append_images=frames[1:], duration=100), "animation"),
    ]
    for name, options, kind in files:
        picture = still
        if name == "alpha.webp":  # half transparent: the extended header
            picture = still.convert("RGBA")
            picture.putalpha(128)
        picture.save(f"{out}/{name}", **options)
        print(name, still.width, still.height, kind)


main(sys.argv[1])
