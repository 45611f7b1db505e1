/*
 * Makes and inspects test media by running ffmpeg, ffprobe and python3, and keeps track of where
 * the diagnostics log lies. All tool calls go through one runner that throws on failure, so a test
 * stops at the broken tool and not at a later comparison. The python parts read and build ID3v2
 * bytes by themselves, as a second opinion on the engine's tag code. The log's path sits in one
 * shared slot, so use_test_diagnostics has to run before log_text.
 */
#include "mediacentre/engine/tests/media_tools_fixtures.h"

#include <cstdlib>
#include <stdexcept>

#include <quilmo/platform/processes.h>

#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "shell/diagnostics.h"

namespace quilmo::media::testing {
namespace fs = std::filesystem;

namespace {
// Allows a tool 60 seconds. Only stdout is returned, which keeps it parseable as JSON; stderr goes
// into the exception. argv must not be empty, as its first entry names the tool there.
std::string run(const std::vector<std::string>& argv) {
    const auto result = platform::run_and_capture(argv, std::chrono::seconds(60));
    if (result.exit_code != 0)
        throw std::runtime_error(argv[0] + " failed (" + std::to_string(result.exit_code) +
                                 "): " + result.stderr_text + result.error);
    return result.stdout_text;
}
fs::path& log_slot() {
    static fs::path log;
    return log;
}
}  // namespace

fs::path make_tone(const fs::path& folder, const std::string& name, double seconds,
                   const std::vector<std::string>& options) {
    std::vector<std::string> argv{
        "ffmpeg", "-hide_banner", "-loglevel",
        "error",  "-y",           "-f",
        "lavfi",  "-i",           "sine=f=440:d=" + std::to_string(seconds)};
    // ffmpeg applies options to the file named after them, so these must stand between the input
    // and the output path.
    argv.insert(argv.end(), options.begin(), options.end());
    const fs::path out = folder / name;
    argv.push_back(out.string());
    run(argv);
    return out;
}

nlohmann::json ffprobe_json(const fs::path& path, const std::vector<std::string>& sections) {
    std::vector<std::string> argv{"ffprobe", "-v", "error", "-of", "json"};
    argv.insert(argv.end(), sections.begin(), sections.end());
    argv.push_back(path.string());
    return nlohmann::json::parse(run(argv));
}

double ffprobe_duration(const fs::path& path) {
    // ffprobe writes the duration as a JSON string, hence the conversion.
    return std::stod(ffprobe_json(path, {"-show_format"})["format"]["duration"].get<std::string>());
}

// Containers differ in where they keep tags: Ogg files, for one, carry them on the stream. The
// format is read first, so a first-stream tag of the same name replaces its value.
std::map<std::string, std::string> ffprobe_tags(const fs::path& path) {
    const auto probe = ffprobe_json(path, {"-show_format", "-show_streams"});
    std::map<std::string, std::string> tags;
    auto take = [&](const nlohmann::json& object) {
        if (!object.contains("tags")) return;
        for (const auto& [key, value] : object["tags"].items()) {
            std::string lower = key;
            for (auto& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            tags[lower] = value.get<std::string>();
        }
    };
    take(probe["format"]);
    if (probe.contains("streams") && !probe["streams"].empty()) take(probe["streams"][0]);
    return tags;
}

std::string python(const std::string& code, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/python3", "-c", code};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

// Sizes in the tag header hold 7 bits a byte: 00 00 02 01 is 2 * 128 + 1 = 257. Frame sizes do so
// only in version 4; version 3 uses plain big-endian numbers. The walk ends at zero padding or
// when no frame header fits. Latin-1 maps each byte to one character, so binary bodies survive the
// JSON.
nlohmann::json id3_frames(const fs::path& path) {
    static const char* const code = R"(
import json, struct, sys
data = open(sys.argv[1], 'rb').read()
out = {'version': 0, 'frames': []}
if data[:3] == b'ID3':
    v = data[3]
    size = sum((b & 0x7f) << (7 * (3 - i)) for i, b in enumerate(data[6:10]))
    tag = data[10:10 + size]
    pos = 0
    while pos + 10 <= len(tag) and tag[pos:pos + 4] != b'\0\0\0\0':
        raw = tag[pos + 4:pos + 8]
        n = sum((b & 0x7f) << (7 * (3 - i)) for i, b in enumerate(raw)) if v == 4 else struct.unpack('>I', raw)[0]
        out['frames'].append([tag[pos:pos + 4].decode('latin-1'), tag[pos + 10:pos + 10 + n].decode('latin-1')])
        pos += 10 + n
    out['version'] = v
print(json.dumps(out))
)";
    return nlohmann::json::parse(python(code, {path.string()}));
}

// The three pieces run as one script, so code must start at column zero and assign bytes to data.
// Pass the same v to the frame helpers and to tag, since it decides how frame sizes are written.
// tag adds 64 zero bytes and counts them: a body of 100 declares 164, stored as 00 00 01 24. An
// ext block goes before the frames and sets flag 0x40.
void write_id3_fixture(const fs::path& out, const fs::path& audio, const std::string& code) {
    static const std::string helpers = R"(
import struct, sys
def ss(n): return bytes([(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f])
def frame(fid, body, v=3):
    return fid.encode() + (ss(len(body)) if v == 4 else struct.pack('>I', len(body))) + b'\0\0' + body
def text(fid, s, v=3, enc=3):
    codecs = {0: 'latin-1', 1: 'utf-16', 2: 'utf-16-be', 3: 'utf-8'}
    return frame(fid, bytes([enc]) + s.encode(codecs[enc]), v)
def chap(eid, start, sub=b'', v=3):
    return frame('CHAP', eid + b'\0' + struct.pack('>IIII', start, 0xffffffff, 0xffffffff, 0xffffffff) + sub, v)
def comm(lang, s, v=3): return frame('COMM', b'\3' + lang + b'\0' + s.encode(), v)
def tag(frames, v=3, ext=None):
    body = b''.join(frames)
    flags = 0
    if ext is not None:
        flags = 0x40
        body = ext + body
    return b'ID3' + bytes([v, 0, flags]) + ss(len(body) + 64) + body + b'\0' * 64
out, audio = sys.argv[1], sys.argv[2]
)";
    static const std::string tail = R"(
open(out, 'wb').write(data + (open(audio, 'rb').read() if audio else b''))
)";
    python(helpers + code + tail, {out.string(), audio.string()});
}

fs::path use_test_diagnostics() {
    const fs::path folder = fresh_folder("diagnostics");
    ::setenv("QUILMO_MEDIA_CENTRE_DIAGNOSTICS", "1", 1);
    shell::configure_diagnostics(quilmo::media::media_centre_variant().diagnostics, folder);
    // The name comes from the same settings that configured the log. Each call moves the slot, so
    // log_text reads the folder of the latest one.
    log_slot() = folder / quilmo::media::media_centre_variant().diagnostics.log_file;
    return log_slot();
}

std::string log_text() { return read_bytes(log_slot()); }

}  // namespace quilmo::media::testing
