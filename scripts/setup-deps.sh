#!/bin/sh
# Installs the Debian packages quelmo needs. Idempotent: packages already
# present are skipped, so it is cheap to run before every build.
#   setup-deps.sh [build|all] [--print]
#     build  what configuring without the tests and building the quelmo
#            executable need (make demo)
#     all    (default) also what the unit tests, the end-to-end tests with
#            their peer tools, the sanitizer, fuzz and thread-sanitizer builds
#            and the benchmarks need (make test)
#     --print  print the package names, one a line, instead of installing
set -eu
BUILD_PKGS="build-essential cmake ninja-build
zlib1g-dev libbz2-dev libzstd-dev libfmt-dev libfast-float-dev libips4o-dev"
TEST_PKGS="pkg-config git curl wget aria2
libgtest-dev libbenchmark-dev libparasail-dev
hhsuite-data emboss-data python3 hmmer
samtools chromium kraken2
qemu-user clang libclang-rt-14-dev libomp-14-dev"
set_name=all
print=0
for arg in "$@"; do
  case "$arg" in
    build|all) set_name=$arg ;;
    --print) print=1 ;;
    *) echo "usage: $0 [build|all] [--print]" >&2; exit 2 ;;
  esac
done
PKGS=$BUILD_PKGS
[ "$set_name" = build ] || PKGS="$BUILD_PKGS $TEST_PKGS"
if [ "$print" -eq 1 ]; then
  for p in $PKGS; do echo "$p"; done
  exit 0
fi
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
