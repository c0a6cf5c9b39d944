#!/bin/sh
# Installs the Debian packages quelmo needs to build and test. Idempotent: packages
# already present are skipped, so it is cheap to run before every build.
set -eu
PKGS="build-essential cmake ninja-build pkg-config git
zlib1g-dev libbz2-dev libzstd-dev libfmt-dev libfast-float-dev libips4o-dev
libgtest-dev libbenchmark-dev libparasail-dev
hhsuite-data emboss-data python3 hmmer
samtools chromium kraken2
qemu-user clang libclang-rt-14-dev libomp-14-dev"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing:$missing"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
