#!/usr/bin/env bash
# Makes the folder that holds a release's Debian packages a flat apt repository: Packages and
# Packages.gz list every package in it, sorted by file name, Sources and Sources.gz its source
# package where it holds one, and Release holds their checksums,
# dated at SOURCE_DATE_EPOCH (now where it is unset), so that the same packages give the same
# bytes. With a key, Release is signed as InRelease and Release.gpg, and the key's public part is
# written beside them as pelmirad-archive-keyring.gpg, the binary keyring that a source's
# Signed-By names. The signatures differ on every run; the index files do not.
# usage: tools/apt_repository.sh DIR [KEY]
#   KEY: the fingerprint of a key in the releaser's own gpg (default: PELMIRAD_SIGNING_KEY);
#   without one the repository is unsigned, which apt refuses, and the script says so.
set -euo pipefail
[ $# -ge 1 ] && [ -d "$1" ] || {
  echo "usage: apt_repository.sh DIR [KEY]" >&2
  exit 2
}
dir=$1 key=${2:-${PELMIRAD_SIGNING_KEY:-}}
export LC_ALL=C TZ=UTC
command -v apt-ftparchive >/dev/null || {
  echo "apt_repository.sh: no apt-ftparchive (package apt-utils)" >&2
  exit 1
}
cd "$dir"
ls ./*.deb >/dev/null 2>&1 || {
  echo "apt_repository.sh: $dir holds no .deb" >&2
  exit 1
}
rm -f Packages Packages.gz Release InRelease Release.gpg pelmirad-archive-keyring.gpg

# apt-ftparchive lists the packages in the order the folder gives them, which differs between
# file systems: the paragraphs are sorted by their file's name.
apt-ftparchive packages . |
  awk 'BEGIN { RS = ""; FS = "\n" }
    { for (i = 1; i <= NF; i++) if ($i ~ /^Filename: /) name = substr($i, 11)
      gsub(/\n/, "\001"); print name "\t" $0 }' |
  sort | cut -f 2- | awk '{ gsub(/\001/, "\n"); print; print "" }' >Packages
gzip -9n <Packages >Packages.gz
# The source package too, where the folder holds one, for a deb-src line of the same repository.
rm -f Sources Sources.gz
if ls ./*.dsc >/dev/null 2>&1; then
  apt-ftparchive sources . >Sources
  gzip -9n <Sources >Sources.gz
fi

architectures=$(for deb in ./*.deb; do dpkg-deb -f "$deb" Architecture; done | sort -u | xargs)
date=$(date -u -R -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}")
# Written elsewhere first: apt-ftparchive would hash its own half-written output.
release=$(mktemp)
trap 'rm -f "$release"' EXIT
apt-ftparchive \
  -o APT::FTPArchive::Release::Origin=pelmirad \
  -o APT::FTPArchive::Release::Label=pelmirad \
  -o APT::FTPArchive::Release::Suite=stable \
  -o APT::FTPArchive::Release::Architectures="$architectures" \
  -o APT::FTPArchive::Release::Description="pelmirad, a heard-list beacon for LinBPQ" \
  -o APT::FTPArchive::Release::Date="$date" \
  release . >"$release"
cp "$release" Release
chmod 0644 Release

if [ -z "$key" ]; then
  echo "apt_repository.sh: the repository is UNSIGNED: no key was named (PELMIRAD_SIGNING_KEY)," \
    "and apt refuses an unsigned repository" >&2
  exit 0
fi
# The named key itself ("!"), not a subkey gpg would pick.
gpg --batch --yes --local-user "$key!" --clearsign --output InRelease Release
gpg --batch --yes --local-user "$key!" --armor --detach-sign --output Release.gpg Release
gpg --batch --yes --export --export-options export-minimal "$key" >pelmirad-archive-keyring.gpg
[ -s pelmirad-archive-keyring.gpg ] || {
  echo "apt_repository.sh: gpg has no public key $key" >&2
  exit 1
}
chmod 0644 InRelease Release.gpg pelmirad-archive-keyring.gpg
echo "apt repository signed by $(gpg --batch --with-colons --fingerprint "$key" |
  awk -F: '/^fpr/ { print $10; exit }')"
