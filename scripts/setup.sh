#!/usr/bin/env bash
# Installs what building and testing Durnavel Sync needs on Debian 12, then the page's npm packages.
# Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config brotli
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libsecret-1-dev libglib2.0-dev
  libboost-dev libcurl4-openssl-dev nlohmann-json3-dev libicu-dev libbrotli-dev libsodium-dev libarchive-dev libfmt-dev libpng-dev
  libcrypt-dev openssl
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  syncthing minisign strace bindfs
  xvfb xauth x11-utils dbus-x11 gnome-keyring webkit2gtk-driver libx11-dev libxtst-dev
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  # A tool the machine already has from elsewhere (node, npm) needs no Debian package.
  case "$p" in
    nodejs) command -v node >/dev/null && continue ;;
    npm) command -v npm >/dev/null && continue ;;
  esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -d ui/node_modules ] || [ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]; then
  (cd ui && npm ci --no-audit --no-fund)
fi
