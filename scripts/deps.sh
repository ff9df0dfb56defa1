#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
# Usage: scripts/deps.sh [native|windows|fuzz|all]
set -euo pipefail

what=${1:-native}
native=(build-essential cmake ninja-build pkg-config zlib1g-dev libarchive-dev libgtest-dev libgmock-dev
        libbenchmark-dev libcli11-dev nlohmann-json3-dev qt6-base-dev libgl1-mesa-dev bsdiff xvfb xauth
        imagemagick xdotool desktop-file-utils openbox)
windows=(g++-mingw-w64-x86-64 gcc-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 googletest
         libcli11-dev nlohmann-json3-dev
         dpkg-dev patch debian-archive-keyring bsdiff unzip)
# clang with its sanitizer and libFuzzer runtimes, llvm for the symbolizer
fuzz=(clang libclang-rt-dev llvm cmake ninja-build zlib1g-dev libarchive-dev libcli11-dev)

case "$what" in
  native) pkgs=("${native[@]}") ;;
  windows) pkgs=("${windows[@]}") ;;
  fuzz) pkgs=("${fuzz[@]}") ;;
  all) pkgs=("${native[@]}" "${windows[@]}" "${fuzz[@]}") ;;
  *) echo "usage: $0 [native|windows|fuzz|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  run=(sudo)
elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
  run=(sudo)
else
  echo "These Debian packages are needed and could not be installed (no root, no sudo):" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq
"${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
