#!/usr/bin/env bash
# The files a desktop installs beside the program: the desktop entry and the
# AppStream metadata pass their validators, the toolbar pictures are all in
# the resource file and need no font, and the help pages link only to pages
# and anchors that exist, with nothing fetched from elsewhere. Every language
# of the help has the Japanese pages' files, anchors and links, so the program
# can open any page of any language.
# Usage: desktop_files_test.sh SOURCE_DIR
set -euo pipefail
root=$1

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

desktop-file-validate "$root/data/velloquin.desktop" || fail "velloquin.desktop does not validate"
appstreamcli validate --no-net "$root/data/io.github.velloquin.Velloquin.metainfo.xml" >/dev/null ||
  fail "the metainfo file does not validate"

pictures=$root/src/gui/pictures
listed=$(grep -o '>[^<]*\.svg</file>' "$pictures/pictures.qrc" | sed -E 's/^>(.*)<\/file>$/\1/')
for file in "$pictures"/*.svg; do
  name=$(basename "$file")
  grep -qx "$name" <<<"$listed" || fail "$name is not in pictures.qrc"
  grep -q 'viewBox="0 0 16 16"' "$file" || fail "$name is not drawn on the 16-pixel grid"
  # A <text> element would depend on the fonts of the user's machine.
  ! grep -q '<text' "$file" || fail "$name draws text with a font"
done
for name in $listed; do
  [ -f "$pictures/$name" ] || fail "pictures.qrc lists $name, which does not exist"
done

for page in "$root"/docs/help/*/*.html; do
  folder=$(dirname "$page")
  ! grep -qiE '<script|<iframe|<img|(src|href)="[a-z]+:' "$page" || fail "$page loads or links outside the help"
  grep -q '<meta charset="utf-8">' "$page" || fail "$page does not declare UTF-8"
  for link in $(grep -o 'href="[^"]*"' "$page" | sed -E 's/^href="(.*)"$/\1/'); do
    [[ $link != *:* ]] || continue
    target=${link%%#*}
    anchor=${link#"$target"}
    anchor=${anchor#\#}
    [ -n "$target" ] || target=$(basename "$page")
    if [ ! -f "$folder/$target" ]; then
      fail "${page#"$root"/docs/help/}: $link names a missing file"
    elif [ -n "$anchor" ] && ! grep -q "id=\"$anchor\"" "$folder/$target"; then
      fail "${page#"$root"/docs/help/}: $link names a missing anchor"
    fi
  done
done

ids() { grep -o 'id="[^"]*"' "$1" | sort; }
hrefs() { grep -o 'href="[^"]*"' "$1" | sort; }
for folder in "$root"/docs/help/*/; do
  language=$(basename "$folder")
  for page in "$folder"*.html; do
    grep -q "<html lang=\"$language\">" "$page" || fail "$page does not declare lang=\"$language\""
  done
  [ "$language" != ja ] || continue
  for reference in "$root"/docs/help/ja/*.html; do
    page=$folder$(basename "$reference")
    if [ ! -f "$page" ]; then
      fail "$language has no $(basename "$reference")"
      continue
    fi
    diff <(ids "$reference") <(ids "$page") >/dev/null || fail "$page has other anchors than the Japanese page"
    diff <(hrefs "$reference") <(hrefs "$page") >/dev/null || fail "$page has other links than the Japanese page"
  done
  for page in "$folder"*.html; do
    [ -f "$root/docs/help/ja/$(basename "$page")" ] || fail "$page has no Japanese page"
  done
done
# Kana, kanji or full-width forms left in an English page are text nobody translated.
for page in "$root"/docs/help/en/*.html; do
  ! LC_ALL=C.UTF-8 grep -qP '[\x{3000}-\x{30ff}\x{3400}-\x{9fff}\x{ff00}-\x{ffef}]' "$page" ||
    fail "$page contains Japanese text"
done

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed" >&2; exit 1; fi
echo "all checks passed"
