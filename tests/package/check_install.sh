#!/usr/bin/env bash
# cmake --install into a staging directory (DESTDIR, prefix /usr), then: the exact list of
# files, the files that name the installed programs, and the validators a distribution runs on
# them (desktop-file-validate, appstreamcli, bash -n and a completion).
#   check_install.sh BUILD_DIR DESKTOP_BUILT(0|1)
set -euo pipefail
build=$1
desktop=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$stage cmake --install "$build" --prefix /usr > "$stage.log" 2>&1 || { cat "$stage.log"; rm -f "$stage.log"; fail "cmake --install"; }
rm -f "$stage.log"

expected=(
  usr/bin/velomaris-headless
  usr/bin/velomaris-set-ftp-password
  usr/lib/systemd/user/velomaris@.service
  usr/share/bash-completion/completions/velomaris-headless
  usr/share/bash-completion/completions/velomaris-set-ftp-password
  usr/share/doc/velomaris-headless/changelog.gz
  usr/share/doc/velomaris-headless/copyright
  usr/share/man/man1/velomaris-headless.1.gz
  usr/share/man/man1/velomaris-set-ftp-password.1.gz
  usr/share/velomaris/checkweb.html
  usr/share/velomaris/checkweb2.html
)
if [ "$desktop" = 1 ]; then
  expected+=(
    usr/bin/velomaris
    usr/share/applications/velomaris.desktop
    usr/share/bash-completion/completions/velomaris
    usr/share/doc/velomaris/changelog.gz
    usr/share/doc/velomaris/copyright
    usr/share/icons/hicolor/scalable/apps/velomaris.svg
    usr/share/man/man1/velomaris.1.gz
    usr/share/metainfo/net.example.Velomaris.metainfo.xml
  )
  for size in 16 24 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/velomaris.png")
  done
fi
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$stage" && find . -type f -o -type l | sed 's|^\./||' | sort) \
  || fail "the installed files differ from the list (< expected, > installed)"

# The unit and the menu entry start the installed programs.
grep -qx 'ExecStart=/usr/bin/velomaris-headless --config %E/velomaris/%i/setfile.ini' \
  "$stage/usr/lib/systemd/user/velomaris@.service" || fail "ExecStart of the unit"
if command -v systemd-analyze > /dev/null; then
  # Only the unit's own syntax: the installed path does not exist on this machine.
  out=$(systemd-analyze --user verify "$stage/usr/lib/systemd/user/velomaris@.service" 2>&1 || true)
  if grep -v 'velomaris-headless' <<< "$out" | grep -qi 'velomaris@'; then
    fail "systemd-analyze: $out"
  fi
fi
# The installed templates are the shipped ones, byte for byte.
src=$(dirname "$0")/../../resources
cmp "$src/checkweb.html" "$stage/usr/share/velomaris/checkweb.html" || fail "checkweb.html"
cmp "$src/checkweb2.html" "$stage/usr/share/velomaris/checkweb2.html" || fail "checkweb2.html"

completion=$stage/usr/share/bash-completion/completions/velomaris-headless
bash -n "$completion" || fail "bash -n $completion"
# What bash offers after "velomaris-headless --o" and "velomaris-set-ftp-password -".
offered=$(bash -c 'source "$1"; COMP_WORDS=(velomaris-headless --o); COMP_CWORD=1
  _velomaris velomaris-headless; echo "${COMPREPLY[*]}"' _ "$completion")
[ "$offered" = "--once" ] || fail "completion of --o gave '$offered'"
offered=$(bash -c 'source "$1"; COMP_WORDS=(velomaris-set-ftp-password --); COMP_CWORD=1
  _velomaris velomaris-set-ftp-password; echo "${COMPREPLY[*]}"' _ "$completion")
[ "$offered" = "--help" ] || fail "completion of the password tool gave '$offered'"

if [ "$desktop" = 1 ]; then
  entry=$stage/usr/share/applications/velomaris.desktop
  desktop-file-validate "$entry" || fail "desktop-file-validate"
  grep -qx 'Exec=/usr/bin/velomaris' "$entry" || fail "Exec of the desktop entry"
  appstreamcli validate --no-net "$stage/usr/share/metainfo/net.example.Velomaris.metainfo.xml" \
    || fail "appstreamcli validate"
  for size in 16 24 32 48 64 128 256; do
    file "$stage/usr/share/icons/hicolor/${size}x${size}/apps/velomaris.png" \
      | grep -q "PNG image data, $size x $size" || fail "icon ${size}x${size}"
  done
fi
echo "installed files, validators and completion: ok"
