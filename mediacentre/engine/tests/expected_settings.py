# Expected settings.json bytes after a load, written by Python's json module.
# Reads {"env": {...}, "cases": [...]} on stdin and prints a JSON list of texts.
# The defaults are written out here on their own, in file order; only the two
# shortcut maps come from the program (its table is tested on its own).
# A case: "file" (the file's text, or null when there is none), "expect" (keys
# whose repaired value differs from the file's), optional "py" (code run with
# the expected map `d` and the parsed file `f`).
import json
import sys

FLAGS = [
    "global_hotkey_defaults_localized_2026_06_16",
    "bookmark_shortcuts_quilmoword_2026_06_22",
    "track_global_hotkeys_reinstated_2026_06_24",
    "resume_position_hotkey_unassigned_2026_06_26",
    "quilmo_social_share_shortcut_ctrl_shift_s_2026_07_28",
    "recent_stations_shortcut_ctrl_alt_r_2026_07_28",
    "clear_item_volume_shortcut_ctrl_alt_v_2026_08_12",
    "clear_item_speed_shortcut_ctrl_alt_y_2026_08_12",
]


def defaults(env):
    return {
        "settings_version": 8,
        "player": "Quilmo Media Player",
        "last_task": "Radio",
        "volume": 80,
        "radio_volume": 80,
        "podcast_volume": 80,
        "audio_volume": 80,
        "allow_volume_boost": False,
        "volume_step": 5,
        "audio_output_device_id": "",
        "audio_output_device_name": "Windows default",
        "recording_folder": env["music"],
        "recording_format": "MP3 128K",
        "podcast_download_folder": env["data"] + "/Downloads",
        "podcast_download_before_playing": False,
        "auto_resume_saved_position": False,
        "auto_resume_minimum_length": "5 minutes",
        "announce_audio_notes": False,
        "audio_converter_output_folder": env["music"],
        "audio_converter_format": "WAV",
        "last_open_media_folder": env["home"],
        "cd_import_backend": "iTunes",
        "vlc_network_caching_ms": 3000,
        "skip_amount": "30 seconds",
        "playback_speed": "1.0",
        "podcast_playback_speed": "1.0",
        "audio_playback_speed": "1.0",
        "equalizer_preset": "Off",
        "equalizer_bass": 0,
        "equalizer_treble": 0,
        "favourites": [],
        "presets": {},
        "podcast_progress": {},
        "podcast_episode_order": "Newest first",
        "global_hotkeys": {},
        "shortcuts": env["shortcuts"],
        "media_positions": {},
        "media_bookmarks": {},
        "media_notes": {},
        "media_volume_overrides": {},
        "media_speed_overrides": {},
        "folder_playback_positions": {},
        "suggested_chapters": {},
        "cart_file_path": "",
        "recent_station": None,
        "recent_radio_station": None,
        "recent_radio_stations": [],
        "song_history": [],
        "recording_schedules": [],
        "minimize_to_tray_on_exit": False,
        "player_only_mode": False,
        "speech_messages": False,
        "detailed_diagnostics": False,
    }


def expected(env, case):
    d = defaults(env)
    f = None
    if case["file"] is not None:
        try:
            f = json.loads(case["file"])
        except ValueError:
            f = None
    if not isinstance(f, dict):
        f = None
    version = 0
    if f is not None:
        d.update(f)
        v = f.get("settings_version", 0)
        if isinstance(v, (int, float)) and not isinstance(v, bool):
            version = int(v)
    # Unless the case says otherwise, every shortcut is its default.
    d["shortcuts"] = json.loads(json.dumps(env["shortcuts"]))
    for key, value in case.get("expect", {}).items():
        d[key] = value
    if case.get("py"):
        exec(case["py"], {"d": d, "f": f, "env": env})
    d["global_hotkeys"] = {
        k[len("global_"):]: v["shortcut"] for k, v in d["shortcuts"].items() if k.startswith("global_")
    }
    for flag in FLAGS:
        if d.get(flag) is not True:
            d[flag] = True
    if version < 8:
        d["settings_version"] = 8
    return json.dumps(d, indent=2, ensure_ascii=False) + "\n"


request = json.loads(sys.stdin.buffer.read().decode("utf-8"))
out = [expected(request["env"], case) for case in request["cases"]]
sys.stdout.buffer.write(json.dumps(out).encode("utf-8"))
