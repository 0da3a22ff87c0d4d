#!/usr/bin/env bash
# The Debian package as a user gets it: built with cpack from this build,
# unpacked into a temporary root (never installed on the machine) and run
# from there, so a file the package misses fails here.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR      (exit 77: skipped)
build=$1
source_dir=$2
velloquin=unused
source "$(dirname "$0")/lib.sh"
skip() { echo "SKIP: $*"; exit 77; }
command -v cpack >/dev/null || skip "cpack is not installed"
command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed"

(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; finish; }
deb=$(ls "$work"/package/velloquin_*_amd64.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { fail "no velloquin_VERSION_amd64.deb"; finish; }
root="$work/root"
dpkg-deb -x "$deb" "$root"

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6printsupport6 libpng16-16 libjpeg62-turbo libtiff6 libexif12 liblcms2-2 \
  libgdk-pixbuf-2.0-0 libheif1 libavif15 libwebp7 heif-gdk-pixbuf libavif-gdk-pixbuf webp-pixbuf-loader librsvg2-common \
  fonts-ipafont-gothic libcups2; do
  case ", $depends," in *", $needed,"*) ;; *) fail "Depends lacks $needed: $depends" ;; esac
done

for file in usr/bin/velloquin usr/lib/velloquin/plugins/tiff.spi usr/lib/velloquin/plugins/gdkpixbuf.spi \
  usr/lib/velloquin/plugins/gdkpixbuf-reader usr/lib/velloquin/plugins/qt/imageformats/libvelloquin_jpeg_writer_plugin.so \
  usr/share/man/man1/velloquin.1 \
  usr/share/doc/velloquin/help/ja/index.html usr/share/doc/velloquin/help/en/index.html \
  usr/share/icons/hicolor/scalable/apps/velloquin.svg usr/share/applications/velloquin.desktop \
  usr/share/metainfo/io.github.velloquin.Velloquin.metainfo.xml; do
  [ -e "$root/$file" ] || fail "the package lacks $file"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/velloquin.desktop" || fail "desktop-file-validate"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.velloquin.Velloquin.metainfo.xml" \
    >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
fi

# The samples print from the unpacked tree: the TIFF through the module in
# ../lib/velloquin/plugins, found from the executable's own folder.
velloquin="$root/usr/bin/velloquin"
run --direct --layout=2x2 --accept='*.*' --output="$work/samples.pdf" "$source_dir/samples"
check "status printing the samples from the package" 0 "$status"
[ -s "$work/stderr" ] && fail "messages: $(cat "$work/stderr")"
check "pages" 2 "$(pages "$work/samples.pdf")"
finish
