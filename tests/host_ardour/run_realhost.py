#!/usr/bin/env python3
"""Quelmar in a real host: Ardour 7, headless, with its dummy audio backend.

Scans the built bundle with Ardour's VST3 scanner, builds a session with the
plug-in on a mono track in one Ardour process, puts the example vocal on the
track, reopens the session in further processes (one export each) and checks
what comes back: every parameter as set (also from a copy of the session that
keeps nothing but the plug-in's own state chunk), no latency, the output
aligned with the input, no non-finite sample, nothing above the -0.3 dBFS
ceiling, the host's bypass and a deactivated plug-in passing the input through
bit for bit, the bleed reduction working on the drum-only stretches while the
voice keeps its level, and two renders of one session bit-identical.

Exit status 0: passed, 1: failed, 77: skipped (the reason is printed).
Only the Python standard library is used.
"""

import argparse
import base64
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

SKIP = 77
RATE = 48000
ARDOUR_LIB = "/usr/lib/ardour7"
LUASESSION = os.path.join(ARDOUR_LIB, "luasession")
SCANNER = os.path.join(ARDOUR_LIB, "ardour-vst3-scanner")
EXPORT_PRESET = "dbd84ceb-5e77-484b-9b45-b25a086df881"
HERE = os.path.dirname(os.path.abspath(__file__))

# Ardour 7 keeps audio time in superclock units: 282,240,000 a second.
SUPERCLOCK_PER_SAMPLE = 282240000 // RATE

# The session's settings: every parameter Ardour can reach away from its
# default, each on its step so that it reads back exactly. ("(unused)" is not
# automatable, so Ardour does not list it; the state chunk carries it.)
SESSION_VALUES = {
    "Input": 18, "Bleed Reduction": 100, "Feedback Reduction": 50,
    "Output": 12, "High-Pass": 80, "Low-Pass": 16000, "High-Pass On": 0,
    "Low-Pass On": 0, "Soft Bypass": 1, "Air": 40, "Air Freq": 11000,
    "Ride Strength": 6, "Voice Floor": -60, "Saturation": 30,
    "Saturation Focus": 3000, "Saturation Drive": 20, "Vocal Target": -18,
    "Top Saturation": 25, "Top Saturation Focus": 8000,
    "Top Saturation Drive": 24, "BEEF Knob": 1, "High-Pass Slope": 3,
    "Low-Pass Slope": 5,
}
DEFAULTS = {
    "Input": 0, "Bleed Reduction": 0, "Feedback Reduction": 0, "Output": 0,
    "High-Pass": 20, "Low-Pass": 20000, "High-Pass On": 1, "Low-Pass On": 1,
    "Soft Bypass": 0, "Air": 0, "Air Freq": 9000, "Ride Strength": 0,
    "Voice Floor": -50, "Saturation": 0, "Saturation Focus": 2000,
    "Saturation Drive": 30, "Vocal Target": -20, "Top Saturation": 0,
    "Top Saturation Focus": 10000, "Top Saturation Drive": 38,
    "BEEF Knob": 0, "High-Pass Slope": 1, "Low-Pass Slope": 3,
}

# The plug-in's parameters in the order of its state chunk's parameter block.
CHUNK_ORDER = [
    "Input", "Bleed Reduction", "Feedback Reduction", "Output", "High-Pass",
    "Low-Pass", "High-Pass On", "Low-Pass On", "Soft Bypass", "(unused)", "Air",
    "Air Freq", "Ride Strength", "Voice Floor", "Saturation", "Saturation Focus",
    "Saturation Drive", "Vocal Target", "Top Saturation", "Top Saturation Focus",
    "Top Saturation Drive", "BEEF Knob", "High-Pass Slope", "Low-Pass Slope",
]

# Stretches of examples/vocal-with-drum-bleed.wav, in seconds, found from the
# voice alone as examples/make-example.sh builds it: drum-only where the voice
# (with its room) stays more than 45 dB below its loudest 10 ms, 20 ms kept
# clear on each side; voiced where it is within 15 dB of it.
DRUM_ONLY = [(0.02, 0.43), (1.13, 1.27), (1.74, 2.05), (4.50, 4.80),
             (6.42, 6.52)]
VOICED = [(0.52, 0.63), (0.79, 0.98), (1.34, 1.55), (2.67, 2.83),
          (2.92, 3.02), (3.09, 3.24), (3.52, 3.68), (3.70, 3.88),
          (4.03, 4.21), (5.02, 5.26), (5.34, 5.48), (5.51, 5.71),
          (6.02, 6.24), (6.83, 6.93), (6.97, 7.12), (7.22, 7.35),
          (7.44, 7.63)]

# Seconds the second render of the session runs idle before exporting.
IDLE_BEFORE_SECOND_RENDER = 3

# Ardour's own fade at each end of a region (64 samples), with room to spare.
REGION_FADE = 128

failures = []


def check(ok, what):
    print(("  ok    " if ok else "  FAIL  ") + what)
    if not ok:
        failures.append(what)
    return ok


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIP)


def db(x):
    return 10 * math.log10(x) if x > 0 else float("-inf")


# ---------------------------------------------------------------- WAV files

def read_wav(path):
    """Returns (rate, channels as lists of floats, raw sample bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + ": not a RIFF WAVE file")
    pos, fmt, raw = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
            if fmt[0] == 0xFFFE:  # extensible: the sub-format's first word
                fmt = (struct.unpack_from("<H", body, 24)[0],) + fmt[1:]
        elif cid == b"data":
            raw = body
        pos += 8 + size + (size & 1)
    if fmt is None or raw is None:
        raise ValueError(path + ": no fmt or data chunk")
    tag, channels, rate, _, _, bits = fmt
    if tag == 3 and bits == 32:
        values = struct.unpack("<%df" % (len(raw) // 4), raw)
    elif tag == 1 and bits == 16:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % (len(raw) // 2), raw)]
    else:
        raise ValueError("%s: format %d, %d bits not read here" % (path, tag, bits))
    return rate, [list(values[c::channels]) for c in range(channels)], raw


def energy(x, stretches):
    return sum(v * v for a, b in stretches for v in x[int(a * RATE):int(b * RATE)])


def best_lag(x, ref, start, length, max_lag):
    """Lag (samples) at which x matches ref best, by normalised correlation."""
    r = ref[start:start + length]
    rr = math.sqrt(sum(v * v for v in r)) or 1.0
    best = (-2.0, None)
    for lag in range(-max_lag, max_lag + 1):
        s = x[start + lag:start + lag + length]
        ss = math.sqrt(sum(v * v for v in s)) or 1.0
        c = sum(a * b for a, b in zip(s, r)) / (ss * rr)
        best = max(best, (c, lag))
    return best[1], best[0]


# ---------------------------------------------------------------- Ardour runs

class Ardour:
    def __init__(self, work, bundle_dir):
        self.work = work
        home = os.path.join(work, "home")
        runtime = os.path.join(work, "runtime")
        for d in (home, runtime):
            os.makedirs(d, mode=0o700)
        env = dict(os.environ)
        # Ardour, and the plug-in's own per-user files, stay in the test's
        # folder: nothing of the user's settings is read or written.
        env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
            "XDG_RUNTIME_DIR": runtime,
            "LD_LIBRARY_PATH": ARDOUR_LIB + (":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else ""),
            "ARDOUR_DATA_PATH": "/usr/share/ardour7",
            "ARDOUR_CONFIG_PATH": "/etc/ardour7",
            "ARDOUR_DLL_PATH": ARDOUR_LIB,
            "VST3_PATH": bundle_dir,
        })
        for k in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
            os.makedirs(env[k], exist_ok=True)
        # The plug-in's update check stays off (the updates-off marker in the
        # maker's folder of the private data folder), and its feed address is
        # a closed loopback port should it run anyway: no Ardour process of
        # the test reaches the network on the plug-in's behalf.
        env["MORVELT_UPDATES_URL"] = "http://127.0.0.1:9/updates.json"
        maker = os.path.join(env["XDG_DATA_HOME"], "Morvelt", "PluginData")
        os.makedirs(maker)
        with open(os.path.join(maker, "updates-off"), "w") as f:
            f.write("The Morvelt plug-ins do not check for updates while this file is here.\n")
        # The float WAV export preset, where Ardour looks for the user's own.
        presets = os.path.join(env["XDG_CONFIG_HOME"], "ardour7", "export")
        os.makedirs(presets)
        for f in os.listdir(os.path.join(HERE, "export")):
            shutil.copy(os.path.join(HERE, "export", f), presets)
        self.env = env
        self.runs = 0

    def run(self, cmd, label, extra_env=None, timeout=60):
        env = dict(self.env)
        env.update(extra_env or {})
        t0 = time.monotonic()
        try:
            p = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               timeout=timeout, cwd=self.work)
            rc, text = p.returncode, p.stdout.decode("utf-8", "replace")
        except subprocess.TimeoutExpired as e:
            rc, text = -1, (e.stdout or b"").decode("utf-8", "replace") + "\n(killed after %d s)" % timeout
        self.runs += 1
        with open(os.path.join(self.work, "log-%02d-%s.txt" % (self.runs, label)), "w") as f:
            f.write(text)
        print("[%s] exit %d in %.1f s" % (label, rc, time.monotonic() - t0))
        return rc, text

    def lua(self, label, step, **kv):
        env = {"QUELMAR_STEP": step}
        env.update({"QUELMAR_" + k.upper(): v for k, v in kv.items()})
        rc, text = self.run([LUASESSION, os.path.join(HERE, "session.lua")], label, env)
        lines = [l[1:].split("\t") for l in text.splitlines() if l.startswith("@")]
        errors = [l[1] for l in lines if l[0] == "error"]
        if rc != 0 or errors:
            print(text[-3000:])
            check(False, "%s: Ardour run ended with %d %s" % (label, rc, "; ".join(errors)))
            return None
        out = {"param": {}}
        for l in lines:
            if l[0] == "param":
                out["param"][l[1]] = float(l[2])
            else:
                out.setdefault(l[0], []).append(l[1:])
        return out


def close(v, want):
    return abs(v - want) <= 1e-6 * max(1.0, abs(want))


def params_match(label, got, want):
    wrong = []
    for name, value in want.items():
        v = got.get(name)
        if v is None or not close(v, value):
            wrong.append("%s=%s (set %g)" % (name, v, value))
    check(not wrong and len(got) >= len(want),
          "%s: %d parameters read back as set%s" % (label, len(want), (": " + ", ".join(wrong)) if wrong else ""))


# ------------------------------------------------------------- session file

def put_region_on_track(session_dir, snapshot, example, frames):
    """Writes the example into the session as a region on the track's
    playlist (Ardour's Lua session has no import call)."""
    # Ardour made one folder under interchange/ (named after the session's
    # folder) and refuses a session with more than one.
    (folder,) = os.listdir(os.path.join(session_dir, "interchange"))
    audio = os.path.join(session_dir, "interchange", folder, "audiofiles")
    shutil.copy(example, os.path.join(audio, "vocal.wav"))
    path = os.path.join(session_dir, snapshot + ".ardour")
    tree = ET.parse(path)
    root = tree.getroot()
    counter = int(root.get("id-counter"))
    source_id, region_id = str(counter + 1), str(counter + 2)
    root.set("id-counter", str(counter + 10))
    sources = root.find("Sources")
    ET.SubElement(sources, "Source", {"name": "vocal.wav", "type": "audio", "flags": "",
                                       "id": source_id, "channel": "0", "origin": ""})
    playlist = root.find("Playlists/Playlist[@name='Vocal']")
    length = frames * SUPERCLOCK_PER_SAMPLE
    ET.SubElement(playlist, "Region", {
        "name": "vocal", "id": region_id, "type": "audio", "channels": "1",
        "position": "a0", "start": "a0", "length": "a%d@a0" % length,
        "source-0": source_id, "master-source-0": source_id,
    })
    tree.write(path, encoding="UTF-8", xml_declaration=True)
    return tree


def stored_component_state(tree):
    """The plug-in's component state as Ardour stored it in the session: the
    <chunk> is a VST3 preset stream ("VST3", version, class ID, offset of a
    chunk list whose "Comp" entry locates the component's own bytes)."""
    text = tree.getroot().find(".//Processor[@type='vst3']/vst3/chunk").text
    blob = base64.b64decode(text)
    if blob[:4] != b"VST3":
        raise ValueError("the stored chunk is not a VST3 preset stream")
    at = struct.unpack_from("<q", blob, 40)[0]
    if blob[at:at + 4] != b"List":
        raise ValueError("the stored chunk has no chunk list")
    for k in range(struct.unpack_from("<i", blob, at + 4)[0]):
        entry = at + 8 + 20 * k
        offset, size = struct.unpack_from("<qq", blob, entry + 4)
        if blob[entry:entry + 4] == b"Comp":
            return blob[offset:offset + size]
    raise ValueError("the stored chunk has no component state")


def check_stored_state(tree):
    """The session keeps the plug-in's own state chunk: magic "VLS1", version
    5, the 24 plain values as set, then the host's bypass word (off)."""
    try:
        state = stored_component_state(tree)
    except (ValueError, AttributeError, struct.error) as e:
        check(False, "session: plug-in state stored (%s)" % e)
        return
    ok = len(state) == 220 and struct.unpack_from("<ii", state, 0) == (0x564C5331, 5)
    check(ok, "session: the plug-in's state chunk stored (%d bytes, begins %s)" % (len(state), state[:8].hex(" ")))
    if not ok:
        return
    # Ardour hands the plug-in normalised values in single precision, so a
    # continuous value arrives within about 1e-7 of its range off the step.
    values = struct.unpack_from("<24d", state, 24)
    want = dict(SESSION_VALUES, **{"(unused)": 0})
    wrong = ["%s=%r (set %g)" % (n, v, want[n]) for n, v in zip(CHUNK_ORDER, values)
             if not close(v, want[n])]
    worst = max(abs(v - want[n]) / max(1.0, abs(want[n])) for n, v in zip(CHUNK_ORDER, values))
    check(not wrong, "session: the chunk holds all 24 values as set (relative error at most %.1e)%s"
          % (worst, (": " + ", ".join(wrong)) if wrong else ""))
    check(struct.unpack_from("<i", state, 216)[0] == 0, "session: host bypass word off")


def write_chunk_only_copy(tree, session_dir, snapshot):
    """A snapshot in which the plug-in's processor keeps only its state
    chunk: the parameter values Ardour stores next to it are left out."""
    root = ET.fromstring(ET.tostring(tree.getroot()))
    proc = root.find(".//Processor[@type='vst3']")
    vst3 = proc.find("vst3")
    ports = vst3.findall("Port")
    for p in ports:
        vst3.remove(p)
    controls = proc.findall("Controllable")
    for c in controls:
        proc.remove(c)
    chunk = vst3.find("chunk")
    ET.ElementTree(root).write(os.path.join(session_dir, snapshot + ".ardour"),
                               encoding="UTF-8", xml_declaration=True)
    return len(ports), len(controls), chunk is not None and bool((chunk.text or "").strip())


# ------------------------------------------------------------------- checks

def scan(ardour, bundle, module):
    print("Scan: ardour-vst3-scanner -f -v")
    # Ardour takes its scan result only when the cache file is newer than the
    # module in whole seconds; a module linked this very second waits.
    wait = os.stat(module).st_mtime + 1.05 - time.time()
    if wait > 0:
        time.sleep(min(wait, 2.0))
    rc, text = ardour.run([SCANNER, "-f", "-v", bundle], "scan")
    check(rc == 0, "scanner exits 0 (%d)" % rc)
    classes = re.findall(r"Class count: (\d+)", text)
    check(classes == ["1"], "one class in the module (%s)" % ",".join(classes))
    info = re.search(r"<VST3Info ([^>]*)>", text)
    attrs = dict(re.findall(r'([\w-]+)="([^"]*)"', info.group(1))) if info else {}
    check(attrs.get("name") == "Quelmar" and attrs.get("vendor") == "Morvelt",
          'class "%s" by "%s"' % (attrs.get("name"), attrs.get("vendor")))
    main_in = re.search(r"dir: kInput type: kMain n_busses: 1\s*\n.*- bus: 0 count: (\d+)", text)
    main_out = re.search(r"dir: kOutput type: kMain n_busses: 1\s*\n.*- bus: 0 count: (\d+)", text)
    check(main_in and main_out and main_in.group(1) == "2" and main_out.group(1) == "2"
          and attrs.get("n_inputs") == "2" and attrs.get("n_outputs") == "2",
          "stereo main bus in and out (in %s, out %s)" % (attrs.get("n_inputs"), attrs.get("n_outputs")))


def check_run_basics(label, r):
    """What every Ardour process sees: the session rate, the plug-in, no
    latency, and the plug-in running mono on the mono track."""
    got = (r["rate"][0][0], r["plugin"][0], r["latency"][0], r["io"][0])
    check(got == (str(RATE), ["Quelmar", "Morvelt"], ["0", "0"], ["1", "1"]),
          "%s: %s Hz, %s by %s, latency %s samples (plug-in, track), %s in %s out"
          % ((label, got[0]) + tuple(got[1]) + ("/".join(got[2]),) + tuple(got[3])))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--module", required=True,
                    help="Quelmar.vst3/Contents/x86_64-linux/Quelmar.so in the build")
    ap.add_argument("--example", required=True, help="the example vocal (mono 48 kHz WAV)")
    ap.add_argument("--work", required=True, help="scratch folder (emptied first)")
    ap.add_argument("--skip-reason", help="report the test skipped with this reason")
    args = ap.parse_args()
    so = os.path.abspath(args.module)
    args.bundle = os.path.dirname(os.path.dirname(os.path.dirname(so)))
    t_start = time.monotonic()

    if args.skip_reason:
        skip(args.skip_reason)
    for tool in (LUASESSION, SCANNER):
        if not os.access(tool, os.X_OK):
            skip("Ardour 7 is not installed (%s missing; scripts/setup installs the ardour package)" % tool)
    if not os.path.isfile(so) or not args.bundle.endswith(".vst3"):
        print("FAIL: no module at " + so)
        return 1

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    ardour = Ardour(args.work, os.path.dirname(os.path.abspath(args.bundle)))

    scan(ardour, args.bundle, so)

    rate, (example,), _ = read_wav(args.example)
    frames = len(example)
    if rate != RATE:
        print("FAIL: the example is at %d Hz" % rate)
        return 1

    sdir, name = os.path.join(args.work, "session"), "quelmar-realhost"
    print("Session: built in one Ardour process")
    built = ardour.lua("build", "build", dir=sdir, name=name,
                       set=";".join("%s=%r" % kv for kv in SESSION_VALUES.items()))
    if built is None:
        return 1
    check_run_basics("build", built)
    params_match("build", built["param"], SESSION_VALUES)

    tree = put_region_on_track(sdir, name, args.example, frames)
    check_stored_state(tree)
    n_ports, n_controls, has_chunk = write_chunk_only_copy(tree, sdir, "chunk-only")
    check(has_chunk and n_ports >= len(SESSION_VALUES),
          "chunk-only copy: %d stored values and %d controls left out, state chunk kept" % (n_ports, n_controls))

    print("Session: reopened in new processes")
    for label, snapshot in (("reopen", name), ("chunk-only", "chunk-only")):
        r = ardour.lua(label, "read", dir=sdir, name=name, snapshot=snapshot)
        if r is not None:
            check_run_basics(label, r)
            params_match(label, r["param"], SESSION_VALUES)

    # Renders, one export per process. The saved session renders with its
    # own soft bypass switched off, so that the plug-in does its work.
    exports = os.path.join(args.work, "export")
    os.makedirs(exports)
    bleed_off = dict(DEFAULTS)
    bleed_on = dict(DEFAULTS, **{"Bleed Reduction": 100})
    # The second render of the session waits a few seconds longer before it
    # exports: a user never knows how long the session has been open, and an
    # export must not depend on it (the plug-in has processed silence all that
    # time, so its state must have settled).
    renders = [
        ("processed", "on", {"Soft Bypass": 0}, 0),
        ("processed-again", "on", {"Soft Bypass": 0}, IDLE_BEFORE_SECOND_RENDER),
        ("host-bypass", "bypass", {"Soft Bypass": 0}, 0),
        ("deactivated", "inactive", {"Soft Bypass": 0}, 0),
        ("bleed-0", "on", bleed_off, 0),
        ("bleed-100", "on", bleed_on, 0),
    ]
    out = {}
    print("Renders: Session:simple_export, 32-bit float WAV")
    for label, host, values, idle in renders:
        r = ardour.lua(label, "render", dir=sdir, name=name, host=host, idle=str(idle),
                       set=";".join("%s=%r" % kv for kv in values.items()),
                       export="%s|%s|%d|%s" % (exports, label, frames, EXPORT_PRESET))
        if r is None:
            continue
        check_run_basics(label, r)
        if label == "processed":
            check(r["region"] == [["vocal", "0", str(frames)]],
                  "the example is on the track: region %s" % r["region"])
        want_state = {"on": ["on", "true", "true"], "bypass": ["bypass", "false", "true"],
                      "inactive": ["inactive", "false", "false"]}[host]
        check(r["state"][0] == want_state, "%s: insert enabled %s, active %s" % ((label,) + tuple(r["state"][0][1:])))
        params_match(label, r["param"], dict(SESSION_VALUES, **values))
        path = os.path.join(exports, label + ".wav")
        if not check(os.path.isfile(path), "%s: export written" % label):
            continue
        wav_rate, chans, raw = read_wav(path)
        ok = wav_rate == RATE and len(chans) == 2 and all(len(c) == frames for c in chans)
        check(ok, "%s: %d Hz, %d channels, %d samples" % (label, wav_rate, len(chans), len(chans[0])))
        if ok:
            out[label] = (chans, raw)

    print("Audio")
    ceiling = 10 ** (-0.3 / 20)
    for label, (chans, _) in out.items():
        bad = sum(1 for c in chans for v in c if not math.isfinite(v))
        check(bad == 0, "%s: %d non-finite samples" % (label, bad))

    if "processed" in out:
        x = out["processed"][0][0]
        peak = max(abs(v) for c in out["processed"][0] for v in c if math.isfinite(v))
        over = sum(1 for c in out["processed"][0] for v in c if abs(v) > ceiling)
        near = sum(1 for v in x if abs(v) > ceiling * 10 ** (-0.1 / 20))
        check(over == 0, "processed (Input +18 dB, Output +12 dB): peak %.3f dBFS, %d samples above -0.3 dBFS, "
              "%d within 0.1 dB of it (input peak %.2f dBFS)"
              % (20 * math.log10(peak), over, near, 20 * math.log10(max(abs(v) for v in example))))
    if "processed" in out and "processed-again" in out:
        a, b = out["processed"][0], out["processed-again"][0]
        diff = [(c, i) for c in range(2) for i in range(frames) if a[c][i] != b[c][i]]
        worst = max((abs(a[c][i] - b[c][i]) for c, i in diff), default=0.0)
        check(not diff, "two renders of the session (two processes, the second after %d s more idle) bit-identical%s"
              % (IDLE_BEFORE_SECOND_RENDER,
                 ": %d samples differ from sample %d on, by up to %.1f dBFS" % (len(diff), diff[0][1], 20 * math.log10(worst))
                 if diff else ""))

    for label in ("host-bypass", "deactivated"):
        if label not in out:
            continue
        # The bypassed panner puts the mono track on both master channels.
        diffs = [(c, i) for c, x in enumerate(out[label][0])
                 for i in range(REGION_FADE, frames - REGION_FADE) if x[i] != example[i]]
        worst = max((abs(out[label][0][c][i] - example[i]) for c, i in diffs), default=0.0)
        check(not diffs, "%s: both channels bit-exact to the input away from the region fades "
              "(%d samples differ, at most by %g%s)"
              % (label, len(diffs), worst, ", first at %d" % diffs[0][1] if diffs else ""))

    if "bleed-0" in out and "bleed-100" in out:
        off, on = out["bleed-0"][0][0], out["bleed-100"][0][0]
        # The processed renders' filters, air and saturation shift phase;
        # with the defaults and with the bleed reduction alone the output
        # must line up with the input sample for sample. The bleed reduction
        # takes the drums out of what it is compared with, so the closer it
        # gets to the voice alone the less its output matches the input (0.82
        # here); its floor only makes sure the best lag is a real match, and
        # how much it takes is checked below.
        for label, x, floor in (("defaults", off, 0.9), ("Bleed Reduction 100", on, 0.5)):
            lag, corr = best_lag(x, example, int(2.6 * RATE), RATE // 2, 24)
            check(lag == 0 and corr > floor, "%s: aligned with the input (best lag %d samples, correlation %.4f)"
                  % (label, lag, corr))
        drum = db(energy(off, DRUM_ONLY) / energy(on, DRUM_ONLY))
        voice = db(energy(off, VOICED) / energy(on, VOICED))
        per = ", ".join("%.2f-%.2f s %.1f" % (a, b, db(energy(off, [(a, b)]) / energy(on, [(a, b)])))
                        for a, b in DRUM_ONLY)
        print("  drum-only stretches, Bleed Reduction 0 -> 100: %s dB" % per)
        print("  levels: drum-only %.1f -> %.1f dBFS, voiced %.1f -> %.1f dBFS (RMS)"
              % (db(energy(off, DRUM_ONLY) / sum((b - a) * RATE for a, b in DRUM_ONLY)),
                 db(energy(on, DRUM_ONLY) / sum((b - a) * RATE for a, b in DRUM_ONLY)),
                 db(energy(off, VOICED) / sum((b - a) * RATE for a, b in VOICED)),
                 db(energy(on, VOICED) / sum((b - a) * RATE for a, b in VOICED))))
        check(drum >= 3.0, "Bleed Reduction 100 lowers the drum-only stretches by %.2f dB (at least 3)" % drum)
        check(voice < 1.0, "Bleed Reduction 100 takes %.2f dB off the voiced stretches (less than 1)" % voice)

    print("%d Ardour processes, %.1f s in all" % (ardour.runs, time.monotonic() - t_start))
    if failures:
        print("FAILED: %d check(s); logs in %s" % (len(failures), args.work))
        return 1
    print("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main())
