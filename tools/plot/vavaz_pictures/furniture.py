"""What a report's map carries besides its field: the arrow key, the scale bar and the north arrow
in a row under the map, and the graticule with its labels in degrees. Each is found again in a
figure by its gid."""
import numpy as np
from matplotlib.lines import Line2D
from matplotlib.offsetbox import (AnchoredOffsetbox, AuxTransformBox, DrawingArea, HPacker,
                                  TextArea, VPacker)
from matplotlib.patches import FancyArrow, Polygon

from .geo import LonLatFit, metres_per_degree, true_north

FONT = 8  # points
# Steps of a graticule, degrees: whole degrees, then minutes, then seconds of arc.
DEGREE_STEPS = (np.array([1, 2, 5, 10, 15, 30]) / 3600.0).tolist() + \
    (np.array([1, 2, 5, 10, 15, 30]) / 60.0).tolist() + [1, 2, 5, 10, 15, 30, 45, 90]


def nice_below(value):
    """The largest 1, 2 or 5 times a power of ten not above value (> 0)."""
    power = 10.0 ** np.floor(np.log10(value))
    return max(m * power for m in (1, 2, 5) if m * power <= value * (1 + 1e-12))


def number_text(value):
    """A magnitude as written on a key: no more digits than it has."""
    return f"{value:g}" if 1e-3 <= abs(value) < 1e5 else f"{value:.0e}"


def _unit_box(ax):
    """A box whose contents are drawn in the map's drawing units (scaled as the map is, without
    its offset): a bar or an arrow in it is as long as on the map, whatever the page."""
    return AuxTransformBox(ax.transData)


def arrow_key(ax, magnitude, length, width, unit, note=""):
    """An arrow of the given length (drawing units) standing for magnitude, drawn like the map's
    arrows (shaft width in drawing units), with the magnitude and unit beside it."""
    box = _unit_box(ax)
    box.add_artist(FancyArrow(0.0, 0.0, length, 0.0, width=width, head_width=4 * width,
                              head_length=4 * width, length_includes_head=True,
                              facecolor="white", edgecolor="black", linewidth=0.3,
                              gid="arrow-key"))
    label = TextArea(f"{number_text(magnitude)} {unit}{note}",
                     textprops={"fontsize": FONT, "gid": "arrow-key-label"})
    return HPacker(children=[box, label], align="center", pad=0, sep=4)


def scale_bar(ax, grid):
    """A bar of a round length near a fifth of the map's longer side, in m or km, half black,
    half white, with the name of the file's CRS under it."""
    x0, x1 = ax.get_xlim()
    y0, y1 = ax.get_ylim()
    per_unit = 1.0  # m per drawing unit
    if grid.geographic:
        per_unit = metres_per_degree(0.5 * (y0 + y1))[0]
    metres = nice_below(0.2 * max(x1 - x0, (y1 - y0) * grid.aspect()) * per_unit)
    length = metres / per_unit
    label = f"{metres / 1000:g} km" if metres >= 1000 else f"{metres:g} m"
    box = _unit_box(ax)
    box.add_artist(Line2D([0.0, length], [0.0, 0.0], color="black", linewidth=5.0,
                          solid_capstyle="butt", gid="scale-bar"))
    box.add_artist(Line2D([0.5 * length, length], [0.0, 0.0], color="white", linewidth=3.0,
                          solid_capstyle="butt"))
    text = TextArea(label, textprops={"fontsize": FONT, "gid": "scale-bar-label"})
    lines = [box, text]
    if grid.crs_name:  # the coordinates' CRS, which the axis labels do not name
        lines.append(TextArea(grid.crs_name, textprops={"fontsize": FONT - 1, "color": "0.3",
                                                        "gid": "crs-name"}))
    return VPacker(children=lines, align="center", pad=0, sep=3)


def north_arrow(grid):
    """An arrow pointing to true north, with an N."""
    north = true_north(grid) * np.array([1.0, grid.aspect()])
    north /= np.hypot(*north)
    side = np.array([north[1], -north[0]])
    size, length = 26.0, 20.0  # points
    centre = np.array([size / 2, size / 2])
    tip = centre + 0.5 * length * north
    tail = centre - 0.5 * length * north
    area = DrawingArea(size, size, 0.0, 0.0)
    area.add_artist(Polygon([tip, tail + 4.0 * side, centre - 0.25 * length * north,
                             tail - 4.0 * side], closed=True, facecolor="black",
                            edgecolor="black", linewidth=0.5, gid="north-arrow"))
    letter = TextArea("N", textprops={"fontsize": FONT + 1, "fontweight": "bold"})
    return HPacker(children=[letter, area], align="center", pad=0, sep=1)


def furniture(ax, grid, key=None, column=False):
    """The scale bar, the arrow key (key: the arguments of arrow_key after ax, or None) and the
    north arrow in a row (or a column), for the layout to put under the map (beside it)."""
    pieces = [scale_bar(ax, grid)]
    if key is not None:
        pieces.append(arrow_key(ax, *key))
    pieces.append(north_arrow(grid))
    packer = (VPacker(children=pieces, align="left", pad=0, sep=12) if column else
              HPacker(children=pieces, align="center", pad=0, sep=18))
    box = AnchoredOffsetbox(loc="upper center", child=packer, pad=0.2, borderpad=0.0,
                            frameon=False, bbox_to_anchor=(0.5, 0.0),
                            bbox_transform=ax.figure.transFigure)
    box.set_gid("furniture")
    ax.figure.add_artist(box)
    return box


def dms_text(value, step, hemispheres):
    """A graticule value in degrees, minutes and seconds as fine as the step: 8°21′E."""
    seconds = int(round(abs(value) * 3600.0))
    text = f"{seconds // 3600}°"
    if step < 1.0:
        text += f"{seconds % 3600 // 60}′"
    if step < 1.0 / 60.0:
        text += f"{seconds % 60}″"
    return text + hemispheres[0 if value >= 0 else 1]


def degree_step(span, most=5):
    return next((s for s in DEGREE_STEPS if span / s <= most), DEGREE_STEPS[-1])


def _crossings(levels, along, where):
    """Positions where a monotonic profile along an edge takes the levels."""
    if not np.all(np.diff(along) > 0):
        return np.array([]), np.array([])
    inside = (levels >= along[0]) & (levels <= along[-1])
    return np.interp(levels[inside], along, where), levels[inside]


def degree_axes(ax, grid):
    """Labels in degrees instead of the CRS's coordinates: graticule lines of longitude and
    latitude over the map (from the file's lon/lat of its cells) and their values where they
    meet the lower and the left edge."""
    fit = LonLatFit(grid)
    x0, x1 = ax.get_xlim()
    y0, y1 = ax.get_ylim()
    mesh_x, mesh_y = np.meshgrid(np.linspace(x0, x1, 150), np.linspace(y0, y1, 150))
    lon, lat = fit(mesh_x, mesh_y)
    edge_x, edge_y = np.linspace(x0, x1, 800), np.linspace(y0, y1, 800)
    lon_bottom = fit(edge_x, np.full_like(edge_x, y0))[0]
    lat_left = fit(np.full_like(edge_y, x0), edge_y)[1]
    for values, edge, along, axis, hemispheres in ((lon, edge_x, lon_bottom, "x", "EW"),
                                                   (lat, edge_y, lat_left, "y", "NS")):
        step = degree_step(values.max() - values.min())
        levels = np.arange(np.ceil(values.min() / step), np.floor(values.max() / step) + 1) * step
        if levels.size:
            ax.contour(mesh_x, mesh_y, values, levels=levels, colors="0.3", linewidths=0.5,
                       linestyles=":", zorder=3)
        where, shown = _crossings(levels, along, edge)
        labels = [dms_text(v, step, hemispheres) for v in shown]
        if axis == "x":
            ax.set_xticks(where, labels)
        else:
            ax.set_yticks(where, labels)
    ax.set_xlabel("longitude")
    ax.set_ylabel("latitude")
    return fit
