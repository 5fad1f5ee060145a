"""Pictures of vavaz grid files, for a quick look and for reports: maps of result files and of any
item of any grid file (inputs included), and items over time at a grid point.

    from vavaz_pictures import Options, Page, plot_file
    paths, notes = plot_file("estuary_result.nc", Options(page=Page("pdf", 300)))

Modules: gridfile (reading a file), fields (what an item name draws), points (the point of a
series), geo (north, degrees), layout (page, axes, colour bar), furniture (arrow key, scale bar,
north arrow, graticule), maps, series, pictures (the pictures of a file)."""
from .gridfile import Grid, PictureError
from .layout import FORMATS, Page, parse_size
from .pictures import Options, pictures, plot_file
from .points import find_point, parse_point

__all__ = ["FORMATS", "Grid", "Options", "Page", "PictureError", "find_point", "parse_point",
           "parse_size", "pictures", "plot_file"]
