"""Where the sound material comes from, and how it is split.

Every source is a file installed by a Debian package (see models/README.md for
the packages and their licences) or is rendered here. The split is by source:
a speaker, a voice pack, a drum kit, a General MIDI programme or a recording
is either in training or in the held-out test set, never in both.
"""

import glob
import os

VOICE_EXTS = (".ogg", ".wav", ".flac", ".mp3")


def _files(pattern):
    return sorted(p for p in glob.glob(pattern, recursive=True) if p.lower().endswith(VOICE_EXTS + (".aiff", ".aif")))


# --- voices ---------------------------------------------------------------
# ktuberling-data: words spoken by one or two people per language.
KTUBERLING = "/usr/share/ktuberling/sounds"
KTUBERLING_TEST = {"en", "lt", "sl"}
# klettres-data: letters and syllables, one speaker per language folder.
KLETTRES = "/usr/share/klettres"
KLETTRES_TEST = {"en_GB", "it", "cs"}
# hedgewars-data: acted voice packs (the "Robot" pack is processed, left out).
HEDGEWARS_VOICES = "/usr/share/games/hedgewars/Data/Sounds/voices"
HEDGEWARS_TEST = {"Mobster", "Default_uk", "Surfer"}
HEDGEWARS_SKIP = {"Robot"}
# scratch: short sung phrases.
SCRATCH = "/usr/share/scratch/Media/Sounds"
SCRATCH_SUNG = ["Come-and-play.mp3", "Doy-doy-doy.mp3", "Got-inspiration.mp3", "Hey-yay-hey.mp3",
                "Join-us.mp3", "Oooo-badada.mp3", "Sing-me-a-song.mp3", "Singer1.wav", "Singer2.wav",
                "Ya.wav"]
SCRATCH_SUNG_TEST = {"Sing-me-a-song.mp3", "Singer2.wav", "Hey-yay-hey.mp3"}
# alsa-utils: the speaker-test announcements.
ALSA_SOUNDS = "/usr/share/sounds/alsa"


def voice_sources():
    """(group, split, path) for every recorded voice clip."""
    out = []
    for lang in sorted(os.listdir(KTUBERLING)):
        split = "test" if lang in KTUBERLING_TEST else "train"
        for p in _files(os.path.join(KTUBERLING, lang, "**", "*")):
            out.append(("ktuberling-" + lang, split, p))
    for lang in sorted(os.listdir(KLETTRES)):
        d = os.path.join(KLETTRES, lang)
        if not os.path.isdir(d):
            continue
        split = "test" if lang in KLETTRES_TEST else "train"
        for p in _files(os.path.join(d, "**", "*")):
            out.append(("klettres-" + lang, split, p))
    for pack in sorted(os.listdir(HEDGEWARS_VOICES)):
        if pack in HEDGEWARS_SKIP:
            continue
        split = "test" if pack in HEDGEWARS_TEST else "train"
        for p in _files(os.path.join(HEDGEWARS_VOICES, pack, "*")):
            out.append(("hedgewars-" + pack, split, p))
    for name in SCRATCH_SUNG:
        split = "test" if name in SCRATCH_SUNG_TEST else "train"
        out.append(("scratch-sung", split, os.path.join(SCRATCH, "Vocals", name)))
    for p in _files(os.path.join(ALSA_SOUNDS, "*")):
        if "Noise" not in p:
            out.append(("alsa", "train", p))
    return [s for s in out if os.path.exists(s[2])]


# Synthetic speech as a supplement to the recordings (training only).
ESPEAK_VOICES = ["en+m3", "en+f2", "en+m7", "en-us+f4", "de+m2", "fr+f3", "es+m4", "it+f1", "nl+m1",
                 "pt+f2", "pl+m3", "sv+f1"]
ESPEAK_WORDS = ("the quiet river runs past seven silver houses where nobody sings tonight "
                "hold on to the melody and carry it home before the morning light "
                "every voice in the hall rises slowly like a tide over the stones "
                "we counted the stars and lost our way between the hills and the sea "
                "bring the lantern closer so the children can read the old story again").split()


# --- bleed ----------------------------------------------------------------
DRUMKITS = "/usr/share/hydrogen/data/drumkits"
DRUMKIT_TEST = {"ColomboAcousticDrumkit", "Millo_MultiLayered3", "HardElectro1"}

SONIC_PI = "/usr/share/sonic-pi/samples"
# loops of recorded or produced material, by bleed type
SONIC_PI_LOOPS = {
    "drums": ["loop_amen.flac", "loop_amen_full.flac", "loop_breakbeat.flac", "loop_compus.flac",
              "loop_tabla.flac", "loop_perc1.flac", "loop_perc2.flac", "loop_safari.flac",
              "loop_mika.flac", "loop_industrial.flac"],
    "guitar": ["guit_e_fifths.flac", "guit_e_slide.flac", "guit_em9.flac", "guit_harmonics.flac"],
    "keys": ["ambi_piano.flac"],
    "music": ["loop_garzul.flac", "loop_electric.flac", "loop_mehackit1.flac", "loop_mehackit2.flac",
              "loop_weirdo.flac", "ambi_drone.flac", "ambi_glass_hum.flac"],
}
SONIC_PI_TEST = {"loop_amen_full.flac", "loop_safari.flac", "guit_em9.flac", "loop_mehackit2.flac"}

SCRATCH_LOOPS = {
    "drums": ["Drum.mp3", "DrumMachine.mp3", "DrumSet1.mp3", "DrumSet2.mp3", "HipHop.mp3"],
    "guitar": ["GuitarChords1.mp3", "GuitarChords2.mp3"],
    "music": ["Cave.mp3", "Eggs.mp3", "Garden.mp3", "Jungle.mp3", "Medieval1.mp3", "Medieval2.mp3",
              "Techno.mp3", "Techno2.mp3", "Triumph.mp3", "Xylo1.mp3", "Xylo2.mp3", "Xylo3.mp3",
              "xylo4.mp3", "DripDrop.mp3"],
}
SCRATCH_LOOPS_TEST = {"DrumSet2.mp3", "GuitarChords2.mp3", "Medieval2.mp3", "Techno2.mp3"}

WESNOTH_MUSIC = "/usr/share/games/wesnoth/1.16/data/core/music"
HEDGEWARS_MUSIC = "/usr/share/games/hedgewars/Data/Music"

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
# General MIDI programmes (0-based) per bleed type; the test programmes are
# never rendered for training.
GM_PROGRAMS = {
    "guitar": {"train": [24, 25, 26, 28, 29, 31], "test": [27, 30]},
    "keys": {"train": [0, 1, 3, 4, 6, 7, 16, 18, 19], "test": [2, 5, 17]},
    "bass": {"train": [32, 34, 35, 36, 37, 39], "test": [33, 38]},
}

BLEED_TYPES = ("drums", "guitar", "keys", "bass", "music")


def recorded_bleed_sources():
    """(type, split, path) for recorded loops and music."""
    out = []
    for kind, names in SONIC_PI_LOOPS.items():
        for n in names:
            out.append((kind, "test" if n in SONIC_PI_TEST else "train", os.path.join(SONIC_PI, n)))
    for kind, names in SCRATCH_LOOPS.items():
        for n in names:
            out.append((kind, "test" if n in SCRATCH_LOOPS_TEST else "train",
                        os.path.join(SCRATCH, "Music Loops", n)))
    for i, p in enumerate(_files(os.path.join(WESNOTH_MUSIC, "*"))):
        out.append(("music", "test" if i % 5 == 2 else "train", p))
    for i, p in enumerate(_files(os.path.join(HEDGEWARS_MUSIC, "*"))):
        out.append(("music", "test" if i % 5 == 3 else "train", p))
    return [s for s in out if os.path.exists(s[2])]


def drum_kits():
    """(kit name, split, kit folder)."""
    out = []
    for k in sorted(os.listdir(DRUMKITS)):
        d = os.path.join(DRUMKITS, k)
        if os.path.isdir(d):
            out.append((k, "test" if k in DRUMKIT_TEST else "train", d))
    return out


# --- material used for training only ------------------------------------------
# None of it is in the held-out test set, and adding it leaves that set as it
# was: its jobs come after the others, with seeds of their own, and its
# streams are built after the original ones (prepare.build).

# tuxpaint-stamps-default: spoken stamp descriptions, a few speakers per
# language (files <stamp>_desc_<lang>.ogg); at most TUXPAINT_PER_LANG clips of
# a language, picked at random, so that no language outweighs the rest.
TUXPAINT_STAMPS = "/usr/share/tuxpaint/stamps"
TUXPAINT_PER_LANG = 420


def extra_voice_sources(seed=17):
    """(group, "train", path) for the training-only voice recordings."""
    import random
    by_lang = {}
    for p in sorted(glob.glob(os.path.join(TUXPAINT_STAMPS, "**", "*_desc_*.ogg"), recursive=True)):
        lang = os.path.basename(p).rsplit("_desc_", 1)[1].split(".")[0]
        by_lang.setdefault(lang, []).append(p)
    rnd = random.Random(seed)
    out = []
    for lang in sorted(by_lang):
        files = by_lang[lang]
        rnd.shuffle(files)
        out += [("tuxpaint-" + lang, "train", p) for p in sorted(files[:TUXPAINT_PER_LANG])]
    return out


# Tonal bleed beyond the guitar, keys and bass parts: strummed chords over
# the voice's range on the training guitars, pitched one-shots and held notes
# of mallets, strings, brass, reeds, synth leads and pads (General MIDI,
# 0-based; none of the held-out programmes).
STRUM_PROGRAMS = [24, 25, 26, 28, 29, 31]
ONESHOT_PROGRAMS = {"keys": [8, 9, 11, 12, 13, 14, 48, 49, 52, 56, 57, 61, 64, 65, 68, 71, 73, 80, 81, 82,
                             84, 87, 88, 89, 90, 91, 94, 95, 98, 100],
                    "bass": [39, 32, 34, 87]}
# FluidR3's drum kits (bank 128 programme on channel 10): standard, room,
# power, electronic, TR-808, jazz, brush, orchestra.
GM_DRUM_KITS = [0, 8, 16, 24, 25, 32, 40, 48]
