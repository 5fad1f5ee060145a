"""gdalinfo places a rotated, georeferenced result-like file: the CRS is WGS 84 / UTM zone 33N and
the geotransform is the corner of cell (0, 0) with the rotated cell vectors, computed here from
PROJ's cs2cs (the file's origin projected, the meridian convergence by a finite difference along
the meridian). Usage: check_gdalinfo.py FILE"""
import json
import math
import subprocess
import sys

path = sys.argv[1]
header = subprocess.run(["ncdump", "-h", path], capture_output=True, text=True, check=True).stdout


def attribute(name):
    line = next(l for l in header.splitlines() if f"crs:{name} =" in l)
    return float(line.split("=")[1].strip(" ;"))


lon0, lat0, orientation = (attribute(n) for n in
                           ("krv_origin_longitude", "krv_origin_latitude", "krv_orientation"))


def project(points):
    text = "".join(f"{lon:.12f} {lat:.12f}\n" for lon, lat in points)
    out = subprocess.run(["cs2cs", "-f", "%.6f", "+proj=longlat", "+datum=WGS84", "+type=crs",
                          "+to", "EPSG:32633"], input=text, capture_output=True, text=True,
                         check=True).stdout
    return [tuple(float(v) for v in line.split()[:2]) for line in out.splitlines()]


(e0, n0), (e1, n1), (e2, n2) = project([(lon0, lat0), (lon0, lat0 - 1e-5), (lon0, lat0 + 1e-5)])
convergence = -math.degrees(math.atan2(e2 - e1, n2 - n1))
alpha = math.radians(orientation - convergence)
dx, dy = 100.0, 50.0
corner_e = e0 - 0.5 * dx * math.cos(alpha) - 0.5 * dy * math.sin(alpha)
corner_n = n0 + 0.5 * dx * math.sin(alpha) - 0.5 * dy * math.cos(alpha)
expected = [corner_e, dx * math.cos(alpha), dy * math.sin(alpha),
            corner_n, -dx * math.sin(alpha), dy * math.cos(alpha)]

info = json.loads(subprocess.run(["gdalinfo", "-json", f'NETCDF:"{path}":avrg__Ps'],
                                 capture_output=True, text=True, check=True).stdout)
wkt = info["coordinateSystem"]["wkt"]
assert 'ID["EPSG",32633]' in wkt.replace(" ", "").replace("\n", "")[-40:], wkt[-80:]
assert info["size"] == [12, 8], info["size"]
got = info["geoTransform"]
for g, e in zip(got, expected):
    assert abs(g - e) < 1e-3, (got, expected)
print("gdalinfo: EPSG:32633, geotransform", got)
