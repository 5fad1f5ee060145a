"""Pictures over time at one grid point: the transport of a time-series file, or any item of a
file with a time axis over its sets."""
import numpy as np

from .fields import field_over_sets
from .gridfile import find_item, times, unit, values
from .layout import SERIES_SIZE, new_figure
from .points import describe, point_at


def largest_transport(ds, grid):
    """The point of the largest mean transport of a time-series file."""
    ps, qs = values(find_item(ds, "Ps")), values(find_item(ds, "Qs"))
    mean = np.hypot(ps.mean(axis=0), qs.mean(axis=0))
    k, j = np.unravel_index(np.ma.argmax(mean), mean.shape)
    return point_at(grid, j, k)


def _axis(ds):
    """The time axis as dates, or as the set numbers without a calendar."""
    moments = times(ds)
    if moments is None:
        return np.arange(len(ds.dimensions["time"])), "set"
    return moments, "time"


def _figure(page, ds, grid, point, what):
    fig = new_figure(page, SERIES_SIZE)
    ax = fig.add_subplot()
    ax.set_title(f"{ds.title.strip()}\n{what} at {describe(point, grid)}", fontsize=10)
    ax.axhline(0.0, color="0.5", linewidth=0.8)
    return fig, ax


def _finish(fig, ax, label, dated):
    ax.set_ylabel(label)
    ax.legend()
    if dated:
        fig.autofmt_xdate()
    fig.tight_layout()
    return fig


def transport_series(ds, grid, point, page):
    """Ps, Qs and the magnitude over time at a point of a time-series file."""
    ps_var, qs_var = find_item(ds, "Ps"), find_item(ds, "Qs")
    ps, qs = values(ps_var)[:, point.k, point.j], values(qs_var)[:, point.k, point.j]
    moments, axis = _axis(ds)
    fig, ax = _figure(page, ds, grid, point, "transport")
    ax.plot(moments, ps, "o-", label="Ps (along x, j)")
    ax.plot(moments, qs, "s-", label="Qs (along y, k)")
    ax.plot(moments, np.hypot(ps, qs), "k--", label="magnitude")
    ax.set_xlabel(axis)
    return _finish(fig, ax, f"transport ({unit(ps_var)})", axis == "time")


def item_series(ds, grid, path, name, point, page):
    """An item (or a field made from items) over the sets at a point; a vector field with its
    components along the grid axes."""
    field, series, components = field_over_sets(ds, grid, path, name, point.j, point.k)
    moments, axis = _axis(ds)
    fig, ax = _figure(page, ds, grid, point, field.name)
    if components is not None:
        ax.plot(moments, components[0], "o-", label="along x (j)")
        ax.plot(moments, components[1], "s-", label="along y (k)")
    ax.plot(moments, series, "k--" if components is not None else "o-",
            label="magnitude" if components is not None else field.name)
    ax.set_xlabel(axis)
    return _finish(fig, ax, f"{field.name} ({field.unit})", axis == "time")
