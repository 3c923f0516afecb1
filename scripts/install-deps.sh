#!/bin/sh
# Installs everything the build, the tests and the benchmarks need on a fresh Debian machine.
# Safe to run again: apt-get and npm skip what is already there.
set -eu

PACKAGES="
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev libcpp-httplib-dev nlohmann-json3-dev libssl-dev libfmt-dev
  libcurl4-openssl-dev libxlsxwriter-dev libzip-dev libpugixml-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev xdg-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  chromium xvfb xauth
"

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done

# Node.js may come from another source (with its own npm); take Debian's only when there is none.
command -v node >/dev/null 2>&1 || missing="$missing nodejs"
command -v npm >/dev/null 2>&1 || missing="$missing npm"

if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi

# Browser-side tooling for the interface tests and the font files the interface embeds.
cd "$(dirname "$0")/.."
if [ -f package-lock.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules ]; then
    npm ci --no-audit --no-fund
    touch node_modules
  fi
fi
