#!/usr/bin/env bash
# Installs what the build needs on a Debian/Ubuntu machine, only where it is missing.
set -euo pipefail

packages=(cmake g++ ninja-build pkg-config
          libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev)
# The tests: a decimal-comma locale (generated below) and setpriv, which runs a command
# as the superuser without its capabilities, so that file permissions bind it.
packages+=(locales util-linux)
# The manual pages are made with help2man; the packaging tests validate the desktop
# entry, the MIME type, the AppStream metadata and the pages with these.
packages+=(help2man man-db desktop-file-utils shared-mime-info appstream)
# The campaign recipe (examples/convert-campaign.sh) and its test run GNU parallel.
packages+=(parallel)
# A second compiler: tools/test.sh builds and tests with clang++ too.
packages+=(clang)
# The fuzz targets (tools/fuzz): clang's libFuzzer and sanitizer runtimes are in
# libclang-rt-14-dev, only recommended by clang, so it is named here.
if [[ "${TESSEL_WITH_FUZZ:-0}" == 1 ]]; then
  packages+=(libclang-rt-14-dev)
fi
if [[ "${TESSEL_WITH_GUI:-1}" == 1 ]]; then
  packages+=(qt6-base-dev libxkbcommon-dev fonts-dejavu-core)
fi
# tools/screenshots.sh: an X server without a screen and picture tools.
if [[ "${TESSEL_WITH_SCREENSHOTS:-0}" == 1 ]]; then
  packages+=(xvfb xauth x11-apps imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The locale tests format numbers under: German writes a decimal comma.
if ! locale -a 2>/dev/null | grep -ix 'de_DE\.utf-\?8' >/dev/null; then
  echo "Generating locale de_DE.UTF-8"
  $sudo sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen ||
    echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen
fi
