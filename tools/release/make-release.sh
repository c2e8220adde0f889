#!/usr/bin/env bash
# Makes a release from a build: the package, its minisign signature and the
# release manifest (latest.json) that the updater reads.
#
# Usage: make-release.sh --program PATH --version X.Y.Z --secret-key FILE
#                        --base-url URL --out DIR [--platform KEY] [--notes TEXT] [--legacy]
#
# The package is a gzip tar archive holding bin/elvent; the manifest names it
# under platforms.<KEY> (default: linux-<machine>) with the Base64 of its
# .minisig file. The secret key must be unencrypted (minisign -G -W) or the
# password is asked for. --legacy signs the file itself instead of its hash
# (small packages only). The program must answer --version with the version.
set -euo pipefail

program="" version="" key="" base="" out="" platform="linux-$(uname -m)" notes="" legacy=()
while (($#)); do
  case "$1" in
    --program) program="$2"; shift 2 ;;
    --version) version="$2"; shift 2 ;;
    --secret-key) key="$2"; shift 2 ;;
    --base-url) base="${2%/}"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --platform) platform="$2"; shift 2 ;;
    --notes) notes="$2"; shift 2 ;;
    --legacy) legacy=(-l); shift ;;
    *) echo "make-release: unknown argument $1" >&2; exit 2 ;;
  esac
done
for v in program version key base out; do
  [ -n "${!v}" ] || { echo "make-release: --${v/key/secret-key} is required" >&2; exit 2; }
done
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+([-+][0-9A-Za-z.+-]+)?$ ]] || { echo "make-release: $version is not a semantic version" >&2; exit 2; }
[ -x "$program" ] || { echo "make-release: $program is not an executable" >&2; exit 2; }
# The program must be the release it is published as: an updater offers any
# version newer than the one it runs, so a mislabelled build is offered again
# after every restart. A program built for another machine must be run through
# an emulator here (binfmt) for the same reason.
said="$("$program" --version 2>/dev/null | head -n 1)" || true
[ "${said##* }" = "$version" ] || {
  echo "make-release: $program says \"$said\", not version $version" >&2; exit 2; }

mkdir -p "$out"
name="elvent-$version-$platform.tar.gz"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/bin"
install -m 0755 "$program" "$stage/bin/elvent"
tar -czf "$out/$name" -C "$stage" --owner=0 --group=0 --numeric-owner bin
# The updater holds a legacy-signed file in memory and refuses it above 4 MiB.
if ((${#legacy[@]})) && [ "$(stat -c %s "$out/$name")" -gt $((4 << 20)) ]; then
  echo "make-release: the package is too large for --legacy" >&2; rm -f "$out/$name"; exit 2
fi

minisign -S "${legacy[@]}" -s "$key" -m "$out/$name" -x "$out/$name.minisig" \
  -t "elvent $version $platform $(date -u +%Y-%m-%dT%H:%M:%SZ)" >/dev/null

signature="$(base64 -w0 "$out/$name.minisig")"
python3 - "$out/latest.json" "$version" "$notes" "$platform" "$base/$name" "$signature" <<'PY'
import json, sys, datetime
path, version, notes, platform, url, signature = sys.argv[1:]
manifest = {
    "version": version,
    "notes": notes,
    "pub_date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
    "platforms": {platform: {"url": url, "signature": signature}},
}
with open(path, "w") as f:
    json.dump(manifest, f, indent=2)
    f.write("\n")
PY
echo "$out/$name"
