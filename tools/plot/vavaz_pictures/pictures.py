"""The pictures of a file: by default those its kind calls for (the four maps of a result map
file, the transport over time at a point of a time-series file, a map per record of a lightweight
morphology file), or the items asked for by name, of any grid file."""
import os
import re
from dataclasses import dataclass, field as dataclass_field

import netCDF4
import numpy as np

from .fields import Field, face_to_points, field_of
from .gridfile import (Grid, PictureError, check_set, find_item, land_mask,
                       mean_period, set_count, set_period, times, unit, values, when)
from .layout import Page, save
from .maps import draw_map
from .points import describe, find_point
from .series import item_series, largest_transport, transport_series


@dataclass
class Options:
    """What to draw and how: the folder of the pictures (None: beside the file), the page, labels
    in degrees, the items by name (none: the file kind's pictures), the set of the items, and the
    point asked for (a PointRequest or None)."""
    folder: str = None
    page: Page = dataclass_field(default_factory=Page)
    degrees: bool = False
    items: list = dataclass_field(default_factory=list)
    set: int = None
    at: object = None


def file_kind(ds):
    if find_item(ds, "init. dz/dt") is not None:
        return "result"
    if find_item(ds, "z") is not None and find_item(ds, "avrg. Ps") is not None:
        return "lite"
    if find_item(ds, "Ps") is not None and find_item(ds, "Qs") is not None:
        return "series"
    return "other"


def heading(ds, field, period):
    """Title: the file's title, then the field with its unit and the time it stands for."""
    what = f"{field.name} ({field.unit})" if field.unit else field.name
    return f"{ds.title.strip() if hasattr(ds, 'title') else ''}\n{what}" + \
        (f", {period}" if period else "")


def slug(name):
    return re.sub(r"[^a-z0-9]+", "_", name.lower()).strip("_") or "item"


def result_maps(ds, grid, options):
    """The mean transport with its direction, the initial rate of bed change on a scale centred on
    zero, and, when the file holds the new bed, the new bed and the bed change of the step."""
    ps_var = find_item(ds, "avrg. Ps")
    ps, qs = values(ps_var, 0), values(find_item(ds, "avrg. Qs"), 0)
    rate_var = find_item(ds, "init. dz/dt")
    rate = values(rate_var, 0)
    # Points where nothing moves (dry in every set, or without sediment) are grey with the land.
    still = (ps.filled(0.0) == 0.0) & (qs.filled(0.0) == 0.0) & (rate.filled(0.0) == 0.0)
    land = land_mask(ds, grid)
    hidden = land | still
    period = mean_period(ds)
    qa, qb = face_to_points(ps.filled(0.0), qs.filled(0.0))
    fields = [("transport", Field("mean transport", unit(ps_var),
                                  np.ma.masked_array(np.hypot(qa, qb), hidden), hidden,
                                  vector=(qa, qb), root=True)),
              ("dzdt", Field("initial rate of bed change dz/dt", unit(rate_var),
                             np.ma.masked_array(rate, hidden), hidden, style="diverging"))]
    new_var, bed_var = find_item(ds, "new bathy"), find_item(ds, "Static item")
    if new_var is not None:
        new = values(new_var, 0)
        fields.append(("newbed", Field("new bed level", "m", np.ma.masked_array(new, land), land,
                                       style="bed")))
        if bed_var is not None:
            change = new - values(bed_var)
            fields.append(("bedchange", Field("bed change of the step", "m",
                                              np.ma.masked_array(change, hidden), hidden,
                                              style="diverging")))
    for suffix, f in fields:
        yield suffix, draw_map(grid, f, heading(ds, f, period), options.page, options.degrees)


def lite_maps(ds, grid, options):
    """The transport of each record of a lightweight morphology file."""
    moments = times(ds)
    for record in range(set_count(ds)):
        f = field_of(ds, grid, "", "transport", record)
        moment = f", {when(moments[record])}" if moments is not None else ""
        yield f"record_{record + 1:03d}", draw_map(
            grid, f, heading(ds, f, f"lightweight mode, record {record + 1}{moment}"),
            options.page, options.degrees)


def item_pictures(ds, grid, path, options, point):
    """A map of each item asked for at the set asked for (static items as they are), and with a
    point asked for, the item over the sets at that point."""
    number = options.set if options.set is not None else 0
    step = check_set(ds, path, number) if set_count(ds) else None
    # Every item is found before the first picture is drawn.
    fields = [(name, field_of(ds, grid, path, name, step)) for name in options.items]
    for name, f in fields:
        many = f.timed and set_count(ds) > 1
        period = (mean_period(ds) or (set_period(ds, number) if many else "")) if f.timed else ""
        suffix = slug(name) + (f"_set_{number:03d}" if many else "")
        yield suffix, draw_map(grid, f, heading(ds, f, period), options.page, options.degrees,
                               mark=point)
        if point is not None and many:
            yield (f"{slug(name)}_point_{point.grid_j}_{point.grid_k}",
                   item_series(ds, grid, path, name, point, options.page))


def pictures(ds, path, options, notes):
    """(file name suffix, figure) of each picture of the open file ds, one at a time; the point
    taken is said in notes."""
    grid = Grid(ds)
    if options.degrees and not grid.geographic and (grid.lon is None or grid.lat is None):
        raise PictureError(f"{path} holds no longitude and latitude of its cells (lon, lat): "
                           "its maps cannot be labelled in degrees")
    kind = file_kind(ds)
    point = None
    if options.at is not None and (options.items or kind == "series"):
        point = find_point(grid, path, options.at, options.degrees)
        notes.append(f"{path}: {describe(point, grid, options.at.text)}")
    if options.items:
        yield from item_pictures(ds, grid, path, options, point)
    elif kind == "result":
        yield from result_maps(ds, grid, options)
    elif kind == "lite":
        yield from lite_maps(ds, grid, options)
    elif kind == "series":
        if point is None:
            point = largest_transport(ds, grid)
            notes.append(f"{path}: {describe(point, grid)}, of the largest mean transport")
        yield (f"point_{point.grid_j}_{point.grid_k}",
               transport_series(ds, grid, point, options.page))
    else:
        raise PictureError(f"{path} is no result, time-series or lightweight mode file: "
                           "name the items to draw with --item")


def plot_file(path, options):
    """Draws and writes the pictures of the file at path; returns their paths and the notes on
    the points taken."""
    if not os.path.exists(path):
        raise PictureError(f"{path} does not exist")
    stem = os.path.splitext(os.path.basename(path))[0]
    folder = options.folder or os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    written, notes = [], []
    with netCDF4.Dataset(path) as ds:
        ds.set_auto_mask(True)
        for suffix, figure in pictures(ds, path, options, notes):
            picture = os.path.join(folder, f"{stem}_{suffix}.{options.page.format}")
            save(figure, picture, options.page)
            written.append(picture)
    return written, notes
