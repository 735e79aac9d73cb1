# Reads exported files back with Pillow: "mode W H sampling" per file (sampling: Pillow's
# JPEG chroma sampling code, 0 = 4:4:4, 2 = 4:2:0; -1 for other formats).
import sys
from PIL import Image, JpegImagePlugin

for path in sys.argv[1:]:
    im = Image.open(path)
    im.load()
    sampling = JpegImagePlugin.get_sampling(im) if im.format == "JPEG" else -1
    print(im.mode, im.size[0], im.size[1], sampling)
