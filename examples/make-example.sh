#!/usr/bin/env bash
# Builds examples/vocal-with-drum-bleed.wav: a spoken vocal line from espeak-ng
# over the spill of a drum kit (samples of the Colombo acoustic kit from
# hydrogen-drumkits), the way a vocal microphone on a small stage hears a kit
# a few metres away. Mono, 48 kHz, 16-bit, 8 seconds, peak -0.1 dBFS, so the
# -0.3 dBFS ceiling has work to do.
#
# Everything comes from Debian packages (espeak-ng, sox, hydrogen-drumkits;
# scripts/setup installs them). The result is committed; running this again
# with the same package versions gives the same file (no dither, no noise).
set -euo pipefail
cd "$(dirname "$0")"

kit=/usr/share/hydrogen/data/drumkits/ColomboAcousticDrumkit
out=${1:-vocal-with-drum-bleed.wav}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in espeak-ng sox; do
  command -v "$tool" >/dev/null || { echo "make-example: $tool missing (run scripts/setup)" >&2; exit 1; }
done
[[ -d $kit ]] || { echo "make-example: $kit missing (run scripts/setup)" >&2; exit 1; }

sox_q() { sox -q -D "$@"; }

# The voice: a steady speaking voice, slightly lowered, with a touch of room.
espeak-ng -v en-gb -s 150 -p 40 -a 120 -w "$work/speech.wav" \
  "Check one, two. This is the vocal microphone on stage. \
The drums are loud tonight, and they leak into everything we sing."
sox_q "$work/speech.wav" -r 48000 -c 1 "$work/voice.wav" \
  gain -8 highpass 90 equalizer 3000 1q 3 reverb 15 40 30 pad 0.4 0

# One drum hit as a mono 48 kHz file.
hit() { sox_q "$kit/$1" -r 48000 -c 1 "$work/$2.wav" gain "$3"; }
hit bassdrum-4mics-br-stereo-normal3.flac kick -2
hit snare-opaque-normal-mic-normal_shot2.flac snare -4
hit hihat-closed-4.flac hat -12

# One bar at 100 beats per minute (0.6 s a beat): kick on 1 and 3 (and the
# "and" of 3), snare on 2 and 4, closed hi-hat on every eighth.
bar=()
place() { sox_q "$work/$1.wav" "$work/at-$2-$1.wav" pad "$2"; bar+=("$work/at-$2-$1.wav"); }
place kick 0.0; place kick 1.2; place kick 1.5
place snare 0.6; place snare 1.8
for t in 0.0 0.3 0.6 0.9 1.2 1.5 1.8 2.1; do place hat "$t"; done
sox_q -m "${bar[@]}" "$work/bar.wav" trim 0 2.4

# Four bars, heard from a distance: duller, roomier and much quieter.
sox_q "$work/bar.wav" "$work/bed.wav" repeat 3 \
  lowpass 6000 reverb 50 50 80 gain -6

# Voice over bleed, 8 seconds, normalised to -0.1 dBFS peak.
sox_q -m "$work/voice.wav" "$work/bed.wav" "$work/mix.wav" trim 0 8
sox_q "$work/mix.wav" -b 16 -e signed-integer "$out" norm -0.1

echo "make-example: wrote $(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
