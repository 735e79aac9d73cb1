"""The nearest city within 50 km by brute force with numpy, for the reverse geocoder's tests.

  nearest CITIES POSITIONS OUT
      CITIES: float64 pairs (lat, lon) in file order; POSITIONS: float64 pairs; OUT gets, per
      position, the index of the nearest city (int64, -1 for none) then its distance rounded
      to whole metres (float64). Distances are the haversine on a sphere of 6,371,008.8 m;
      equal distances go to the earlier city. Positions are taken a degree of latitude at a
      time against every city within a degree and a half of it, which holds every city within
      50 km (0.45 degrees).
"""
import sys

import numpy as np

RAD = 0.017453292519943295


def main():
    cities = np.fromfile(sys.argv[2], dtype=np.float64).reshape(-1, 2)
    positions = np.fromfile(sys.argv[3], dtype=np.float64).reshape(-1, 2)
    best = np.full(len(positions), -1, dtype=np.int64)
    metres = np.zeros(len(positions), dtype=np.float64)
    band = np.floor(positions[:, 0])
    for row in np.unique(band):
        asked = np.nonzero(band == row)[0]
        near = np.nonzero((cities[:, 0] >= row - 1.5) & (cities[:, 0] <= row + 2.5))[0]
        if len(near) == 0:
            continue
        lat = positions[asked, 0][:, None]
        lon = positions[asked, 1][:, None]
        phi = lat * RAD
        phic = cities[near, 0][None, :] * RAD
        s_lat = np.sin((phic - phi) / 2)
        s_lon = np.sin((cities[near, 1][None, :] - lon) * RAD / 2)
        h = np.clip(s_lat * s_lat + np.cos(phi) * np.cos(phic) * (s_lon * s_lon), 0.0, 1.0)
        d = np.arcsin(np.sqrt(h)) * 12742017.6
        pick = np.argmin(d, axis=1)  # the first of equal distances: the earlier city
        dist = d[np.arange(len(asked)), pick]
        found = dist <= 50000.0
        best[asked[found]] = near[pick[found]]
        metres[asked[found]] = np.floor(dist[found] + 0.5)  # halves away from zero
    with open(sys.argv[4], "wb") as out:
        out.write(best.tobytes())
        out.write(metres.tobytes())


main()
