#!/usr/bin/env bash
# A Debian 11 root (glibc 2.31, as on the older 1C servers) for the old-glibc tests, made once
# with debootstrap from Debian's archive and kept:
#   scripts/old-root.sh amd64|i386                       make the root when missing, print its path
#   scripts/old-root.sh amd64|i386 run PROGRAM ARGS...   run PROGRAM inside it
# Roots live in $MK_OLD_ROOTS (default build/roots; point it outside the clone to share them).
# The archive: $MK_DEBIAN_MIRROR, else the Debian mirror apt uses here, else deb.debian.org,
# else archive.debian.org (where bullseye goes once Debian stops serving it). Needs root (debootstrap, chroot, mounts). Inside,
# the working directory and every absolute path among the arguments are the same as outside
# (their top folders bind-mounted in a private mount namespace, gone when the program ends),
# /proc is mounted, and the network, loopback included, and /etc/hosts are the machine's.
set -euo pipefail
arch=${1:-}
case $arch in amd64|i386) ;; *) echo "usage: $0 amd64|i386 [run PROGRAM ARGS...]" >&2; exit 2 ;; esac
shift
here=$(cd "$(dirname "$0")/.." && pwd)
roots=${MK_OLD_ROOTS:-$here/build/roots}
root=$roots/bullseye-$arch

# Candidate archives, one a line, most likely first.
mirrors() {
  if [ -n "${MK_DEBIAN_MIRROR:-}" ]; then echo "$MK_DEBIAN_MIRROR"; return; fi
  { sed -n 's/^URIs: *\(http[^ ]*\/debian\/\?\)\( .*\)\?$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null
    sed -n 's/^deb  *\(\[[^]]*\]  *\)\?\(http[^ ]*\/debian\/\?\) .*/\2/p' /etc/apt/sources.list 2>/dev/null
    echo http://deb.debian.org/debian
    echo http://archive.debian.org/debian
  } | awk '!seen[$0]++'
}

make_root() {
  [ -x "$root/bin/sh" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "old-root: $root is missing and only root can make it (debootstrap)" >&2
    return 1
  fi
  command -v debootstrap >/dev/null || { echo "old-root: debootstrap is not installed (scripts/install-deps.sh)" >&2; return 1; }
  mkdir -p "$roots"
  exec 9>"$roots/.lock-$arch"
  flock 9
  [ -x "$root/bin/sh" ] && return 0
  rm -rf "$root.tmp"
  local mirror log=$roots/debootstrap-$arch.log
  : >"$log"
  for mirror in $(mirrors); do
    echo "old-root: making $root (debootstrap bullseye $arch from $mirror)" >&2
    if debootstrap --variant=minbase --arch="$arch" bullseye "$root.tmp" "$mirror" >>"$log" 2>&1; then
      mv "$root.tmp" "$root"
      return 0
    fi
    rm -rf "$root.tmp"
  done
  echo "old-root: debootstrap failed, see $log" >&2
  return 1
}

make_root
if [ "${1:-}" != run ]; then
  echo "$root"
  exit 0
fi
shift
[ $# -ge 1 ] || { echo "usage: $0 $arch run PROGRAM [ARGS...]" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then
  echo "old-root: only root can enter $root (unshare, mount, chroot)" >&2
  exit 1
fi

# The top folders to show inside: those of the working directory and of each absolute
# argument (/work for /work/build/mk-run), never one of the root's own system folders. Their
# mount points stay in the root (runs share it at the same time; none may take one away).
folders=$(for a in "$PWD" "$@"; do
    case $a in /*) top=${a#/}; top=${top%%/*} ;; *) continue ;; esac
    case $top in ""|bin|boot|dev|etc|lib|lib32|lib64|libx32|proc|run|sbin|sys|usr|var) continue ;; esac
    [ -d "/$top" ] && printf '/%s\n' "$top"
  done | sort -u)

exec unshare --mount --propagation private -- /bin/bash -c '
  root=$1 folders=$2 work=$3; shift 3
  while IFS= read -r folder; do
    [ -n "$folder" ] || continue
    mkdir -p "$root$folder"
    mount --bind "$folder" "$root$folder"
  done <<<"$folders"
  mount -t proc proc "$root/proc"
  # The machine'"'"'s host names too (a minbase root has no /etc/hosts, so not even localhost).
  [ -e "$root/etc/hosts" ] || : >"$root/etc/hosts"
  mount --bind /etc/hosts "$root/etc/hosts"
  exec chroot "$root" /bin/sh -c "cd \"\$0\" && exec \"\$@\"" "$work" "$@"
' old-root "$root" "$folders" "$PWD" "$@"
