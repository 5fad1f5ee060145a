"""What an item name draws: a stored item of the file, or a field made from several (the current
speed and the water flux of a hydrodynamic set, the sediment transport of a result file), with
the points drawn grey and the colour scale that suits it."""
from dataclasses import dataclass

import numpy as np

from .gridfile import (PictureError, data_items, find_item, has_time, item_name,
                       land_mask, unit, values, wet_depth)

# Fields made from the items of a file, with the items they need.
DERIVED = {
    "speed": "current speed |(P, Q)|/H of a hydrodynamic set, with arrows (m/s)",
    "flux": "water flux |(P, Q)| of a hydrodynamic set, with arrows",
    "transport": "sediment transport |(Ps, Qs)| of a result, time-series or lightweight file, "
                 "with arrows (length growing with its square root)",
}
BED_ITEMS = {"static item", "new bathy", "z", "bathymetry"}


@dataclass
class Field:
    """One map's worth of a field: values at the points (masked where hidden), the components
    along the grid axes of a vector field, the points drawn grey, and how to colour it."""
    name: str
    unit: str
    values: np.ma.MaskedArray
    hidden: np.ndarray
    style: str = "sequential"  # sequential, diverging, bed, direction
    vector: tuple = None        # (along x, along y) at the points, or None
    root: bool = False          # arrow length growing with the square root of the magnitude
    timed: bool = True          # one of the sets of the file, not a static item


def face_to_points(ps, qs):
    """Values at the faces (the x-face of a point lies between j and j + 1, the y-face between k
    and k + 1) averaged to the points: the face of a point and the one before it."""
    qa, qb = ps.copy(), qs.copy()
    qa[..., :, 1:] = 0.5 * (ps[..., :, 1:] + ps[..., :, :-1])
    qb[..., 1:, :] = 0.5 * (qs[..., 1:, :] + qs[..., :-1, :])
    return qa, qb


def _pair(ds, names):
    for a, b in names:
        va, vb = find_item(ds, a), find_item(ds, b)
        if va is not None and vb is not None:
            return va, vb
    return None


def _needs(ds, path, name, what):
    found = [find_item(ds, n) for n in what]
    if any(v is None for v in found):
        raise PictureError(f"{path} has no {' and '.join(what)}, which {name} is drawn from")
    return found


def style_of(var, field):
    """Bed levels on a terrain scale, directions on a circular one, fields of both signs on a
    scale centred on zero, others on a sequential scale."""
    if item_name(var).lower() in BED_ITEMS or var.name.lower() in BED_ITEMS:
        return "bed"
    if int(getattr(var, "krv_unit_code", 0)) == 2401:
        return "direction"
    if item_name(var) == "init. dz/dt":
        return "diverging"
    size = field.compressed()
    if size.size and size.min() < 0.0 < size.max():
        small, large = sorted((-size.min(), size.max()))
        if small > 0.01 * large:
            return "diverging"
    return "sequential"


def field_of(ds, grid, path, name, step):
    """The field called name at set step (ignored by static items) of the open file ds."""
    land = land_mask(ds, grid)
    key = name.strip().lower()
    if key in ("speed", "flux"):
        depth, p, q = _needs(ds, path, name, ("H", "P", "Q"))
        h = values(depth, step).filled(np.nan)
        pa, qb = face_to_points(values(p, step).filled(0.0), values(q, step).filled(0.0))
        hidden = land | ~(h > wet_depth(ds))
        if key == "speed":
            safe = np.where(hidden, 1.0, h)
            pa, qb, shown_unit = pa / safe, qb / safe, "m/s"
            label = "current speed"
        else:
            shown_unit, label = unit(p), "water flux"
        magnitude = np.ma.masked_array(np.hypot(pa, qb), hidden)
        return Field(label, shown_unit, magnitude, hidden, vector=(pa, qb))
    if key == "transport" and find_item(ds, "transport") is None:
        pair = _pair(ds, (("avrg. Ps", "avrg. Qs"), ("Ps", "Qs")))
        if pair is None:
            raise PictureError(f"{path} has no Ps and Qs, which transport is drawn from")
        ps, qs = (values(v, step if has_time(v) else None).filled(0.0) for v in pair)
        qa, qb = face_to_points(ps, qs)
        magnitude = np.ma.masked_array(np.hypot(qa, qb), land)
        return Field("transport", unit(pair[0]), magnitude, land, vector=(qa, qb), root=True)
    var = find_item(ds, name)
    if var is None:
        names = ", ".join(f'"{item_name(v)}"' for v in data_items(ds))
        raise PictureError(f'{path} has no item "{name}"; its items: {names}; made from them: '
                           + ", ".join(DERIVED))
    field = values(var, step if has_time(var) else None)
    hidden = land | np.ma.getmaskarray(field)
    return Field(item_name(var), unit(var), np.ma.masked_array(field, hidden), hidden,
                 style=style_of(var, np.ma.masked_array(field, hidden)), timed=has_time(var))


def field_over_sets(ds, grid, path, name, j, k):
    """The field called name at point (j, k) (array indices) over every set of the file: its
    values and, for a vector field, its components along the grid axes (None otherwise)."""
    count = len(ds.dimensions["time"])
    fields = [field_of(ds, grid, path, name, s) for s in range(count)]
    hidden = np.array([f.hidden[k, j] for f in fields])
    series = np.ma.masked_array([f.values[k, j] for f in fields], hidden)
    if fields[0].vector is None:
        return fields[0], series, None
    return fields[0], series, tuple(np.ma.masked_array([f.vector[c][k, j] for f in fields], hidden)
                                    for c in (0, 1))
