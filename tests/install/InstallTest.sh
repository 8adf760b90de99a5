#!/usr/bin/env bash
# cmake --install into a temporary prefix, and the torv-demo launcher against a temporary home:
# the campaign is written once into the user's data folder and the game runs there.
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/torv-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/torv bin/setup bin/torvpak bin/torvmap bin/torvview bin/torvdemo bin/torvmodel bin/torv-demo; do
    [ -x "$prefix/$f" ] || fail "$f is not installed as a program"
done
desktop=$prefix/share/applications/torv.desktop
[ -f "$desktop" ] || fail "no desktop entry"
grep -qx 'Exec=torv-demo' "$desktop" || fail "the desktop entry does not start the launcher"
grep -qx 'Icon=torv' "$desktop" || fail "the desktop entry names no icon"
grep -qx 'Type=Application' "$desktop" || fail "the desktop entry is no application"
icon=$prefix/share/icons/hicolor/128x128/apps/torv.png
[ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the icon is no PNG"
[ "$(od -An -tu1 -j16 -N8 "$icon" | tr -s ' ')" = " 0 0 0 128 0 0 0 128" ] || fail "the icon is not 128 x 128"

# The game stands in as a program that notes where it was started and with what.
mv "$prefix/bin/torv" "$prefix/bin/torv.real"
cat >"$prefix/bin/torv" <<'STUB'
#!/bin/sh
pwd >>"$TORV_TEST_NOTES"
echo "$@" >>"$TORV_TEST_NOTES"
STUB
chmod +x "$prefix/bin/torv"
export TORV_TEST_NOTES=$work/notes

home=$work/home
mkdir -p "$home"
env -u XDG_DATA_HOME HOME="$home" "$prefix/bin/torv-demo" one two
data=$home/.local/share/torv
[ -f "$data/data/data.pak" ] || fail "the campaign is not in $data"
[ -f "$data/maps/11map.dat" ] || fail "the maps are not in $data"
[ ! -e "$data/setup.dat" ] || fail "a setup.dat was made: the settings dialog would not open"
[ "$(sed -n 1p "$TORV_TEST_NOTES")" = "$(readlink -f "$data")" ] || fail "the game did not run in $data"
[ "$(sed -n 2p "$TORV_TEST_NOTES")" = "one two" ] || fail "the arguments were not passed on"
ls -A "$data" | grep -q '^\.demo\.' && fail "a staging folder was left behind"

# A second start keeps what is there: the player's files and the campaign are not written again.
echo "the player's settings" >"$data/setup.dat"
touch -d '2001-01-01' "$data/data/data.pak"
env -u XDG_DATA_HOME HOME="$home" "$prefix/bin/torv-demo"
[ "$(cat "$data/setup.dat")" = "the player's settings" ] || fail "setup.dat was touched"
[ "$(date -r "$data/data/data.pak" +%Y)" = 2001 ] || fail "the campaign was written again"

# XDG_DATA_HOME decides where, when it is absolute; a relative one is ignored.
: >"$TORV_TEST_NOTES"
XDG_DATA_HOME=$work/xdg HOME="$home" "$prefix/bin/torv-demo"
[ -f "$work/xdg/torv/data/data.pak" ] || fail "XDG_DATA_HOME was not used"
[ "$(sed -n 1p "$TORV_TEST_NOTES")" = "$(readlink -f "$work/xdg/torv")" ] || fail "the game did not run in XDG_DATA_HOME"
(cd "$work" && XDG_DATA_HOME=relative HOME="$home" "$prefix/bin/torv-demo")
[ ! -e "$work/relative" ] || fail "a relative XDG_DATA_HOME was used"

# The launcher found through PATH, as the desktop starts it.
: >"$TORV_TEST_NOTES"
(cd / && env -u XDG_DATA_HOME HOME="$home" PATH="$prefix/bin:/usr/bin:/bin" torv-demo)
[ "$(sed -n 1p "$TORV_TEST_NOTES")" = "$(readlink -f "$data")" ] || fail "started through PATH it ran elsewhere"
echo "install and launcher: ok"
