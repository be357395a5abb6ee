#!/usr/bin/env bash
# Compares two release folders made by tools/release.sh. Says "identical" when their SHA256SUMS
# agree, which cover every file but the apt repository's signatures; those differ on every run, so
# each is checked against its own release's Release and keyring instead. Otherwise it names each
# file that differs and, within it, the member that differs: with diffoscope when it is installed,
# else by listing the members of the package's archives and tarballs and the sections of the
# executables, each with its checksum.
# usage: tools/compare_releases.sh DIST_A DIST_B   (exit 0 identical, 1 different or a bad
#   signature, 2 bad usage)
set -euo pipefail
[ $# -eq 2 ] && [ -f "$1/SHA256SUMS" ] && [ -f "$2/SHA256SUMS" ] || {
  echo "usage: compare_releases.sh DIST_A DIST_B (two folders with a SHA256SUMS file)" >&2
  exit 2
}
a=$(cd "$1" && pwd) b=$(cd "$2" && pwd)
cd "$(dirname "$0")/.."
. tools/processes.sh
export LC_ALL=C

# The repository's signatures differ on every run: SHA256SUMS leaves them out, and each is checked
# instead against its own release's Release, with the key the release publishes.
signatures() { # DIR
  local keyring=$1/pelmirad-archive-keyring.gpg file good=0
  for file in InRelease Release.gpg; do
    [ -f "$1/$file" ] || continue
    good=0
    if [ "$file" = InRelease ]; then
      gpgv --keyring "$keyring" --output - "$1/InRelease" 2>/dev/null | cmp -s - "$1/Release" &&
        good=1
    else
      gpgv --keyring "$keyring" "$1/Release.gpg" "$1/Release" 2>/dev/null && good=1
    fi
    if [ "$good" = 1 ]; then
      echo "not compared, as signatures differ on every run: $1/$file, a good signature of its Release"
    else
      echo "bad signature: $1/$file does not verify against its Release and keyring"
      bad_signature=1
    fi
  done
}
bad_signature=0
signatures "$a"
signatures "$b"
if cmp -s "$a/SHA256SUMS" "$b/SHA256SUMS"; then
  echo "identical: $(wc -l <"$a/SHA256SUMS") files"
  exit "$bad_signature"
fi
make_scratch compare

# sums DIR: a line per file under DIR, its checksum and path, sorted by path.
sums() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }

# elf_sections FILE OUT: a line per section of an executable, its checksum and name.
elf_sections() {
  local section
  : >"$2"
  for section in $(readelf -S -W "$1" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\) .*/\1/p'); do
    [ "$section" = NULL ] && continue
    # readelf reads the executables of every machine the release builds for.
    echo "$(readelf -x "$section" "$1" 2>&1 | sha256sum | cut -d' ' -f1) $section" >>"$2"
  done
}

# unpacked NAME DIR_A DIR_B: the members of two unpacked archives whose contents differ.
unpacked() {
  local member
  diff <(sums "$2") <(sums "$3") | sed -n 's|^< [0-9a-f]*  *\./||p' |
    while read -r member; do
      if [ -f "$3/$member" ]; then
        members "$1/$member" "$2/$member" "$3/$member"
      else
        echo "only in $a: $1/$member"
      fi
    done || true  # diff's status 1 only says that there were differences
}

# members NAME FILE_A FILE_B: names what differs between two files of one kind, at every level.
members() {
  local name=$1 x=$2 y=$3 work
  if cmp -s "$x" "$y"; then return 0; fi
  echo "differs: $name"
  work=$(mktemp -d "$scratch/member-XXXXXX")
  mkdir "$work/a" "$work/b"
  case "${name##*/}" in
    *.deb)
      (cd "$work/a" && ar x "$x")
      (cd "$work/b" && ar x "$y")
      unpacked "$name" "$work/a" "$work/b"
      ;;
    *.tar* | *.tgz)
      tar -x -f "$x" -C "$work/a"
      tar -x -f "$y" -C "$work/b"
      # Names, modes, owners and times as the archive records them.
      diff <(tar -t -v --full-time --numeric-owner -f "$x") \
        <(tar -t -v --full-time --numeric-owner -f "$y") |
        sed -n "s|^\([<>]\) |  \1 $name: |p" || true
      unpacked "$name" "$work/a" "$work/b"
      ;;
    *)
      if [ "$(head -c 4 "$x")" = $'\x7fELF' ]; then
        elf_sections "$x" "$work/a.sections"
        elf_sections "$y" "$work/b.sections"
        diff "$work/a.sections" "$work/b.sections" | sed -n "s|^< [0-9a-f]* |  section differs: $name |p" || true
      else
        cmp "$x" "$y" 2>&1 | sed 's/^/  /' || true
      fi
      ;;
  esac
}

# Files in one release and not the other, then the files in both whose checksums differ.
diff <(cut -c 67- "$a/SHA256SUMS") <(cut -c 67- "$b/SHA256SUMS") |
  sed -n "s|^< |only in $a: |p; s|^> |only in $b: |p" || true
while read -r sum file; do
  other=$(awk -v f="$file" 'substr($0, 67) == f { print $1 }' "$b/SHA256SUMS")
  [ -n "$other" ] && [ "$other" != "$sum" ] || continue
  if command -v diffoscope >/dev/null; then
    echo "differs: $file"
    diffoscope --text - "$a/$file" "$b/$file" | head -n 200 || true
  else
    members "$file" "$a/$file" "$b/$file"
  fi
done < <(sed 's/  / /' "$a/SHA256SUMS")
exit 1
