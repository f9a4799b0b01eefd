#!/usr/bin/env bash
# Installs what is missing, builds every target and runs every test (Linux and Wine). Run by a
# user other than root (the packages installed), it runs every test that does not need root and
# ends with what it skipped and why: installing packages, the Debian 11 roots (making and
# entering them), network namespaces.
set -euo pipefail
cd "$(dirname "$0")/.."
root=0
[ "$(id -u)" -eq 0 ] && root=1
skipped=()  # the steps of this script left out, with their reason
rm -f build/linux-x64/Testing/results.xml build/asan/Testing/results*.xml  # read at the end
if ! bash scripts/install-deps.sh; then
  [ $root -eq 1 ] && exit 1
  skipped+=("installing what is missing (apt-get needs root): see install-deps above")
fi
export MK_WERROR=ON  # a warning on any toolchain fails the run
bash scripts/build-all.sh
# The Debian 11 roots the old-glibc tests run the Linux hosts in (made once, then kept).
for arch in amd64 i386; do
  if ! bash scripts/old-root.sh $arch >/dev/null; then
    [ $root -eq 1 ] && exit 1
    skipped+=("making the Debian 11 root for $arch (debootstrap needs root)")
  fi
done
status=0
(cd build/linux-x64 && ctest --output-on-failure -j "$(nproc)" --timeout 600 \
  --output-junit "$PWD/Testing/results.xml") || status=$?
# The same Linux tests under AddressSanitizer and UndefinedBehaviorSanitizer, the native host under
# valgrind memcheck, and each fuzzer for a minute.
bash scripts/sanitize.sh build/asan || status=1
bash scripts/valgrind.sh build/linux-x64 || status=1
bash scripts/fuzz.sh 60 build/fuzz || status=1
# The Wine sessions and the virtual display of this checkout outlive the tests: end them.
sh scripts/wine-display.sh stop || true
echo "skipped steps and tests:"
for step in ${skipped[@]+"${skipped[@]}"}; do
  echo "  $step"
done
python3 scripts/skipped-tests.py build/linux-x64/Testing/results.xml build/asan/Testing/results.xml \
  build/asan/Testing/results-host-language.xml || true
exit $status
