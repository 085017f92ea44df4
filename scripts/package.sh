#!/usr/bin/env bash
# Makes the per-user package of a build: durnavel-sync-<version>-linux-<arch>.tar.gz holding the program in
# one folder of the same name, and, given a minisign secret key, its signature (whose trusted comment names
# the version and the platform, which the updater checks) and the feed's manifest entry for it.
#   bash scripts/package.sh BUILD_DIR OUT_DIR [MINISIGN_SECRET_KEY]
# PACKAGE_VERSION names another version than the project's (a build made with another one);
# PACKAGE_URL is the address the manifest gives for the package.
set -euo pipefail
build=${1:?build folder}
out=${2:?output folder}
key=${3:-}
version=${PACKAGE_VERSION:-}
[ -n "$version" ] || version=$(sed -n 's/^project(durnavel_sync VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
platform="linux-$(uname -m)"
name="durnavel-sync-${version}-${platform}"

mkdir -p "$out"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -m 0755 "$stage/$name"
install -m 0755 "$build/durnavel-sync" "$stage/$name/durnavel-sync"
tar -czf "$out/$name.tar.gz" -C "$stage" --owner=0 --group=0 "$name"
echo "package: $out/$name.tar.gz"

if [ -n "$key" ]; then
  minisign -S -s "$key" -m "$out/$name.tar.gz" -t "durnavel-sync $version $platform"
  size=$(stat -c %s "$out/$name.tar.gz")
  node -e 'const [v, p, s, sig, url] = process.argv.slice(1);
    console.log(JSON.stringify({version: v, platforms: {[p]: {url, size: Number(s), signature: sig}}}, null, 2));' \
    "$version" "$platform" "$size" "$(cat "$out/$name.tar.gz.minisig")" "${PACKAGE_URL:-https://…/$name.tar.gz}" \
    > "$out/latest.json"
  echo "manifest: $out/latest.json"
fi
