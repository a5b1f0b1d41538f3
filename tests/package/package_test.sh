#!/usr/bin/env bash
# The packages of `make package`, tried as a user would meet them. Builds both with CPack in a
# scratch folder; unpacks the .deb into an empty root and checks its files, its metadata and
# its dependencies; runs the installed framora-cli there on a generated clip (it must find the
# root's /usr/share/framora as its resource folder); runs lintian (errors fail, warnings are
# shown); and installs the .tar.xz as the self-updater would, as <root>/versions/<version>
# with a current link, unpacked by the self-updater's own code (UNPACK), and asks that
# program where its resource folder is.
#
# Usage: package_test.sh BUILD_DIR UNPACK (a configured and built tree; its unpack_package).
set -euo pipefail
build=$(cd "$1" && pwd)
unpack=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
app_id=org.framora.Framora

step() { printf '== %s\n' "$*"; }
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

step "building the packages with CPack"
if ! (cd "$build" && cpack --config CPackConfig.cmake -B "$scratch/packages") \
  >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  fail "cpack"
fi
deb=$(echo "$scratch"/packages/framora_*.deb)
archive=$(echo "$scratch"/packages/framora-*-linux-*.tar.xz)
[ -f "$deb" ] || fail "no .deb among: $(ls "$scratch/packages")"
[ -f "$archive" ] || fail "no .tar.xz among: $(ls "$scratch/packages")"
version=$(dpkg-deb -f "$deb" Version)
echo "$(basename "$deb") and $(basename "$archive"), version $version"

step "what the .deb installs"
root=$scratch/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/framora usr/bin/framora-cli \
  "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml" \
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  usr/share/man/man1/framora.1.gz usr/share/man/man1/framora-cli.1.gz \
  usr/share/doc/framora/copyright usr/share/doc/framora/changelog.gz; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
[ -d "$root/usr/share/framora/bin/models" ] || fail "the package lacks the resource folder"
for size in 16 22 24 32 48 64 128 256 512; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  file "$icon" | grep -q "PNG image data, $size x $size" || fail "icon $icon: $(file "$icon")"
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for dependency in ffmpeg libwebkit2gtk-4.1-0 libgtk-3-0 libturbojpeg0 libc6; do
  grep -Eq "(^|, )$dependency( |,|$)" <<<"$depends" || fail "Depends lacks $dependency"
done
desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
grep -qx 'Exec=framora %f' "$root/usr/share/applications/$app_id.desktop"
grep -qx 'MimeType=video/mp4;video/x-msvideo;video/vnd.avi;video/quicktime;video/x-matroska;' \
  "$root/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml"
for program in framora framora-cli; do
  zcat "$root/usr/share/man/man1/$program.1.gz" | grep -q "^\.TH \"\?${program^^}" ||
    fail "$program.1 is no man page"
done
zcat "$root/usr/share/man/man1/framora-cli.1.gz" | grep -q 'doctor' || fail "framora-cli.1 lacks doctor"

step "the installed programs"
[ "$("$root/usr/bin/framora" --version)" = "framora $version" ] || fail "framora --version"
doctor=$("$root/usr/bin/framora-cli" doctor)
echo "$doctor"
grep -qx "resource folder: *$root/usr/share/framora" <<<"$doctor" ||
  fail "the installed framora-cli does not use $root/usr/share/framora"
# The upscaler and its six models travel only when `make upscaler` put them in the build.
if [ -x "$build/realesrgan-ncnn-vulkan" ]; then
  grep -qx "upscaler: *$root/usr/lib/framora/realesrgan-ncnn-vulkan" <<<"$doctor" ||
    fail "the .deb's upscaler is not found by the installed framora-cli"
  models=6
  grep -Eq "(^|, )libvulkan1( |,|$)" <<<"$depends" || fail "Depends lacks libvulkan1"
else
  grep -qx "upscaler: *not found: the CPU fallback will be used" <<<"$doctor" || fail "upscaler line"
  models=0
fi
grep -qx "upscaler models: *$root/usr/share/framora/bin/models ($models files)" <<<"$doctor" ||
  fail "models line"
ffmpeg -hide_banner -loglevel error -f lavfi -i "color=c=red:s=64x48:r=15:d=2" \
  -f lavfi -i "color=c=blue:s=64x48:r=15:d=2" \
  -filter_complex "[0:v][1:v]concat=n=2:v=1:a=0,format=yuv420p[v]" -map "[v]" \
  -c:v libx264 -preset ultrafast "$scratch/clip.mp4"
result=$("$root/usr/bin/framora-cli" extract "$scratch/clip.mp4" -o "$scratch/out" --csv 2>/dev/null)
echo "$result"
[ "$(wc -l <<<"$result")" -eq 3 ] || fail "two scenes expected"
for picture in scene_001_00-00-00.07.jpg scene_002_00-00-02.07.jpg; do
  file "$scratch/out/clip/$picture" | grep -q 'JPEG image data' || fail "no picture $picture"
done

step "lintian"
lintian_status=0
lintian --tag-display-limit 0 --display-info "$deb" >"$scratch/lintian.txt" 2>&1 || lintian_status=$?
cat "$scratch/lintian.txt"
if grep -q '^E: ' "$scratch/lintian.txt"; then
  fail "lintian reports errors"
fi
echo "lintian: $(grep -c '^W: ' "$scratch/lintian.txt" || true) warnings, exit status $lintian_status"

step "the self-contained archive, installed as the self-updater does"
if tar -tJf "$archive" | grep -Eq '^/|(^|/)\.\.(/|$)'; then
  fail "the archive holds absolute names or .."
fi
tar -tJf "$archive" | grep -Eqx '(\./)?bin/framora' || fail "the archive lacks bin/framora"
if tar -tJf "$archive" | grep -Eq '^(\./)?usr/'; then
  fail "the archive's names are not relative to the program folder"
fi
opt=$scratch/opt/framora
mkdir -p "$opt/versions/$version"
"$unpack" "$archive" "$opt/versions/$version" || fail "the self-updater refuses the archive"
ln -s "versions/$version" "$opt/current"
[ -x "$opt/current/bin/framora" ] || fail "bin/framora is not executable"
doctor=$("$opt/current/bin/framora-cli" doctor)
echo "$doctor"
grep -qx "resource folder: *$opt/versions/$version/share/framora" <<<"$doctor" ||
  fail "the self-contained framora-cli does not use its own share/framora"
if [ "$models" -eq 6 ]; then
  grep -qx "upscaler: *$opt/versions/$version/lib/framora/realesrgan-ncnn-vulkan" <<<"$doctor" ||
    fail "the archive's upscaler is not found"
fi

echo "package test: all checks passed"
