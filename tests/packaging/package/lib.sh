# shellcheck shell=bash
# Sourced by each of the package's tests after tests/support/lib.sh: the build folder, the package's
# architecture and ELF machine, the emulator that runs its executables, and the package itself,
# which Package.Build has made.
# usage: . tests/packaging/package/lib.sh BUILD_DIR ARCHITECTURE ELF_MACHINE [EMULATOR...]
build=$(cd "$1" && pwd) arch=$2 machine=$3
shift 3
emulator=("$@")
source_dir=$(cd "$tests_dir/.." && pwd)
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
deb="$build/pelmirad_${version}_${arch}.deb"
[ -f "$deb" ] || fail "there is a package $deb (Package.Build makes it)"
static=0
readelf -l "$build/pelmirad" | grep -q INTERP || static=1

# unpack: the package's control files in $work/control, its files in $work/tree.
unpack() {
  mkdir "$work/control" "$work/tree"
  dpkg-deb -e "$deb" "$work/control"
  dpkg-deb -x "$deb" "$work/tree"
}

# run COMMAND...: COMMAND under the build's emulator, if it has one.
run() {
  ${emulator[@]+"${emulator[@]}"} "$@"
}
