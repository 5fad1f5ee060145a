"""The page of a picture: its format, resolution and size, and a map's axes, colour bar and title
laid out to the grid's shape: the colour bar beside a tall map and under a wide one, as long as the
map's side and no longer, the whole measured and centred on the page."""
import re
import textwrap
from dataclasses import dataclass

import matplotlib
import numpy as np

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.offsetbox import VPacker  # noqa: E402
from matplotlib.ticker import MaxNLocator  # noqa: E402
from matplotlib.transforms import Bbox  # noqa: E402

FORMATS = ("png", "pdf", "svg")
MAP_SIZE = (8.0, 6.5)     # inches: 800 × 650 pixels at the default 100 dpi
SERIES_SIZE = (8.0, 4.5)  # inches
UNITS_PER_INCH = {"in": 1.0, "cm": 2.54, "mm": 25.4}
BAR = 0.16       # inches, thickness of the colour bar
GAP = 0.12       # inches between the map's labels and the colour bar or the title
PAD = 0.1        # inches left free at the edges of the page
TITLE_SIZE = 10  # points


@dataclass
class Page:
    """How a picture is written: format (png, pdf, svg), resolution (dots per inch, also of the
    fields in the vector formats) and size in inches (None: the default of its kind)."""
    format: str = "png"
    dpi: float = 100.0
    size: tuple = None


def parse_size(text):
    """Width and height in inches of 'WxH' in inches, or 'WxHcm', 'WxHmm', 'WxHin'."""
    number = r"(\d+\.?\d*|\.\d+)"
    match = re.fullmatch(rf"\s*{number}\s*[x×]\s*{number}\s*(in|cm|mm)?\s*", text.lower())
    if not match:
        raise ValueError(f'"{text}" is no size: expected WxH in inches, or WxHcm, WxHmm')
    per_inch = UNITS_PER_INCH[match.group(3) or "in"]
    width, height = float(match.group(1)) / per_inch, float(match.group(2)) / per_inch
    if not (width >= 1.0 and height >= 1.0):
        raise ValueError(f'"{text}" is too small: a picture needs at least 1 × 1 inch (2.54 cm)')
    return width, height


def new_figure(page, default_size):
    return plt.figure(figsize=page.size or default_size, dpi=page.dpi)


def save(fig, path, page):
    fig.savefig(path, format=page.format, dpi=page.dpi)
    plt.close(fig)


@dataclass
class MapLayout:
    """A map's figure: the map axes, the colour bar's axes and its orientation (vertical beside
    the map, horizontal under it), the title, and the furniture (an AnchoredOffsetbox, or None)
    in a row under the map or in a column beside the colour bar."""
    fig: object
    ax: object
    cax: object
    orientation: str
    furniture_beside: bool
    title: object
    furniture: object = None


def _ratio(grid):
    """Width over height of the map on the page."""
    x0, x1, y0, y1 = grid.extent()
    return (x1 - x0) / ((y1 - y0) * grid.aspect())


def _fit(width, height, ratio):
    """The largest width and height of the given ratio within width × height (inches)."""
    w = max(min(width, height * ratio), 0.01)
    return w, w / ratio


# First guesses of the room (inches) that labels take around a map: left (tick labels and the
# axis label), right, below (tick labels and the axis label), above (with a title line more
# each); a vertical colour bar with its labels; a horizontal one; the furniture in a row under
# the map, in a column beside it.
ROOM = {"left": 1.0, "right": 0.2, "below": 0.6, "above": 0.3, "title line": 0.2,
        "vertical bar": GAP + BAR + 0.8, "horizontal bar": GAP + BAR + 0.5,
        "row": 0.5, "column": 1.6}


def sides(page_size, ratio, title_lines):
    """Where the colour bar (vertical beside the map or horizontal under it) and the furniture
    (under the map or beside it) go: the choice that leaves the largest map, by a first guess of
    the room the labels take."""
    width, height = page_size
    room_w = width - ROOM["left"] - ROOM["right"]
    room_h = height - ROOM["below"] - ROOM["above"] - ROOM["title line"] * title_lines
    choices = {  # (orientation, furniture beside): the room left for the map
        ("vertical", False): (room_w - ROOM["vertical bar"], room_h - ROOM["row"]),
        ("vertical", True): (room_w - ROOM["vertical bar"] - ROOM["column"], room_h),
        ("horizontal", False): (room_w, room_h - ROOM["horizontal bar"] - ROOM["row"]),
    }
    areas = {c: np.prod(_fit(w, h, ratio)) for c, (w, h) in choices.items()}
    # The first of the choices unless another leaves a clearly larger map.
    best = max(areas.values())
    return next(c for c, a in areas.items() if a >= best / 1.02)


def map_layout(page, grid, title):
    """A figure with the map's axes (limits and aspect of the grid) and a colour bar's axes, to be
    placed by arrange once the map is drawn."""
    fig = new_figure(page, MAP_SIZE)
    ratio = _ratio(grid)
    orientation, beside = sides(fig.get_size_inches(), ratio, title.count("\n") + 1)
    ax = fig.add_axes([0.1, 0.1, 0.7, 0.7], label="map")
    cax = fig.add_axes([0.85, 0.1, 0.03, 0.7], label="colour bar")
    x0, x1, y0, y1 = grid.extent()
    ax.set_xlim(x0, x1)
    ax.set_ylim(y0, y1)
    ax.set_aspect(grid.aspect(), adjustable="datalim")
    text = fig.text(0.5, 0.95, title, ha="center", va="bottom", fontsize=TITLE_SIZE)
    return MapLayout(fig, ax, cax, orientation, beside, text)


def _inches(bbox, fig):
    return Bbox(bbox.get_points() / fig.dpi)


def _wrap_title(layout, renderer):
    """Lines of the title longer than the page are broken at spaces."""
    fig, text = layout.fig, layout.title
    room = fig.get_size_inches()[0] - 2 * PAD
    lines = []
    for line in text.get_text().split("\n"):
        text.set_text(line)
        width = _inches(text.get_window_extent(renderer), fig).width
        if width > room:
            lines += textwrap.wrap(line, max(10, int(len(line) * room / width)))
        else:
            lines.append(line)
    text.set_text("\n".join(lines))


def _ratio_of_axes(ax):
    x0, x1 = ax.get_xlim()
    y0, y1 = ax.get_ylim()
    return (x1 - x0) / ((y1 - y0) * ax.get_aspect())


def _tick_density(ax, w, h):
    """About a tick label an inch along x and two along y, on axes that choose their own."""
    for axis, count in ((ax.xaxis, w / 1.1), (ax.yaxis, h / 0.6)):
        locator = axis.get_major_locator()
        if isinstance(locator, MaxNLocator):
            locator.set_params(nbins=max(1, int(count)), min_n_ticks=1)


def _centred(centre, part_width, page_width):
    """A centre near the given one (inches) that keeps a part of that width on the page."""
    half = 0.5 * part_width
    return min(max(centre, PAD + half), max(page_width - PAD - half, PAD + half))


def arrange(layout, passes=4):
    """Places the map, the furniture, the colour bar and the title: the map as large as the page
    allows at the grid's shape, after measuring what its tick labels, axis labels, furniture,
    colour bar and title take. Parts under the map are centred on it and kept on the page; they
    take room from its height only, and a row of furniture wider than the page is stacked."""
    fig, ax, cax = layout.fig, layout.ax, layout.cax
    width, height = fig.get_size_inches()
    ratio = _ratio_of_axes(ax)
    renderer = fig.canvas.get_renderer()
    _wrap_title(layout, renderer)
    under = layout.furniture is not None and not layout.furniture_beside
    if under and _inches(layout.furniture.get_window_extent(renderer), fig).width > width - 2 * PAD:
        layout.furniture.set_child(VPacker(children=layout.furniture.get_child().get_children(),
                                           align="center", pad=0, sep=6))
    # Room around the map (inches), first guessed, then measured.
    left, right, bottom, top = ROOM["left"], ROOM["right"], ROOM["below"], 0.1
    if layout.orientation == "vertical":
        right += ROOM["vertical bar"]
    else:
        bottom += ROOM["horizontal bar"]
    if layout.furniture is not None:
        if layout.furniture_beside:
            right += ROOM["column"]
        else:
            bottom += ROOM["row"]
    for _ in range(passes):
        title_height = _inches(layout.title.get_window_extent(renderer), fig).height
        room_w = width - left - right - 2 * PAD
        room_h = height - bottom - top - title_height - GAP - 2 * PAD
        w, h = _fit(room_w, room_h, ratio)
        x0 = PAD + left + 0.5 * (room_w - w)
        y0 = PAD + bottom + 0.5 * (room_h - h)
        ax.set_position([x0 / width, y0 / height, w / width, h / height])
        _tick_density(ax, w, h)
        own = _inches(ax.get_tightbbox(renderer), fig)
        beside, below_parts = [own], []
        below = own.y0  # inches: the lowest of the map's labels and the furniture under it
        if under:
            row_width = _inches(layout.furniture.get_window_extent(renderer), fig).width
            layout.furniture.loc = 9  # upper center
            layout.furniture.set_bbox_to_anchor(
                (_centred(x0 + 0.5 * w, row_width, width) / width, (below - GAP) / height),
                transform=fig.transFigure)
            row = _inches(layout.furniture.get_window_extent(renderer), fig)
            below_parts.append(row)
            below = row.y0
        if layout.orientation == "vertical":
            cax.set_position([(x0 + w + GAP) / width, y0 / height, BAR / width, h / height])
            beside.append(_inches(cax.get_tightbbox(renderer), fig))
        else:
            cax.set_position([x0 / width, (below - GAP - BAR) / height, w / width, BAR / height])
            below_parts.append(_inches(cax.get_tightbbox(renderer), fig))
            # Its end tick labels stand out beside the map; its centred label only under it.
            label = cax.xaxis.label
            shown = label.get_visible()
            label.set_visible(False)
            beside.append(_inches(cax.get_tightbbox(renderer), fig))
            label.set_visible(shown)
        if layout.furniture is not None and not under:
            layout.furniture.loc = 2  # upper left
            layout.furniture.set_bbox_to_anchor(
                (Bbox.union(beside).x1 / width + 2 * GAP / width, (y0 + h) / height),
                transform=fig.transFigure)
            beside.append(_inches(layout.furniture.get_window_extent(renderer), fig))
        sides_box, whole = Bbox.union(beside), Bbox.union(beside + below_parts)
        layout.title.set_position((0.5, (whole.y1 + GAP) / height))
        left, right = x0 - sides_box.x0, sides_box.x1 - (x0 + w)
        bottom, top = y0 - whole.y0, max(0.0, whole.y1 - (y0 + h))
    return layout
