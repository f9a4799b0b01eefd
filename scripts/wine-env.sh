#!/bin/sh
# Prints the environment for running Windows programs of one bitness under Wine, making the
# prefix first if it is missing:   eval "$(scripts/wine-env.sh x86)"; "$MK_WINE" prog.exe
# Prefixes live in $MK_WINE_ROOT (default <repo>/build/wine): win32/ for x86, win64/ for x64.
# Each is set up once: windows left unmanaged (Managed=N, so a closing window costs no 2 s),
# no crash dialog (AeDebug Auto=0, winedbg disabled), no Mono/Gecko prompts.
set -eu

bits=${1:-}
case "$bits" in
  x86) arch=win32; loader=/usr/lib/wine/wine; server=/usr/lib/wine/wineserver32 ;;
  x64) arch=win64; loader=/usr/lib/wine/wine64; server=/usr/lib/wine/wineserver64 ;;
  *) echo "usage: $0 x86|x64" >&2; exit 2 ;;
esac
[ -x "$server" ] || server=/usr/lib/wine/wineserver
[ -x "$loader" ] || { echo "wine-env: $loader is missing (install wine32:i386 / wine64)" >&2; exit 2; }

here=$(cd "$(dirname "$0")/.." && pwd)
root=${MK_WINE_ROOT:-$here/build/wine}
prefix=$root/$arch

# Every run shares one lasting virtual display (scripts/wine-display.sh says why).
display=$("$here/scripts/wine-display.sh" start)
export "$display"

export WINEPREFIX="$prefix"
export WINEARCH="$arch"
export WINELOADER="$loader"
export WINESERVER="$server"
export WINEDEBUG=-all
# MK_WINE_OVERRIDES: more overrides for one run (a test that disables a system DLL).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d${MK_WINE_OVERRIDES:+;$MK_WINE_OVERRIDES}"

if [ ! -f "$prefix/.mk-ready" ]; then
  mkdir -p "$root"
  (
    flock 9
    if [ ! -f "$prefix/.mk-ready" ]; then
      rm -rf "$prefix"
      "$loader" wineboot -i >/dev/null 2>&1 || true
      "$server" -w
      "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
      "$loader" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 0 /f \
        >/dev/null 2>&1
      "$loader" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f \
        >/dev/null 2>&1
      "$server" -w
      [ -f "$prefix/system.reg" ] || { echo "wine-env: could not make $prefix" >&2; exit 2; }
      touch "$prefix/.mk-ready"
    fi
  ) 9>"$root/.lock-$arch" >&2
fi

cat <<ENV
export WINEPREFIX='$prefix'
export WINEARCH='$arch'
export WINELOADER='$loader'
export WINESERVER='$server'
export WINEDEBUG=-all
export WINEDLLOVERRIDES='$WINEDLLOVERRIDES'
export MK_WINE='$loader'
export $display
ENV
