#!/usr/bin/env bash
# `cmake --install` of the built tree into a temporary prefix, then the desktop's own lookups on a
# project file, with that prefix as the only data folder: its MIME type (gio and xdg-mime), the
# applications registered for it, the thumbnailer by the freedesktop thumbnailer rules, and the
# preview from the file manager ("Open with" and the context-menu action), which writes the
# preview PDF and hands it to the PDF viewer (a stub xdg-open that notes what it was given).
set -euo pipefail
build=$1
make_class=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$work/prefix"
env -u DESTDIR cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "install: $(cat "$work/install.log")"
for f in bin/zervikon bin/zervikon-preview bin/zervikon-thumbnailer bin/zervikon-qwen \
         share/applications/nl.velmora.zervikon.desktop share/applications/nl.velmora.zervikon.preview.desktop \
         share/kio/servicemenus/nl.velmora.zervikon.preview.desktop share/mime/packages/nl.velmora.zervikon.xml \
         share/thumbnailers/nl.velmora.zervikon.thumbnailer share/icons/hicolor/scalable/apps/nl.velmora.zervikon.svg \
         share/mime/mime.cache; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done

# A desktop session that knows only this prefix.
stubs="$work/stubs"
mkdir -p "$stubs" "$work/home"
cat >"$stubs/xdg-open" <<STUB
#!/bin/sh
echo "\$1" >> "$work/opened"
STUB
chmod +x "$stubs/xdg-open"
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" \
       XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_DIRS="$prefix/share" XDG_CONFIG_DIRS="$work/home/etc" \
       PATH="$prefix/bin:$stubs:$PATH"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION
project="$work/Klas 4b.zervik"
env -u QT_QPA_PLATFORM "$make_class" "$project" >/dev/null 2>&1 || fail "zervikon-make-class could not write the project"

type=$(xdg-mime query filetype "$project")
[ "$type" = application/x-zervikproject ] || fail "xdg-mime says $type"
type=$(gio info -a standard::content-type "$project" | sed -n 's/^ *standard::content-type: //p')
[ "$type" = application/x-zervikproject ] || fail "gio says $type"
apps=$(gio mime application/x-zervikproject)
echo "$apps" | grep -q 'nl.velmora.zervikon.desktop' || fail "gio lists no app: $apps"
echo "$apps" | grep -q 'nl.velmora.zervikon.preview.desktop' || fail "gio lists no preview: $apps"

# A field of the group `group` of a desktop file.
field() { awk -v group="$2" -v key="$3" '
  /^\[/ { inside = ($0 == "[" group "]") } inside && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$1"; }

# The thumbnailer as the freedesktop rules find it: the first entry in the data folders whose
# MimeType holds the type, its Exec with %s, %i and %o filled in.
entry=""
for t in "$prefix"/share/thumbnailers/*.thumbnailer; do
  field "$t" "Thumbnailer Entry" MimeType | tr ';' '\n' | grep -qx application/x-zervikproject && entry=$t && break
done
[ -n "$entry" ] || fail "no thumbnailer for the type"
command -v "$(field "$entry" "Thumbnailer Entry" TryExec)" >/dev/null || fail "the thumbnailer's TryExec is not on the PATH"
exec_line=$(field "$entry" "Thumbnailer Entry" Exec)
read -r -a words <<<"$exec_line"
args=()
for w in "${words[@]}"; do
  case "$w" in %s) args+=(256) ;; %i) args+=("$project") ;; %o) args+=("$work/thumbnail.png") ;; *) args+=("$w") ;; esac
done
"${args[@]}" || fail "the thumbnailer failed: $exec_line"
[ "$(head -c 8 "$work/thumbnail.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "no PNG thumbnail"

# "Open with" Zervikon-voorvertoning: gio launches the entry with the file.
gio launch "$prefix/share/applications/nl.velmora.zervikon.preview.desktop" "$project" 2>"$work/launch.err" ||
  fail "gio launch: $(cat "$work/launch.err")"
for _ in $(seq 100); do [ -s "$work/opened" ] && break; sleep 0.1; done
[ -s "$work/opened" ] || fail "the preview was not handed to a viewer: $(cat "$work/launch.err")"
pdf=$(head -n 1 "$work/opened")
[ "$(head -c 5 "$pdf")" = "%PDF-" ] || fail "the viewer got no PDF: $pdf"
case "$pdf" in "$XDG_CACHE_HOME"/zervikon/voorvertoningen/*) ;; *) fail "the preview is not in the cache: $pdf" ;; esac

# The file manager's context-menu action runs its Exec with the file.
menu="$prefix/share/kio/servicemenus/nl.velmora.zervikon.preview.desktop"
field "$menu" "Desktop Entry" MimeType | tr ';' '\n' | grep -qx application/x-zervikproject || fail "the action is not for the type"
[ "$(field "$menu" "Desktop Action preview" Name)" = "Voorvertoning tonen" ] || fail "the action has another name"
action=$(field "$menu" "Desktop Action preview" Exec)
rm -f "$work/opened" "$pdf"
read -r -a words <<<"$action"
args=()
for w in "${words[@]}"; do [ "$w" = %f ] && args+=("$project") || args+=("$w"); done
"${args[@]}" || fail "the action failed: $action"
[ "$(head -n 1 "$work/opened")" = "$pdf" ] && [ "$(head -c 5 "$pdf")" = "%PDF-" ] || fail "the action did not open the preview"

# Without a viewer the action says so and keeps the preview.
rm -f "$stubs/xdg-open"
status=0
PATH="$prefix/bin" "${args[@]}" 2>"$work/noviewer.err" || status=$?
[ "$status" -eq 3 ] || fail "without a viewer the action exited with $status"
grep -q "no PDF viewer" "$work/noviewer.err" || fail "without a viewer nothing was said"
echo "install: ok"
