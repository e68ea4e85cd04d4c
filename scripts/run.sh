#!/usr/bin/env bash
# Installs what is missing, builds only the program, and starts it (build/tarsin).
# Tests and benchmarks are left for scripts/test.sh, so the window appears sooner.
set -euo pipefail
cd "$(dirname "$0")/.."

# The window needs a graphical session. Without one, say so before a long
# install and build that would end in "could not connect to display".
no_display() {
  echo "没有可用的图形界面（no graphical session）：$1" >&2
  exit 2
}

# An X display ":N", ":N.S" or "host:N" is reachable when its socket answers:
# the socket file or the abstract socket of the same name, or TCP port 6000+N.
x_display_reachable() {
  local display=$1 host number
  host=${display%%:*}
  number=${display#*:}
  number=${number%%.*}
  [[ $number =~ ^[0-9]+$ ]] || return 1
  if [ -z "$host" ] || [ "$host" = unix ]; then
    [ -S "/tmp/.X11-unix/X$number" ] && return 0
    grep -q " @/tmp/.X11-unix/X$number\$" /proc/net/unix 2>/dev/null && return 0
    return 1
  fi
  timeout 3 bash -c 'exec 3<>"/dev/tcp/$1/$2"' _ "$host" "$((6000 + number))" 2>/dev/null
}

wayland_socket() {
  case $WAYLAND_DISPLAY in
  /*) echo "$WAYLAND_DISPLAY" ;;
  *) echo "${XDG_RUNTIME_DIR:-}/$WAYLAND_DISPLAY" ;;
  esac
}

case ${QT_QPA_PLATFORM:-} in
"" | xcb* | wayland*)
  if [ -n "${WAYLAND_DISPLAY:-}" ] && [ -S "$(wayland_socket)" ]; then
    :
  elif [ -n "${DISPLAY:-}" ]; then
    x_display_reachable "$DISPLAY" ||
      no_display "DISPLAY=$DISPLAY 连接不上（X display $DISPLAY does not answer）"
  elif [ -n "${WAYLAND_DISPLAY:-}" ]; then
    no_display "WAYLAND_DISPLAY 的套接字 $(wayland_socket) 不存在（Wayland socket missing）"
  else
    no_display "DISPLAY 和 WAYLAND_DISPLAY 都没有设置，请在桌面会话中运行（neither DISPLAY nor WAYLAND_DISPLAY is set; run it in a desktop session）"
  fi
  ;;
*) ;; # another Qt platform (offscreen, vnc, ...) was chosen on purpose
esac

bash scripts/install-deps.sh
bash scripts/build.sh --target tarsin
exec ./build/tarsin
