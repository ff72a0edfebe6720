#!/usr/bin/env bash
# The real program under Xvfb with two simulated cameras and [RTSP] switched on in a
# settings file written by hand (readable by all): the file is made private, FFmpeg
# finds each open camera's H.264 at its size by number and by name, a wrong password
# is refused and logged, and the recordings go on. Only 127.0.0.1 is used.
# Usage: restream_e2e.sh <OrvexClient> <source folder>; run by CTest under xvfb-run.
set -euo pipefail
program=$1
source=$2
bound_s=90

source "$source/tests/ui/e2e_home.sh" "$program" "$source" 2
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '[CFG]\nRecordDir=%s/rec\n[RTSP]\nEnabled=1\nAddress=127.0.0.1\nPort=%s\nUser=viewer\nPassword=s3cret\n' \
    "$home" "$port" >"$home/bin/OrvexCfg.ini"
chmod 644 "$home/bin/OrvexCfg.ini"

"$home/bin/OrvexClient" >"$home/run.log" 2>&1 &
pid=$!
url=rtsp://viewer:s3cret@127.0.0.1:$port
probe() { timeout 30 ffprobe -v error -rtsp_transport tcp -select_streams v:0 \
    -show_entries stream=codec_name,width,height -of csv=p=0 "$1" 2>&1 || true; }
# The cameras open a few seconds after the start: ask for at most 60 s.
got=
for ((i = 0; i < 60; i++)); do
    got=$(probe "$url/cam1")
    [ "$got" = "h264,640,480" ] && break
    sleep 1
done
log=$(find "$home/bin/Log" -name '*.log' | head -1)
[ "$got" = "h264,640,480" ] || fail "cam1 gave: $got"
[ "$(probe "$url/%E5%90%8E%E9%97%A8")" = "h264,640,480" ] || fail "后门 by name is not offered"
[ "$(stat -c %a "$home/bin/OrvexCfg.ini")" = 600 ] || fail "the file with the password stays readable by others"
probe "rtsp://viewer:wrong@127.0.0.1:$port/cam1" | grep -q 401 || fail "a wrong password was not refused"
probe "$url/cam3" | grep -q 404 || fail "a camera not in the list was found"

stop_program "$bound_s"
grep -q "网络串流已启动, 监听 127.0.0.1:$port" "$log" || fail "the start is not logged"
grep -q "网络串流: 来自 127.0.0.1 的登录失败" "$log" || fail "the failed login is not logged"
for camera in 前门 后门; do
    grep -q "录像停止 $camera, 写入 [1-9][0-9]* 字节, 丢弃 0 字节" "$log" ||
        fail "$camera recorded nothing or dropped bytes"
done
echo "PASS"
