#!/usr/bin/env bash
# The LV2 bundle in Debian's own LV2 tools.
#   lv2_tools_test.sh CHECK LV2_PATH BUILD_DIR
# CHECK:
#   validate  lv2_validate (lv2-dev, with sordi's sord_validate) finds 0 errors
#   tools     lv2ls lists the plug-in; lv2info its ports, symbols, units and presets
#   exports   the DSP object exports only lv2_descriptor and needs only the C/C++
#             runtime; the UI object exports only lv2ui_descriptor; no instance access
#   render    lv2apply (no host features, one frame per run) renders the demo input at
#             Threshold -30 bit for bit as vexa-render --precision 32 --block 1
#   jalv      jalv on a dummy JACK server of its own: loads, lists controls and presets,
#             applies a preset
#   ardour    Ardour's own library (ardour7-lua, its dummy backend): finds the three
#             classes, inserts one on a track, sets Threshold, saves the session with the
#             plug-in's state
# Exit 77 (skipped) when a tool is not installed.
set -euo pipefail
check=$1
export LV2_PATH=$2
build=$3
bundle=$LV2_PATH/VexaTintrel.lv2
uri=https://www.quorlane.example/plugins/vexatintrel
tmp=$(mktemp -d)
cleanup() {
  if [ -n "${jackd_pid:-}" ]; then
    kill "$jackd_pid" 2>/dev/null || true
    wait "$jackd_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

need() {
  for t in "$@"; do
    command -v "$t" >/dev/null 2>&1 || { echo "skipped: $t is not installed"; exit 77; }
  done
}
fail() { echo "FAIL: $*" >&2; exit 1; }

case "$check" in
  validate)
    need lv2_validate sord_validate
    out=$(lv2_validate "$bundle"/*.ttl 2>&1) || true
    echo "$out" | tail -1
    echo "$out" | grep -q '^Found 0 errors' || { echo "$out" | grep -A4 -E '^(error|warning)' | head -40; fail "lv2_validate"; }
    ! echo "$out" | grep -q '^warning' || fail "lv2_validate warns"
    ;;
  tools)
    need lv2ls lv2info
    lv2ls | grep -qx "$uri" || fail "lv2ls does not list $uri"
    info=$(lv2info "$uri")
    for symbol in in out power attack release threshold slope softness color quality max_reduction makeup_gain \
                  dry_wet enabled freewheel; do
      echo "$info" | grep -qE "Symbol: +$symbol\$" || fail "lv2info lists no port $symbol"
    done
    echo "$info" | grep -q "Serial Expansion" || fail "no preset Serial Expansion"
    echo "$info" | grep -q "Parallel Expansion" || fail "no preset Parallel Expansion"
    echo "$info" | grep -q "ui#X11UI" || fail "no X11 UI"
    echo "$info" | grep -q "Has latency: *no" || fail "latency"
    ! echo "$info" | grep -q "Required Features" || fail "a required feature"
    ;;
  exports)
    need nm readelf
    [ "$(nm -D --defined-only "$bundle/VexaTintrel.so" | awk '{print $3}')" = lv2_descriptor ] ||
      fail "the DSP object exports more than lv2_descriptor"
    [ "$(nm -D --defined-only "$bundle/VexaTintrel_ui.so" | awk '{print $3}')" = lv2ui_descriptor ] ||
      fail "the UI object exports more than lv2ui_descriptor"
    needed=$(readelf -d "$bundle/VexaTintrel.so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
    [ "$needed" = "libc.so.6 libgcc_s.so.1 libm.so.6 libstdc++.so.6 " ] || fail "the DSP object needs $needed"
    ! grep -qE 'instance-access|data-access' "$bundle"/*.ttl || fail "instance or data access"
    ;;
  render)
    need lv2apply python3
    "$build/cli/vexa-demo" --out "$tmp/demo" >/dev/null
    lv2apply -i "$tmp/demo/input.wav" -o "$tmp/lv2.wav" -c threshold -30 "$uri"
    "$build/cli/vexa-render" --quiet --precision 32 --block 1 --set Threshold=-30 --format wav:float32 \
      "$tmp/demo/input.wav" "$tmp/vst3.wav"
    python3 - "$tmp/lv2.wav" "$tmp/vst3.wav" <<'PY'
import struct, sys
def floats(path):
    b = open(path, 'rb').read()
    i, fmt, data = 12, None, None
    while i + 8 <= len(b):
        cid, n = b[i:i + 4], struct.unpack('<I', b[i + 4:i + 8])[0]
        if cid == b'fmt ':
            fmt = struct.unpack('<HHIIHH', b[i + 8:i + 24])
        elif cid == b'data':
            data = b[i + 8:i + 8 + n]
        i += 8 + n + (n & 1)
    tag = fmt[0] if fmt[0] != 0xFFFE else struct.unpack('<H', b[b.index(b'fmt ') + 32:b.index(b'fmt ') + 34])[0]
    assert tag == 3 and fmt[5] == 32, f"{path}: not 32-bit float"
    return data
a, v = floats(sys.argv[1]), floats(sys.argv[2])
n = len(a) // 4
diff = [k for k in range(n) if a[4 * k:4 * k + 4] != v[4 * k:4 * k + 4]]
print(f"{n} frames, {len(diff)} differ")
sys.exit(0 if len(a) == len(v) and not diff else 1)
PY
    ;;
  jalv)
    need jalv jackd
    export JACK_DEFAULT_SERVER="vexa_lv2_test_$$" JACK_NO_START_SERVER=1
    jackd --no-realtime -d dummy -r 48000 -p 256 >"$tmp/jackd.log" 2>&1 &
    jackd_pid=$!
    for _ in $(seq 50); do
      jack_lsp >/dev/null 2>&1 && break
      sleep 0.1
    done
    out=$( (sleep 1; printf 'presets\npreset https://www.quorlane.example/presets/parallel-expansion\ncontrols\n'; sleep 1) |
      timeout 20 jalv -n vexa_lv2_test "$uri" 2>&1) || true
    echo "$out" | grep -q "^Plugin: *$uri" || { echo "$out"; fail "jalv did not load the plug-in"; }
    echo "$out" | grep -q "^threshold = 0.000000" || { echo "$out"; fail "jalv lists no controls"; }
    echo "$out" | grep -q "presets/serial-expansion (Serial Expansion)" || { echo "$out"; fail "no presets"; }
    # The controls after the preset: Dry/Wet of "Parallel Expansion".
    echo "$out" | grep -q "dry_wet = 0.500000" || { echo "$out"; fail "the preset was not applied"; }
    ;;
  ardour)
    need ardour7-lua
    cat >"$tmp/probe.lua" <<LUA
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)
for p in ARDOUR.LuaAPI.list_plugins ():iter () do
  if string.find (p.unique_id, "quorlane") then print ("found " .. p.unique_id) end
end
local s = create_session ("$tmp/session", "session", 48000)
assert (s)
local t = s:new_audio_track (1, 1, nil, 1, "t", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local proc = ARDOUR.LuaAPI.new_plugin (s, "$uri", ARDOUR.PluginType.LV2, "")
assert (not proc:isnil ())
t:add_processor_by_index (proc, 0, nil, true)
ARDOUR.LuaAPI.set_plugin_insert_param (proc:to_insert (), 3, -30)
print ("threshold " .. ARDOUR.LuaAPI.get_plugin_insert_param (proc:to_insert (), 3))
s:save_state ("", false, false, false, false, false)
close_session ()
LUA
    # Ardour keeps its configuration and caches here, not in the home folder.
    out=$(XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" timeout 90 ardour7-lua "$tmp/probe.lua" 2>&1) || { echo "$out"; fail "ardour7-lua"; }
    for u in "$uri" "$uri-stereo" "$uri-sidechain"; do
      echo "$out" | grep -qx "found $u" || { echo "$out"; fail "Ardour does not list $u"; }
    done
    echo "$out" | grep -q "^threshold -30" || { echo "$out"; fail "Threshold not set"; }
    grep -q "unique-id=\"$uri\"" "$tmp/session/session.ardour" || fail "no plug-in in the saved session"
    grep -q 'Port symbol="threshold" value="-30"' "$tmp/session/session.ardour" || fail "no threshold port in the session"
    grep -rq "quorlane.example/plugins#state" "$tmp/session/plugins" || fail "no plug-in state in the session"
    ;;
  *)
    echo "usage: lv2_tools_test.sh validate|tools|exports|render|jalv|ardour LV2_PATH BUILD_DIR" >&2
    exit 2
    ;;
esac
echo "ok: $check"
