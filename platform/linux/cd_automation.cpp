// iTunes' application object as far as the CD import drives it, over the audio
// CDs libcdio finds: one audio-CD source per disc with its CD track list, tracks
// named from CD-Text (else "Track <n>"), and ConvertTrack2 ripping the one track
// with cd-paranoia into a private folder, done when it returns. A rip is removed
// when the next one starts and the folder when the object goes.
#include <quilmo/platform/audio_cd.h>
#include <quilmo/platform/automation.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace quilmo::platform {

namespace fs = std::filesystem;

namespace {

// iTunes' kinds of an audio-CD source and of its track list.
constexpr long long AUDIO_CD_SOURCE_KIND = 3;
// Both kinds have the value 3 but are read from different objects: this one is the playlist's
// Kind, the other the source's.
constexpr long long AUDIO_CD_PLAYLIST_KIND = 3;

// Being noreturn, it can end a value-returning get or call without a return statement after it.
[[noreturn]] void no_member(std::string_view name) {
    throw AutomationError("The audio CD has no property or method " + std::string(name) + ".");
}

// A read-only list in the automation style: Count gives the size and Item takes a 1-based index.
// The code that builds it fills items directly.
class Collection final : public AutomationObject {
  public:
    std::vector<std::shared_ptr<AutomationObject>> items;

    AutomationValue get(std::string_view name) override {
        if (name == "Count") return static_cast<long long>(items.size());
        no_member(name);
    }
    void put(std::string_view name, const AutomationValue&) override { no_member(name); }
    AutomationValue call(std::string_view name, const std::vector<AutomationValue>& args) override {
        if (name != "Item") no_member(name);
        const long long index = args.empty() ? 0 : args.front().to_integer();
        // A missing argument counts as index 0 and so fails here too. With two items, 0 and 3
        // throw, while 2 returns items[1].
        if (index < 1 || index > static_cast<long long>(items.size()))
            throw AutomationError("There is no item " + std::to_string(index) + ".");
        return items[static_cast<std::size_t>(index - 1)];
    }
};

class CdTrackObject final : public AutomationObject {
  public:
    // The strings are copied out of disc and track, so the object doesn't depend on the scan
    // result afterwards. index is the place in the track list and can differ from the number on
    // the disc: if the first listed track is number 2, Index is 1 and TrackNumber is 2. A track
    // without a performer takes the disc's. Duration is in whole seconds at 75 sectors each, so
    // 15074 sectors give 200.
    CdTrackObject(std::string device, const AudioCd& disc, const AudioCdTrack& track, int index)
        : device(std::move(device)),
          number(track.number),
          index_(index),
          name_(track.title.empty() ? "Track " + std::to_string(track.number) : track.title),
          artist_(track.performer.empty() ? disc.performer : track.performer),
          album_(disc.title),
          album_artist_(disc.performer),
          seconds_(track.sectors / 75) {}

    const std::string device;
    const int number;

    const std::string& name() const { return name_; }

    AutomationValue get(std::string_view name) override {
        if (name == "Name") return name_;
        if (name == "Artist") return artist_;
        if (name == "Album") return album_;
        if (name == "AlbumArtist") return album_artist_;
        if (name == "TrackNumber") return static_cast<long long>(number);
        if (name == "Index") return static_cast<long long>(index_);
        if (name == "Duration") return seconds_;
        if (name == "Enabled") return enabled_;
        // A track on the disc has no file of its own; the path of a rip comes from the record that
        // the conversion returns.
        if (name == "Location") return std::string();
        no_member(name);
    }
    void put(std::string_view name, const AutomationValue& value) override {
        if (name != "Enabled") no_member(name);
        // The flag is only stored and read back; a conversion rips the track it is given whatever
        // the flag says.
        enabled_ = value.to_bool();
    }
    AutomationValue call(std::string_view name, const std::vector<AutomationValue>&) override {
        no_member(name);
    }

  private:
    int index_;
    std::string name_, artist_, album_, album_artist_;
    long long seconds_;
    bool enabled_ = true;
};

// A plain object of fixed properties.
class Record final : public AutomationObject {
  public:
    std::vector<std::pair<std::string, AutomationValue>> properties;

    AutomationValue get(std::string_view name) override {
        // The search is linear and the first entry with the name wins.
        for (const auto& [key, value] : properties)
            if (key == name) return value;
        no_member(name);
    }
    void put(std::string_view name, const AutomationValue&) override { no_member(name); }
    AutomationValue call(std::string_view name, const std::vector<AutomationValue>&) override {
        no_member(name);
    }
};

class CdApplication final : public AutomationObject {
  public:
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    // Everything in the folder goes, so a rip must be copied elsewhere before the last reference
    // to this object is dropped.
    ~CdApplication() override {
        std::error_code ec;
        if (!folder_.empty()) fs::remove_all(folder_, ec);
    }

    AutomationValue get(std::string_view name) override {
        if (name == "Sources") return sources();
        if (name == "ConvertOperationStatus") return status_;
        no_member(name);
    }
    // The caller may make the rip's folder first (and record it): the rips go there,
    // and it goes with this object as the folder made here does.
    void put(std::string_view name, const AutomationValue& value) override {
        if (name != "RipFolder") no_member(name);
        std::error_code ec;
        const fs::path folder = value.to_text();
        // Checked before anything changes, so a missing folder leaves the earlier one and its rip
        // in use.
        if (!fs::is_directory(folder, ec))
            throw AutomationError("The folder to read the audio CD into is missing.");
        if (!folder_.empty() && folder_ != folder) fs::remove_all(folder_, ec);
        last_rip_.reset();
        folder_ = folder;
    }

    AutomationValue call(std::string_view name, const std::vector<AutomationValue>& args) override {
        if (name != "ConvertTrack2" && name != "ConvertTrack") no_member(name);
        // This reference keeps the track alive during the rip, as track below is only a raw
        // pointer into it.
        const auto object = args.empty() ? nullptr : args.front().to_object();
        // The cast gives null for a missing argument as well as for an object of another type,
        // such as a playlist, so one check covers both.
        const auto* track = dynamic_cast<CdTrackObject*>(object.get());
        if (!track) throw AutomationError("Only a track of an audio CD can be imported.");
        // If the rip fails, the exception leaves from here and status_ still holds the result of
        // the previous conversion.
        const fs::path ripped = rip(*track);
        auto converted = std::make_shared<Record>();
        converted->properties = {{"Name", track->name()}, {"Location", ripped.string()}};
        auto tracks = std::make_shared<Collection>();
        tracks->items.push_back(converted);
        auto status = std::make_shared<Record>();
        // The rip has finished by now, so a caller that polls InProgress stops at its first look.
        // Tracks holds exactly one record, with the Name and the Location of the WAV file.
        status->properties = {{"InProgress", false}, {"Tracks", tracks}};
        status_ = status;
        return status;
    }

  private:
    std::shared_ptr<Collection> sources() {
        // The discs are looked up once, at the first request; later requests get the same objects,
        // so an Enabled set on a track persists, but a disc inserted afterwards doesn't appear.
        if (sources_) return sources_;
        sources_ = std::make_shared<Collection>();
        for (const auto& disc : audio_cds()) {
            auto tracks = std::make_shared<Collection>();
            for (std::size_t i = 0; i < disc.tracks.size(); ++i)
                tracks->items.push_back(std::make_shared<CdTrackObject>(
                    disc.device, disc, disc.tracks[i], static_cast<int>(i) + 1));
            const std::string title = disc.title.empty() ? "Audio CD" : disc.title;
            auto playlist = std::make_shared<Record>();
            playlist->properties = {
                {"Kind", AUDIO_CD_PLAYLIST_KIND}, {"Name", title}, {"Tracks", tracks}};
            auto playlists = std::make_shared<Collection>();
            playlists->items.push_back(playlist);
            auto source = std::make_shared<Record>();
            // A caller reaches a track through Sources, Item, Playlists, Item(1), Tracks and
            // Item(n); each source has just one playlist.
            source->properties = {
                {"Kind", AUDIO_CD_SOURCE_KIND}, {"Name", title}, {"Playlists", playlists}};
            sources_->items.push_back(source);
        }
        return sources_;
    }

    // Rips one track to a WAV file and returns its path. The previous rip is deleted first, even
    // if this one then fails, so at most one successful rip is kept and a caller must be done with
    // the old file before converting again.
    fs::path rip(const CdTrackObject& track) {
        std::error_code ec;
        if (last_rip_) fs::remove(*last_rip_, ec);
        last_rip_.reset();
        if (folder_.empty()) {
            std::string pattern = (fs::temp_directory_path(ec) / "quilmo-cd-rip-XXXXXX").string();
            // mkdtemp replaces the six X characters in place, hence the writable string, and
            // creates the folder with access for its owner only. ec is tested first because a
            // failed lookup of the temporary directory leaves no usable pattern.
            if (ec || !::mkdtemp(pattern.data()))
                throw AutomationError("There is no room to read the audio CD into.");
            folder_ = pattern;
        }
        const fs::path wav = folder_ / ("track-" + std::to_string(track.number) + ".wav");
        try {
            rip_audio_cd_track(track.device, track.number, wav, automation_stop_flag());
        } catch (const AudioCdError& error) {
            // Rethrown as the error type of this interface, so callers need to handle only that
            // one for a failed read.
            throw AutomationError(error.what());
        }
        // Recorded only after success; track 3, for example, leaves track-3.wav here for the next
        // call to remove.
        last_rip_ = wav;
        return wav;
    }

    std::shared_ptr<Collection> sources_;
    AutomationValue status_;
    // Empty until the caller sets RipFolder or the first rip makes a folder; from then on this
    // object owns it and deletes it.
    fs::path folder_;
    std::optional<fs::path> last_rip_;
};

}  // namespace

// Creating the object doesn't look for discs yet; that waits until Sources is read.
std::shared_ptr<AutomationObject> make_audio_cd_application() {
    return std::make_shared<CdApplication>();
}

}  // namespace quilmo::platform
