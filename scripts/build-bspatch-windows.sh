#!/usr/bin/env bash
# Builds a Windows bspatch.exe and bsdiff.exe from Debian 12's bsdiff and bzip2 source
# packages, for the tests that run under Wine: BUILD_DIR/tools/bspatch.exe and
# BUILD_DIR/tools/bsdiff.exe, linked statically.
# apt works from a source list and state of its own under BUILD_DIR/bspatch-src, so
# the system's apt configuration is left as it is (scripts/lib/debian-sources.sh).
# Steps already done are skipped.
# Usage: scripts/build-bspatch-windows.sh BUILD_DIR
set -euo pipefail

fail() { echo "build-bspatch-windows: $*" >&2; exit 1; }

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
cc=${MINGW_CC:-x86_64-w64-mingw32-gcc}
for tool in patch "$cc"; do
  command -v "$tool" >/dev/null 2>&1 ||
    fail "$tool is not installed (scripts/deps.sh windows installs it)"
done

mkdir -p "$1"
build=$(cd "$1" && pwd)
script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
# shellcheck source=lib/debian-sources.sh
. "$(dirname "$script")/lib/debian-sources.sh"
work=$build/bspatch-src
exe=$build/tools/bspatch.exe
diff_exe=$build/tools/bsdiff.exe

if [ -f "$exe" ] && [ -f "$work/fetched" ] && [ "$exe" -nt "$script" ] &&
   [ "$exe" -nt "$work/fetched" ] && [ -f "$diff_exe" ] && [ "$diff_exe" -nt "$script" ]; then
  echo "bspatch.exe, bsdiff.exe: up to date"
  exit 0
fi

fetch_debian_sources "$work" bsdiff bzip2

bsdiff_src=$(find "$work/src" -mindepth 2 -maxdepth 2 -path '*/bsdiff-*/bspatch.c' -printf '%h\n')
bzip2_src=$(find "$work/src" -mindepth 2 -maxdepth 2 -path '*/bzip2-*/bzlib.c' -printf '%h\n')
[ -n "$bsdiff_src" ] && [ -n "$bzip2_src" ] ||
  fail "no unpacked bsdiff and bzip2 sources in $work/src (remove $work and run again)"

echo "bspatch.exe: compiling"
win=$work/win
rm -rf "$win"
mkdir -p "$win"
cp "$bsdiff_src/bspatch.c" "$win/"

# mingw-w64 has no openat or O_DIRECTORY, and Windows does not delete a file that is
# still open: the output is opened by name and closed before it is removed. Files
# are already opened in binary mode (O_BINARY, "rb").
patch --quiet --no-backup-if-mismatch --fuzz=0 -d "$win" -p0 <<'EOF' ||
--- bspatch.c
+++ bspatch.c
@@ -68,15 +68,17 @@
 #endif
 
 static char *newfile;
-static int dirfd = -1;
+static int newfd = -1;
 
 static void
 exit_cleanup(void)
 {
 
-	if (dirfd != -1 && newfile != NULL)
-		if (unlinkat(dirfd, newfile, 0))
-			warn("unlinkat");
+	/* Windows does not delete a file that is still open. */
+	if (newfd != -1)
+		close(newfd);
+	if (newfile != NULL && remove(newfile))
+		warn("remove(%s)", newfile);
 }
 
 static inline off_t
@@ -127,9 +129,8 @@
 {
 	FILE *f, *cpf, *dpf, *epf;
 	BZFILE *cpfbz2, *dpfbz2, *epfbz2;
-	char *directory, *namebuf;
 	int cbz2err, dbz2err, ebz2err;
-	int newfd, oldfd;
+	int oldfd, fd;
 	off_t oldsize, newsize;
 	off_t bzctrllen, bzdatalen;
 	u_char header[HEADER_SIZE], buf[8];
@@ -156,16 +157,9 @@
 	/* open oldfile */
 	if ((oldfd = open(argv[1], O_RDONLY | O_BINARY, 0)) < 0)
 		err(1, "open(%s)", argv[1]);
-	/* open directory where we'll write newfile */
-	if ((namebuf = strdup(argv[2])) == NULL ||
-	    (directory = dirname(namebuf)) == NULL ||
-	    (dirfd = open(directory, O_DIRECTORY)) < 0)
-		err(1, "open %s", argv[2]);
-	free(namebuf);
-	if ((newfile = basename(argv[2])) == NULL)
-		err(1, "basename");
 	/* open newfile */
-	if ((newfd = openat(dirfd, newfile,
+	newfile = argv[2];
+	if ((newfd = open(newfile,
 	    O_CREAT | O_TRUNC | O_WRONLY | O_BINARY, 0666)) < 0)
 		err(1, "open(%s)", argv[2]);
 	atexit(exit_cleanup);
@@ -292,7 +286,11 @@
 		err(1, "fclose(%s)", argv[3]);
 
 	/* Write the new file */
-	if (write(newfd, new, newsize) != newsize || close(newfd) == -1)
+	if (write(newfd, new, newsize) != newsize)
+		err(1, "%s", argv[2]);
+	fd = newfd;
+	newfd = -1;
+	if (close(fd) == -1)
 		err(1, "%s", argv[2]);
 	/* Disable atexit cleanup */
 	newfile = NULL;
EOF
  fail "the Windows changes do not apply to $bsdiff_src/bspatch.c (another bsdiff version?)"

# mingw-w64 has no <err.h>.
cat >"$win/err.h" <<'EOF'
#ifndef ERR_PROGRAM
#define ERR_PROGRAM "bspatch"
#endif
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static inline void vwarn_errno(int with_errno, const char *fmt, va_list ap)
{
	int e = errno;
	fputs(ERR_PROGRAM ": ", stderr);
	if (fmt != NULL)
		vfprintf(stderr, fmt, ap);
	if (with_errno)
		fprintf(stderr, "%s%s", fmt != NULL ? ": " : "", strerror(e));
	fputc('\n', stderr);
}

static inline void warn(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vwarn_errno(1, fmt, ap);
	va_end(ap);
}

__attribute__((noreturn)) static inline void err(int status, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vwarn_errno(1, fmt, ap);
	va_end(ap);
	exit(status);
}

__attribute__((noreturn)) static inline void errx(int status, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vwarn_errno(0, fmt, ap);
	va_end(ap);
	exit(status);
}
EOF

# bzlib.c also holds the compressor, so the whole library goes in. The code
# expects a 64-bit off_t and the C99 printf (%jd).
flags=(-O2 -D_FILE_OFFSET_BITS=64 -D__USE_MINGW_ANSI_STDIO=1 -I"$win" -I"$bzip2_src")
srcs=("$win/bspatch.c")
for f in blocksort huffman crctable randtable compress decompress bzlib; do
  srcs+=("$bzip2_src/$f.c")
done
# In parallel: each file spends most of its second in <windows.h>.
objs=() pids=() ok=1
for src in "${srcs[@]}"; do
  objs+=("$win/$(basename "$src" .c).o")
  "$cc" "${flags[@]}" -c -o "${objs[-1]}" "$src" 2>>"$win/compile.log" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || ok=0; done

# bspatch.exe's version (its Debian package's) and manifest: no elevation, long paths.
windres=${MINGW_WINDRES:-x86_64-w64-mingw32-windres}
bsdiff_version=$(sed -n '1s/^bsdiff (\([^)]*\)).*/\1/p' "$bsdiff_src/debian/changelog")
bzip2_version=$(sed -n '1s/^bzip2 (\([^)]*\)).*/\1/p' "$bzip2_src/debian/changelog")
IFS=. read -r v_major v_minor _ <<<"${bsdiff_version%-*}"
v_commas="${v_major:-0},${v_minor:-0},0,${bsdiff_version##*-}"
cat >"$win/bspatch.manifest" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <assemblyIdentity type="win32" name="bsdiff.bspatch" version="${v_commas//,/.}"
                    processorArchitecture="amd64"/>
  <trustInfo xmlns="urn:schemas-microsoft-com:asm.v3">
    <security>
      <requestedPrivileges>
        <requestedExecutionLevel level="asInvoker" uiAccess="false"/>
      </requestedPrivileges>
    </security>
  </trustInfo>
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>
    </windowsSettings>
  </application>
</assembly>
EOF
cat >"$win/bspatch.rc" <<EOF
#include <winver.h>
1 24 "$win/bspatch.manifest"
VS_VERSION_INFO VERSIONINFO
FILEVERSION $v_commas
PRODUCTVERSION $v_commas
FILEOS VOS_NT_WINDOWS32
FILETYPE VFT_APP
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "Comments", "Built with mingw-w64 from the Debian source packages bsdiff $bsdiff_version and bzip2 $bzip2_version"
      VALUE "FileDescription", "bspatch: applies a bsdiff patch"
      VALUE "FileVersion", "$bsdiff_version"
      VALUE "InternalName", "bspatch"
      VALUE "OriginalFilename", "bspatch.exe"
      VALUE "ProductName", "bsdiff"
      VALUE "ProductVersion", "$bsdiff_version"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
EOF
objs+=("$win/bspatch-res.o")
"$windres" -O coff -o "${objs[-1]}" "$win/bspatch.rc" 2>>"$win/compile.log" || ok=0
if [ $ok -eq 0 ] || ! "$cc" -static -o "$win/bspatch.exe" "${objs[@]}" 2>>"$win/compile.log"; then
  cat "$win/compile.log" >&2
  fail "compiling bspatch.exe failed"
fi
mkdir -p "$(dirname "$exe")"
mv "$win/bspatch.exe" "$exe"
echo "bspatch.exe: $exe"

# bsdiff.exe, for the tests that make patches under Wine, from the same bzip2 objects.
# Windows has no mmap: both files are read into buffers. The patch is written in
# binary mode.
echo "bsdiff.exe: compiling"
cp "$bsdiff_src/bsdiff.c" "$win/"
patch --quiet --no-backup-if-mismatch --fuzz=0 -d "$win" -p0 <<'EOF' ||
--- bsdiff.c
+++ bsdiff.c
@@ -37,9 +37,13 @@
 #include <stdlib.h>
 #include <string.h>
 #include <unistd.h>
-#include <sys/mman.h>
+
+#ifndef O_BINARY
+#define O_BINARY 0
+#endif
 
 #include <limits.h>
+#include <stdint.h>
 
 #ifdef USE_OFF_T
 
@@ -54,6 +58,31 @@
 
 #define MIN(x,y) (((x)<(y)) ? (x) : (y))
 
+/* Windows has no mmap: the whole file in a buffer of its size plus one. */
+static u_char *readfile(const char *name, off_t *size)
+{
+	int fd;
+	u_char *buf;
+	off_t done;
+	int n;
+
+	if ((fd = open(name, O_RDONLY | O_BINARY, 0)) < 0)
+		err(1, "open %s", name);
+	if ((*size = lseek(fd, 0, SEEK_END)) < 0 || lseek(fd, 0, SEEK_SET) != 0)
+		err(1, "lseek %s", name);
+	if (*size > t_off_max)
+		errx(1, "file too large %s", name);
+	if ((buf = malloc(*size + 1)) == NULL)
+		err(1, NULL);
+	for (done = 0; done < *size; done += n) {
+		n = read(fd, buf + done, (unsigned)MIN(*size - done, 1 << 20));
+		if (n <= 0)
+			err(1, "read %s", name);
+	}
+	close(fd);
+	return buf;
+}
+
 static void split(t_off *I,t_off *V,t_off start,t_off len,t_off h)
 {
 	t_off i,j,k,x,tmp,jj,kk;
@@ -209,7 +238,6 @@
 
 int main(int argc,char *argv[])
 {
-	int fd;
 	u_char *old,*new;
 	off_t oldsize,newsize;
 	t_off *I,*V;
@@ -229,20 +257,7 @@
 
 	if(argc!=4) errx(1,"usage: %s oldfile newfile patchfile\n",argv[0]);
 
-	fd = open(argv[1], O_RDONLY,0);
-	if (fd < 0)
-		err(1, "Open %s", argv[1]);
-
-	oldsize = lseek(fd, 0, SEEK_END);
-	if (oldsize < 0)
-		err(1, "seek %s", argv[1]);
-	if (oldsize > t_off_max)
-		err(1, "file too large %s", argv[1]);
-
-	old = mmap(NULL, oldsize, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
-	if (old == MAP_FAILED)
-		err(1, "mmap() %s", argv[1]);
-	close(fd);
+	old = readfile(argv[1], &oldsize);
 
 	if(((I=malloc((oldsize+1)*sizeof(t_off)))==NULL) ||
 		((V=malloc((oldsize+1)*sizeof(t_off)))==NULL)) err(1,NULL);
@@ -253,19 +268,7 @@
 
 	/* Allocate newsize+1 bytes instead of newsize bytes to ensure
 		that we never try to malloc(0) and get a NULL pointer */
-	fd = open(argv[2], O_RDONLY, 0);
-	if (fd < 0)
-		err(1, "open %s", argv[2]);
-	newsize = lseek(fd, 0, SEEK_END);
-	if (newsize == -1)
-		err(1, "lseek %s", argv[2]);
-	if (newsize > t_off_max)
-		err(1, "file too large %s", argv[2]);
-
-	new = mmap(NULL, newsize, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
-	if (new == MAP_FAILED)
-		err(1, "mmap %s", argv[2]);
-	close(fd);
+	new = readfile(argv[2], &newsize);
 
 	if(((db=malloc(newsize+1))==NULL) ||
 		((eb=malloc(newsize+1))==NULL)) err(1,NULL);
@@ -273,7 +276,7 @@
 	eblen=0;
 
 	/* Create the patch file */
-	if ((pf = fopen(argv[3], "w")) == NULL)
+	if ((pf = fopen(argv[3], "wb")) == NULL)
 		err(1, "%s", argv[3]);
 
 	/* Header is
@@ -424,8 +427,8 @@
 	free(db);
 	free(eb);
 	free(I);
-	munmap(old, oldsize);
-	munmap(new, newsize);
+	free(old);
+	free(new);
 
 	return 0;
 }
EOF
  fail "the Windows changes do not apply to $bsdiff_src/bsdiff.c (another bsdiff version?)"
bzip2_objs=()
for obj in "${objs[@]}"; do
  [ "$obj" = "$win/bspatch.o" ] || bzip2_objs+=("$obj")
done
if ! "$cc" "${flags[@]}" -DERR_PROGRAM='"bsdiff"' -c -o "$win/bsdiff.o" "$win/bsdiff.c" \
       2>>"$win/compile.log" ||
   ! "$cc" -static -o "$win/bsdiff.exe" "$win/bsdiff.o" "${bzip2_objs[@]}" 2>>"$win/compile.log"; then
  cat "$win/compile.log" >&2
  fail "compiling bsdiff.exe failed"
fi
mv "$win/bsdiff.exe" "$diff_exe"
echo "bsdiff.exe: $diff_exe"
