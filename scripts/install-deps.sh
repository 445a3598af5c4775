#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need.
# Says what it installs and does nothing when everything is already there.
# Extra package names given as arguments are checked and installed too.
set -euo pipefail

packages=(
  g++ make cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6network6 libqt6svg6 qt6-qpa-plugins
  libssl-dev libcurl4-openssl-dev zlib1g-dev libqrencode-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  fonts-dejavu-core xdg-utils time locales zbar-tools
  desktop-file-utils appstream
  xvfb fluxbox openbox xdotool x11-utils imagemagick
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
