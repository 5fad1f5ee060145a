#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running vavaz need, only those missing.
set -euo pipefail
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libnetcdf-dev netcdf-bin libproj-dev proj-bin libsqlite3-dev
  python3-xarray python3-netcdf4 python3-numpy python3-matplotlib python3-pyproj gdal-bin python3-gdal cdo
  nco time clang libomp-dev libopenmpi-dev openmpi-bin man-db bc)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
