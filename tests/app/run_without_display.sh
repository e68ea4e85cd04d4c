#!/usr/bin/env bash
# scripts/run.sh checks for a graphical session before it installs or builds
# anything: without one it ends at once with one line that says what is
# missing; with one it goes on. It runs on a copy whose install, build and
# program only leave a mark.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/build" "$work/runtime"
cp "$source_dir/scripts/run.sh" "$work/scripts/run.sh"
for step in install-deps build; do
  printf '#!/usr/bin/env bash\necho %s >> "%s/marks"\n' "$step" "$work" > "$work/scripts/$step.sh"
done
printf '#!/usr/bin/env bash\necho program >> "%s/marks"\n' "$work" > "$work/build/tarsin"
chmod +x "$work/build/tarsin"

# An X display number with neither a socket file nor an abstract socket.
free=900
while [ -e "/tmp/.X11-unix/X$free" ] || grep -q " @/tmp/.X11-unix/X$free\$" /proc/net/unix; do
  free=$((free + 1))
done

failures=0
# name | environment | expected words in the line
cases=(
  "nothing set||DISPLAY 和 WAYLAND_DISPLAY 都没有设置"
  "X display that does not answer|DISPLAY=:$free|DISPLAY=:$free 连接不上"
  "X display of another host that does not answer|DISPLAY=127.0.0.1:$free|DISPLAY=127.0.0.1:$free 连接不上"
  "malformed X display|DISPLAY=nonsense|DISPLAY=nonsense 连接不上"
  "Wayland socket missing|WAYLAND_DISPLAY=wayland-9 XDG_RUNTIME_DIR=$work/runtime|$work/runtime/wayland-9 不存在"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name environment expected <<<"$row"
  rm -f "$work/marks" "$work/err"
  start=$(date +%s)
  code=0
  # shellcheck disable=SC2086
  env -i PATH="$PATH" HOME="$work" $environment timeout 30 bash "$work/scripts/run.sh" >/dev/null 2>"$work/err" || code=$?
  elapsed=$(($(date +%s) - start))
  lines=$(wc -l <"$work/err")
  if [ $code -eq 0 ] || [ $code -eq 124 ]; then
    echo "FAIL $name: exit code $code"; failures=$((failures + 1))
  elif ! grep -qF "$expected" "$work/err" || [ "$lines" -ne 1 ]; then
    echo "FAIL $name: expected one line with '$expected', got:"; cat "$work/err"; failures=$((failures + 1))
  elif [ -e "$work/marks" ]; then
    echo "FAIL $name: went on to $(tr '\n' ' ' <"$work/marks")"; failures=$((failures + 1))
  elif [ $elapsed -gt 10 ]; then
    echo "FAIL $name: took $elapsed s"; failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
done

# With a display that answers, it installs, builds and starts the program.
rm -f "$work/marks"
env -i PATH="$PATH" HOME="$work" xvfb-run -a bash "$work/scripts/run.sh" >/dev/null 2>"$work/err" || true
if [ "$(tr '\n' ' ' <"$work/marks" 2>/dev/null)" != "install-deps build program " ]; then
  echo "FAIL X display that answers: marks '$(cat "$work/marks" 2>/dev/null)'"; cat "$work/err"; failures=$((failures + 1))
else
  echo "ok   X display that answers"
fi
# A display that answers but refuses this user (no cookie for a server that asks
# for one, as after `su -`): said before the install, as for one that does not answer.
rm -f "$work/marks" "$work/err"
code=0
env -i PATH="$PATH" HOME="$work" xvfb-run -a bash -c \
  'env -i PATH="$PATH" HOME="$HOME" DISPLAY="$DISPLAY" XAUTHORITY="$1/no-cookie" timeout 30 bash "$1/scripts/run.sh"' \
  _ "$work" >/dev/null 2>"$work/err" || code=$?
if [ $code -ne 2 ] || [ "$(wc -l <"$work/err")" -ne 1 ] || ! grep -qF "拒绝了连接（Authorization required" "$work/err"; then
  echo "FAIL X display that refuses this user: exit code $code, said:"; cat "$work/err"; failures=$((failures + 1))
elif [ -e "$work/marks" ]; then
  echo "FAIL X display that refuses this user: went on to $(tr '\n' ' ' <"$work/marks")"; failures=$((failures + 1))
else
  echo "ok   X display that refuses this user"
fi
[ $failures -eq 0 ]
