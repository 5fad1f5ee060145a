#!/usr/bin/env bash
# Writes the fuzz harnesses' seed corpora into BUILD/seeds/TARGET from the project's own files:
# the example parameter files, the example case's grid files, small grid files as classic and
# NetCDF-4 files and as NCO, CDO and xarray write them, and a small table pair.
#   tests/fuzz/make_seeds.sh BUILD
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:?usage: make_seeds.sh BUILD}
seeds="$build/seeds"
cmake --build "$build" -j"${FUZZ_JOBS:-2}" --target vavaz-example vavaz-table >/dev/null
rm -rf "$seeds" && mkdir -p "$seeds"/{parameter_file,transport_table,grid_file}
work=$(mktemp -d) && trap 'rm -rf "$work"' EXIT
"$build/tools/example/vavaz-example" --size 30x20 --sets 2 "$work/case" >/dev/null
cp examples/estuary/*.spc "$work"/case/*.spc "$seeds/parameter_file/" 2>/dev/null || true
for file in "$work"/case/*.nc; do
  # Only files the harness takes whole.
  if [[ $(stat -c %s "$file") -le 65536 ]]; then cp "$file" "$seeds/grid_file/"; fi
done
# Small grid files in both layouts the reader takes (the engine's attributes; coordinate values
# of another tool), each as classic NetCDF and as NetCDF-4.
cat >"$work/engine.cdl" <<'CDL'
netcdf engine {
dimensions: time = UNLIMITED ; y = 3 ; x = 4 ;
variables:
  double time(time) ; time:units = "seconds since 2024-03-11 06:00:00" ;
    time:krv_time_axis = "equidistant_calendar" ; time:krv_time_step = 3600. ;
  double grid_y(y) ; grid_y:krv_origin = 0. ; grid_y:krv_spacing = 250. ; grid_y:krv_unit_code = 1000 ;
  double grid_x(x) ; grid_x:krv_origin = 0. ; grid_x:krv_spacing = 250. ; grid_x:krv_unit_code = 1000 ;
  int crs ; crs:krv_projection = "UTM-32" ; crs:krv_origin_longitude = 8.3 ;
    crs:krv_origin_latitude = 55.38 ; crs:krv_orientation = 20. ;
  float H(time, y, x) ; H:_FillValue = -1.e-30f ; H:krv_item_type = 100001 ; H:krv_unit_code = 1000 ;
  float P(time, y, x) ; P:krv_item_type = 100050 ; P:krv_unit_code = 4700 ;
  float Q(time, y, x) ; Q:units = "m2 s-1" ;
  float Bathymetry(y, x) ; Bathymetry:units = "m" ;
  :krv_data_type = 1 ; :KRV_Misc = 0.f, 0.02f, 0.f, 100.f ;
data:
  time = 0, 3600 ;
  H = 1,2,3,4,5,6,7,8,9,10,11,12, 1,2,3,4,5,6,7,8,9,10,11,12 ;
  P = 0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1,1.1,1.2, 0,0,0,0,0,0,0,0,0,0,0,0 ;
  Q = 0,0,0,0,0,0,0,0,0,0,0,0, 0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1,1.1,1.2 ;
  Bathymetry = -1,-2,-3,-4,-5,-6,-7,-8,-9,-10,-11,-12 ;
}
CDL
cat >"$work/other.cdl" <<'CDL'
netcdf other {
dimensions: time = 3 ; y = 2 ; x = 3 ;
variables:
  double time(time) ; time:units = "hours since 2020-01-01" ;
  double y(y) ; y:units = "m" ;
  double x(x) ; x:units = "km" ;
  float d50(time, y, x) ; d50:units = "mm" ; d50:missing_value = -9.f ;
data:
  time = 0, 1, 2 ; y = 100, 200 ; x = 1, 2, 3 ;
  d50 = 0.2,0.2,0.3,0.3,-9,0.1, 0.2,0.2,0.3,0.3,-9,0.1, 0.2,0.2,0.3,0.3,-9,0.1 ;
}
CDL
for base in engine other; do
  ncgen -k nc3 -o "$seeds/grid_file/$base.nc3" "$work/$base.cdl"
  ncgen -k nc4 -o "$seeds/grid_file/$base.nc4" "$work/$base.cdl"
done
# The same files as other tools write them: NCO in every format (classic, 64-bit offset, 64-bit
# data, NetCDF-4 classic model, deflated), ncpdq's packing (shorts with scale_factor and
# add_offset), CDO and xarray. A tool that refuses a file leaves no seed of it.
tool() { "$@" >/dev/null 2>&1 || true; }
for base in engine other; do
  in="$seeds/grid_file/$base.nc4"
  out="$seeds/grid_file/$base"
  tool ncks -O -3 "$in" "$out.ncks3"
  tool ncks -O -6 "$in" "$out.ncks6"
  tool ncks -O -5 "$in" "$out.ncks5"
  tool ncks -O -7 -L 1 "$in" "$out.ncks7"
  tool ncpdq -O -P all_new "$in" "$out.ncpdq4"
  tool ncpdq -O -3 -P all_new "$in" "$out.ncpdq3"
  tool cdo -s -f nc copy "$in" "$out.cdo3"
  tool cdo -s -f nc4 -z zip_1 copy "$in" "$out.cdo4"
  tool /usr/bin/python3 -c "import xarray; d = xarray.open_dataset('$in', decode_times=False)
d.to_netcdf('$out.xr4'); d.to_netcdf('$out.xr3', format='NETCDF3_CLASSIC')"
done
"$build/tools/table/vavaz-table" --V 0.2,0.2,3 --HoD 0.1,0.1,2 --H 0.5,0.5,2 --T 4,2,2 \
  "$work/small" >/dev/null
"$build/tools/table/vavaz-table" --V 0,0.5,8 --HoD 0.1,0.1,1 --H 0.5,0.5,1 --T 4,2,1 \
  --bed-slope 1 "$work/slope" >/dev/null
cp "$work"/small.dat "$work"/small.bsl "$work"/slope.dat "$work"/slope.bsl "$seeds/transport_table/"
