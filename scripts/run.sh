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

# Whether the X server at $1 lets this user in. Only a real connection tells:
# the cookie may sit in the desktop user's file (XAUTHORITY) or the server may
# let root in by name (xhost), so no look at files can say it. xdpyinfo asks
# the server; a fresh Debian lacks it, and as root it comes first, alone (a
# small part of what the install brings anyway), so a display that refuses us
# is found before the long install and build.
have_xdpyinfo() {
  command -v xdpyinfo >/dev/null 2>&1 && return 0
  [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1 || return 1
  echo "安装 x11-utils，以检查能否连接图形界面（installing x11-utils to check the display）"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -q --no-install-recommends x11-utils >/dev/null 2>&1 ||
    { apt-get update -q >/dev/null 2>&1 &&
      apt-get install -y -q --no-install-recommends x11-utils >/dev/null 2>&1; } || return 1
  command -v xdpyinfo >/dev/null 2>&1
}

# Empty when the X server at $1 accepts a connection; else its reason, on one
# line ("Authorization required, ...").
x_display_refusal() {
  local answer
  answer=$(timeout 10 xdpyinfo -display "$1" 2>&1 >/dev/null) && return 0
  answer=$(printf '%s\n' "$answer" | grep -v '^[[:space:]]*$' | head -n 1 || true)
  echo "${answer:-unable to open display}"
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
    # Without xdpyinfo (not root, no apt) the socket's answer is all there is to go on.
    if have_xdpyinfo; then
      refusal=$(x_display_refusal "$DISPLAY")
      [ -z "$refusal" ] ||
        no_display "DISPLAY=$DISPLAY 拒绝了连接（$refusal）：以 root 运行时请保留桌面用户的 DISPLAY 和 XAUTHORITY（su -w DISPLAY,XAUTHORITY -），或由桌面用户先执行 xhost +SI:localuser:root（the X server refused this user; see README.md）"
    fi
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
