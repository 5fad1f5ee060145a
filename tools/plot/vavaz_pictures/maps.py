"""Maps: a field in colour over the grid's cells, land and points where nothing moves in grey,
arrows turned from the grid's axes to those of the drawing plane for a vector field, and the
furniture of a report (arrow key, scale bar, north arrow, labels in the CRS or in degrees)."""
import matplotlib.colors as mcolors
import numpy as np

from .furniture import degree_axes, furniture, nice_below
from .layout import arrange, map_layout

LAND_GREY = "0.75"


def colour_scale(field):
    """Colour map, norm, the colour bar's extension and the top of the arrows' scale (None
    without arrows). Rates of change are centred on 0 and, like magnitudes, stop at the 99th
    percentile of their size, so that a few peaks (an inlet gorge) do not leave the rest in one
    colour; larger values show as the end colours."""
    size = np.ma.abs(field.values).compressed()
    if field.vector is not None or field.style == "diverging":
        top = float(np.percentile(size, 99)) if size.size else 0.0
        if not top > 0.0:
            top = float(size.max()) if size.size and size.max() > 0.0 else 1.0
        if field.vector is not None:
            return "viridis", mcolors.Normalize(0.0, top), "max", top
        return "RdBu_r", mcolors.TwoSlopeNorm(0.0, -top, top), "both", None
    if field.style == "direction":
        return "twilight", mcolors.Normalize(0.0, 360.0), "neither", None
    return ("terrain" if field.style == "bed" else "viridis"), None, "neither", None


def _arrows(ax, grid, field, top):
    """Arrows at every n-th point (about 20 along the longer side) where something moves; their
    length up to 1.2 arrow spacings (a third of a narrow grid's short side) at the top of the
    scale, growing with the square root of the
    magnitude for transport so that its direction shows where little moves too; their shaft
    0.3 % of the map's longer side. Returns the arrow's length (drawing units) of a magnitude
    and the shaft's width."""
    qa, qb = (np.where(field.hidden, 0.0, np.nan_to_num(c)) for c in field.vector)
    magnitude = np.hypot(qa, qb)
    every = max(1, max(grid.nx, grid.ny) // 20)
    dx, dy = grid.cell_size()
    # On a narrow grid the arrows stay within a third of its short side.
    spacing = min(every * min(dx, dy), min(grid.nx * dx, grid.ny * dy) / 3.6)
    scale = top / (1.2 * spacing)  # magnitude per drawing unit
    x0, x1, y0, y1 = grid.extent()
    shaft = 0.003 * max(x1 - x0, (y1 - y0) * grid.aspect())

    def length(m):
        capped = np.minimum(m, top)
        return (np.sqrt(capped / top) * top if field.root else capped) / scale

    pick = (slice(every // 2, None, every), slice(every // 2, None, every))
    shown = ~field.hidden[pick] & (magnitude[pick] > 0.0)
    if shown.any():
        factor = np.where(magnitude > 0.0, length(magnitude) * scale
                          / np.where(magnitude > 0.0, magnitude, 1.0), 0.0)
        u, v = grid.east_north(qa * factor, qb * factor)
        ax.quiver(grid.x[pick][shown], grid.y[pick][shown], u[pick][shown], v[pick][shown],
                  color="white", edgecolor="black", linewidth=0.3, units="x", width=shaft,
                  headwidth=4, headlength=4, headaxislength=3.5, angles="xy", scale_units="xy",
                  scale=scale, zorder=4, gid="field-arrows")
    return length, shaft


def draw_map(grid, field, title, page, degrees=False, mark=None):
    """The figure of one field: its colours, arrows for a vector field, the colour bar, title and
    furniture. mark: a Point to show with its indices."""
    layout = map_layout(page, grid, title)
    fig, ax = layout.fig, layout.ax
    if field.hidden.any():
        ax.pcolormesh(grid.cx, grid.cy,
                      np.ma.masked_array(np.ones(field.hidden.shape), ~field.hidden),
                      cmap=mcolors.ListedColormap([LAND_GREY]), shading="flat", rasterized=True)
    cmap, norm, extend, top = colour_scale(field)
    mesh = ax.pcolormesh(grid.cx, grid.cy, field.values, cmap=cmap, norm=norm, shading="flat",
                         rasterized=True, gid="field")
    bar = fig.colorbar(mesh, cax=layout.cax, orientation=layout.orientation, extend=extend)
    bar.set_label(f"{field.name} ({field.unit})" if field.unit else field.name)
    bar.outline.set_gid("colour-bar-outline")  # the bar with its extensions
    ax.set_xlabel(grid.labels[0])
    ax.set_ylabel(grid.labels[1])
    ax.ticklabel_format(useOffset=False, style="plain")
    if degrees and not grid.geographic:
        degree_axes(ax, grid)
    key = None
    if field.vector is not None:
        length, shaft = _arrows(ax, grid, field, top)
        magnitude = nice_below(top)
        key = (magnitude, float(length(magnitude)), shaft / grid.aspect(), field.unit,
               " (length ∝ √)" if field.root else "")
    if mark is not None:
        ax.plot(mark.x, mark.y, marker="o", markersize=6, markerfacecolor="white",
                markeredgecolor="red", markeredgewidth=1.5, zorder=5, gid="asked-point")
        ax.annotate(f"j = {mark.grid_j}, k = {mark.grid_k}", (mark.x, mark.y),
                    xytext=(6, 6), textcoords="offset points", fontsize=8, color="red", zorder=5,
                    bbox={"boxstyle": "round,pad=0.2", "facecolor": "white", "edgecolor": "none",
                          "alpha": 0.8})
    layout.furniture = furniture(ax, grid, key, column=layout.furniture_beside)
    arrange(layout)
    return fig
