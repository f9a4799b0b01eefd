#!/bin/sh
# The one virtual X display every Wine run of this checkout uses.
#   scripts/wine-display.sh start   starts it unless it runs; prints DISPLAY=:N
#   scripts/wine-display.sh stop    ends the Wine sessions of both prefixes, then the display
#   scripts/wine-display.sh status  prints DISPLAY=:N and exits 0 while it runs, else exits 1
# Wine's desktop process takes the display of whichever program starts it and every later
# program of that session shares it: so all runs get the same display that outlives them,
# and a message box can always appear (and be closed by the host's watcher).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
root=${MK_WINE_ROOT:-$here/build/wine}
state=$root/display

running() {
  [ -f "$state" ] || return 1
  pid=$(sed -n 2p "$state")
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = Xvfb ]
}

case "${1:-}" in
  start)
    mkdir -p "$root"
    (
      flock 9
      if ! running; then
        command -v Xvfb >/dev/null || { echo "wine-display: Xvfb is missing (apt-get install xvfb)" >&2; exit 2; }
        rm -f "$state.number"
        setsid Xvfb -displayfd 8 -nolisten tcp -screen 0 1024x768x24 8>"$state.number" 9>&- \
          </dev/null >/dev/null 2>&1 &
        pid=$!
        i=0
        while ! grep -q . "$state.number" 2>/dev/null; do
          i=$((i + 1))
          [ $i -lt 200 ] && kill -0 "$pid" 2>/dev/null || { echo "wine-display: Xvfb did not start" >&2; exit 2; }
          sleep 0.05
        done
        printf ':%s\n%s\n' "$(tr -d '\n' <"$state.number")" "$pid" >"$state"
        rm -f "$state.number"
      fi
    ) 9>"$root/.lock-display"
    echo "DISPLAY=$(sed -n 1p "$state")"
    ;;
  stop)
    for arch in win32 win64; do
      if [ -d "$root/$arch" ]; then
        server=/usr/lib/wine/wineserver32
        [ $arch = win64 ] && server=/usr/lib/wine/wineserver64
        [ -x $server ] || server=wineserver
        WINEPREFIX="$root/$arch" $server -k 2>/dev/null || true
      fi
    done
    if running; then
      kill "$(sed -n 2p "$state")"
    fi
    rm -f "$state"
    ;;
  status)
    running || exit 1
    echo "DISPLAY=$(sed -n 1p "$state")"
    ;;
  *)
    echo "usage: $0 start|stop|status" >&2
    exit 2
    ;;
esac
