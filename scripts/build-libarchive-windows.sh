#!/usr/bin/env bash
# Builds a static Windows libarchive (with zlib from libz-mingw-w64-dev, and bzip2 and
# liblzma for 7z and the compressed zip methods) from Debian 12's libarchive, xz-utils
# and bzip2 source packages, for the Windows build of the programs:
# BUILD_DIR/libarchive/prefix/{include,lib,licences}. Steps already done are skipped.
# Usage: scripts/build-libarchive-windows.sh BUILD_DIR
set -euo pipefail

fail() { echo "build-libarchive-windows: $*" >&2; exit 1; }

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
triple=x86_64-w64-mingw32
for tool in cmake ninja "$triple-gcc" "$triple-ar"; do
  command -v "$tool" >/dev/null 2>&1 ||
    fail "$tool is not installed (scripts/deps.sh windows installs it)"
done
[ -f "/usr/$triple/include/zlib.h" ] || fail "libz-mingw-w64-dev is not installed"

mkdir -p "$1"
build=$(cd "$1" && pwd)
script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
root=$(dirname "$(dirname "$script")")
# shellcheck source=lib/debian-sources.sh
. "$(dirname "$script")/lib/debian-sources.sh"
work=$build/libarchive
prefix=$work/prefix
done_mark=$prefix/lib/libarchive.a

if [ -f "$done_mark" ] && [ "$done_mark" -nt "$script" ] && [ "$done_mark" -nt "$work/fetched" ]; then
  echo "libarchive (Windows): up to date"
  exit 0
fi

fetch_debian_sources "$work" libarchive xz-utils bzip2
archive_src=$(debian_source_dir "$work" libarchive CMakeLists.txt)
xz_src=$(debian_source_dir "$work" xz-utils CMakeLists.txt)
bzip2_src=$(debian_source_dir "$work" bzip2 bzlib.c)
[ -n "$archive_src" ] && [ -n "$xz_src" ] && [ -n "$bzip2_src" ] ||
  fail "no unpacked libarchive, xz-utils and bzip2 sources in $work/src (remove $work and run again)"

rm -rf "$prefix" "$work/build"
mkdir -p "$prefix/include" "$prefix/lib" "$prefix/licences" "$work/build"
log=$work/build.log
: >"$log"
toolchain=$root/cmake/mingw-w64.cmake
jobs=${JOBS:-6}

echo "libarchive (Windows): bzip2"
bz=$work/build/bzip2
mkdir -p "$bz"
bz_objs=()
for f in blocksort huffman crctable randtable compress decompress bzlib; do
  "$triple-gcc" -O2 -c -o "$bz/$f.o" "$bzip2_src/$f.c" >>"$log" 2>&1 ||
    { cat "$log" >&2; fail "compiling bzip2 failed"; }
  bz_objs+=("$bz/$f.o")
done
"$triple-ar" rcs "$prefix/lib/libbz2.a" "${bz_objs[@]}"
cp "$bzip2_src/bzlib.h" "$prefix/include/"

echo "libarchive (Windows): liblzma"
{
  cmake -S "$xz_src" -B "$work/build/xz" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF &&
  cmake --build "$work/build/xz" --target liblzma -j "$jobs"
} >>"$log" 2>&1 || { cat "$log" >&2; fail "building liblzma failed"; }
cp "$work/build/xz/liblzma.a" "$prefix/lib/"
cp -r "$xz_src/src/liblzma/api/lzma.h" "$xz_src/src/liblzma/api/lzma" "$prefix/include/"

echo "libarchive (Windows): libarchive"
off=()
for o in CNG MBEDTLS NETTLE OPENSSL LIBB2 LZ4 LZO ZSTD LIBXML2 EXPAT PCREPOSIX PCRE2POSIX LIBGCC \
         TAR CPIO CAT XATTR ACL ICONV TEST COVERAGE WERROR; do
  off+=("-DENABLE_$o=OFF")
done
# The configure checks' answers for this target, taken from a full configure of the same
# libarchive series; another version checks everything itself.
checks=()
case $(basename "$archive_src") in
  libarchive-3.6.*) checks=(-C "$root/scripts/lib/libarchive-mingw-checks.cmake") ;;
esac
{
  cmake "${checks[@]}" -S "$archive_src" -B "$work/build/archive" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release "${off[@]}" -DPOSIX_REGEX_LIB=NONE -DENABLE_ZLIB=ON -DENABLE_BZip2=ON -DENABLE_LZMA=ON \
    -DBZIP2_INCLUDE_DIR="$prefix/include" -DBZIP2_LIBRARY_RELEASE="$prefix/lib/libbz2.a" \
    -DLIBLZMA_INCLUDE_DIR="$prefix/include" -DLIBLZMA_LIBRARY="$prefix/lib/liblzma.a" \
    -DLIBLZMA_HAS_AUTO_DECODER=ON -DLIBLZMA_HAS_EASY_ENCODER=ON -DLIBLZMA_HAS_LZMA_PRESET=ON \
    -DCMAKE_C_FLAGS="-DLZMA_API_STATIC" &&
  cmake --build "$work/build/archive" --target archive_static -j "$jobs"
} >>"$log" 2>&1 || { cat "$log" >&2; fail "building libarchive failed"; }
cp "$archive_src/libarchive/archive.h" "$archive_src/libarchive/archive_entry.h" "$prefix/include/"

# The licences for the players' zip (cmake/windows_dist.cmake): Debian's copyright files.
cp "$archive_src/debian/copyright" "$prefix/licences/libarchive.txt"
cp "$xz_src/debian/copyright" "$prefix/licences/xz.txt"
cp "$bzip2_src/debian/copyright" "$prefix/licences/bzip2.txt"
version=$(sed -n '1s/^libarchive (\([^)]*\)).*/\1/p' "$archive_src/debian/changelog")
echo "$version" >"$prefix/version.txt"
cp "$work/build/archive/libarchive/libarchive_static.a" "$done_mark"
echo "libarchive (Windows): $prefix ($version)"
