#!/usr/bin/env bash
# Ardour's VST3 scanner loads the bundle the way Ardour does and must find one effect from
# "Quorlane" named "VexaTintrel", category "Fx|Dynamics", one mono input and one mono
# output, without errors or warnings. Usage: ardour_scanner_test.sh BUNDLE
set -euo pipefail
bundle=${1:?usage: ardour_scanner_test.sh BUNDLE}
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$scanner" ]; then
  echo "SKIP: $scanner not installed (package ardour)"
  exit 77
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# The scanner writes its cache below $HOME/.cache; keep it out of the user's home.
out=$(HOME="$home" XDG_CACHE_HOME="$home/.cache" LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -v "$bundle" 2>&1) || {
  echo "$out"
  echo "FAIL: the scanner exited with an error"
  exit 1
}
echo "$out"

fail=0
expect() {
  if ! grep -qF -- "$1" <<<"$out"; then
    echo "FAIL: missing: $1"
    fail=1
  fi
}
expect "FactoryInfo: 'Quorlane'"
expect "Class count: 3"
expect "Class: 0 'VexaTintrel' 'Audio Module Class'"
expect "Class: 1 'VexaTintrel Stereo' 'Audio Module Class'"
expect "Class: 2 'VexaTintrel Sidechain' 'Audio Module Class'"
expect 'uid="F2AEE70D00DE4F4E516F726C6C767532" name="VexaTintrel" vendor="Quorlane" category="Fx|Dynamics"'
expect 'uid="F2AEE70D00DE4F4E516F726C6C767332" name="VexaTintrel Stereo" vendor="Quorlane" category="Fx|Dynamics|Stereo"'
expect 'uid="F2AEE70D00DE4F4E516F726C6C766B32" name="VexaTintrel Sidechain" vendor="Quorlane" category="Fx|Dynamics"'
# The mono class as it always was; the stereo class with its side-chain, the other with its mono one.
expect 'name="VexaTintrel" vendor="Quorlane" category="Fx|Dynamics" version="1.0.0" sdk-version="VST 3.6.0" url="https://www.quorlane.example" email="support@quorlane.example" n_inputs="1" n_outputs="1" n_aux_inputs="0" n_aux_outputs="0" n_midi_inputs="0" n_midi_outputs="0"'
expect 'n_inputs="2" n_outputs="2" n_aux_inputs="2" n_aux_outputs="0"'
expect 'n_inputs="1" n_outputs="1" n_aux_inputs="1" n_aux_outputs="0"'
if grep -qiE '^\[(error|warning)\]' <<<"$out"; then
  echo "FAIL: the scanner reported errors or warnings"
  fail=1
fi
for name in "VexaTintrel" "VexaTintrel Stereo" "VexaTintrel Sidechain"; do
  expect "Found Plugin: $name"
done
if [ "$(grep -c 'Found Plugin:' <<<"$out")" -ne 3 ]; then
  echo "FAIL: expected exactly three plug-ins"
  fail=1
fi
exit $fail
