#!/usr/bin/env bash
# Builds the Debian packages from the finished build (cpack -G DEB into BUILD_DIR/package, no
# second build) and runs lintian on them: no error may be left. The warnings and notes left
# are listed in the README ("Install").
#   build_package.sh BUILD_DIR
set -euo pipefail
build=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$build/package"
(cd "$build" && cpack -G DEB) || fail "cpack"
shopt -s nullglob
debs=("$build"/package/*.deb)
[ ${#debs[@]} -gt 0 ] || fail "no package was built"
for deb in "${debs[@]}"; do
  echo "== $(basename "$deb")"
  dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
  # --allow-root: CI runs as root, which lintian otherwise warns about.
  status=0
  report=$(lintian --allow-root --fail-on error --info --display-info "$deb" 2>&1) || status=$?
  echo "$report"
  # 1: a finding at the level of an error; anything else but 0: lintian itself failed.
  [ $status -eq 0 ] || fail "lintian ended with status $status for $(basename "$deb")"
  ! grep -q '^E: ' <<< "$report" || fail "lintian reports errors for $(basename "$deb")"
done
