#!/usr/bin/env bash
# The Debian package of this build: built with cpack, its files listed, unpacked into a temporary
# root, its metainfo validated, and the launcher from the unpacked tree writing the campaign into a
# temporary home.
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/torv-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >cpack.log 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack wrote no .deb"
[ "$(dpkg-deb -f "$deb" Package)" = torv ] || fail "the package is not called torv"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "the package is not in section games"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libfltk fonts-dejavu-core; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

# Every file the package holds, and nothing else.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's#^\./#/#' | sort >"$work/files"
sort >"$work/expected" <<'LIST'
/usr/bin/setup
/usr/bin/torv
/usr/bin/torv-demo
/usr/bin/torvdemo
/usr/bin/torvmap
/usr/bin/torvmodel
/usr/bin/torvpak
/usr/bin/torvview
/usr/share/applications/torv.desktop
/usr/share/icons/hicolor/128x128/apps/torv.png
/usr/share/metainfo/org.torv.torv.metainfo.xml
/usr/share/torv/editor/GameConfig.cfg
/usr/share/torv/editor/PLACEMENT.md
/usr/share/torv/editor/torv.fgd
LIST
diff -u "$work/expected" "$work/files" || fail "the package's files differ from the list"

root=$work/root
dpkg-deb -x "$deb" "$root"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.torv.torv.metainfo.xml" \
    || fail "the metainfo does not validate"
grep -qx 'Exec=torv-demo' "$root/usr/share/applications/torv.desktop" || fail "the desktop entry does not start the launcher"
for f in "$root"/usr/bin/*; do [ -x "$f" ] || fail "$f is not a program"; done

# The unpacked launcher writes the campaign into the user's data folder; the game stands in as a
# program that notes where it was started.
mv "$root/usr/bin/torv" "$root/usr/bin/torv.real"
printf '#!/bin/sh\npwd >"$TORV_TEST_NOTES"\n' >"$root/usr/bin/torv"
chmod +x "$root/usr/bin/torv"
export TORV_TEST_NOTES=$work/notes
home=$work/home
mkdir -p "$home"
env -u XDG_DATA_HOME HOME="$home" "$root/usr/bin/torv-demo"
data=$home/.local/share/torv
for f in data/data.pak data/objects.pak data/textures.pak maps/11map.dat maps/71map.dat; do
    [ -f "$data/$f" ] || fail "the installed torvdemo did not write $f"
done
[ "$(cat "$TORV_TEST_NOTES")" = "$(readlink -f "$data")" ] || fail "the game did not run in $data"
# The game itself runs from the unpacked tree: it needs no library the package does not name.
ldd "$root/usr/bin/torv.real" | grep -q 'not found' && fail "the game misses a library"
ldd "$root/usr/bin/setup" | grep -q 'not found' && fail "the settings dialog misses a library"
echo "package ok: $(basename "$deb"), $(wc -l <"$work/files") files"
