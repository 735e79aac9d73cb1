# Size, mode and the pixels at the given points of a PNG file, as Pillow reads them:
# "width height mode" then "r g b a" for each point.
import sys

from PIL import Image

img = Image.open(sys.argv[1])
img.load()
print(img.width, img.height, img.mode)
rgba = img.convert("RGBA")
points = [int(v) for v in sys.argv[2:]]
for x, y in zip(points[0::2], points[1::2]):
    print(*rgba.getpixel((x, y)))
