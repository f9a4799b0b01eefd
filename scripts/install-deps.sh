#!/usr/bin/env bash
# Installs what building and testing MK needs on Debian 12 (as root); does nothing when all is there.
#   bash scripts/install-deps.sh              all that the build and the tests need
#   bash scripts/install-deps.sh PACKAGE...   only these (scripts/demo.sh names what one Linux library needs)
# Run by another user, it installs nothing and fails when something is missing.
set -euo pipefail

packages=(cmake g++ make python3 libgtest-dev libgmock-dev libbenchmark-dev clang lld
          g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64 xvfb xauth locales valgrind libclang-rt-14-dev
          nftables iproute2 g++-multilib debootstrap debian-archive-keyring
          libssl-dev libssl-dev:i386 python3-cryptography libgnutls30:i386 libgnutls30
          # the OneScript interpreter the tests build (../shared/onescript/README.md)
          mono-devel libnewtonsoft-json-cil-dev patch
          binutils-aarch64-linux-gnu libstdc++-12-dev-arm64-cross libgcc-12-dev-arm64-cross libc6-dev-arm64-cross
          libssl-dev:arm64 qemu-user)
# The ARM64 build is clang's (cmake/linux-aarch64.cmake): Debian's g++-aarch64-linux-gnu conflicts
# with g++-multilib, and apt would remove one for the other.
only_named=0
if [ $# -gt 0 ]; then
  packages=("$@")
  only_named=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run this script as root to install them)" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  # The foreign architectures the missing packages name (wine32:i386, libssl-dev:arm64).
  for p in "${missing[@]}"; do
    case $p in
      *:*)
        arch=${p##*:}
        if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
          dpkg --add-architecture "$arch"
        fi
        ;;
    esac
  done
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A Russian locale, so Cyrillic names survive command lines and Wine uses code page 1251; a
# Japanese and a Chinese one, under which Wine uses the double-byte code pages 932 and 936.
for language in ru_RU ja_JP zh_CN; do
  if [ $only_named -eq 0 ] && ! locale -a 2>/dev/null | grep -qi "^$language\.utf-\?8\$"; then
    if [ "$(id -u)" -eq 0 ]; then
      localedef -i "$language" -f UTF-8 "$language.UTF-8"
    else
      echo "the $language.UTF-8 locale is missing (run this script as root to make it)" >&2
      exit 1
    fi
  fi
done
