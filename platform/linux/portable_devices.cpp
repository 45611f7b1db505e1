/*
 * Lists, copies, moves, renames and deletes items on portable devices, either over MTP or, when
 * QUILMO_FAKE_PORTABLE_DEVICES is set, on local folders that play the part of devices. The public
 * functions at the end ask backend() for the current kind of device and pass it a single call or
 * drive it through a Transfer, which walks folders recursively. An item's id is a chain of strings
 * that starts with the device's identity, and the backend resolves it anew at each use. A transfer
 * puts the new copy in place, if need be under a passing name, before it deletes the source of a
 * move. Being cancelled is reported through return values, not exceptions.
 */
#include <quilmo/platform/portable_devices.h>

#include <libmtp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>

#include <quilmo/platform/file_operations.h>

namespace quilmo::platform {

namespace fs = std::filesystem;

namespace {

// What each kind of device offers; the transfers are built on these alone, so the
// stand-in devices run the same steps a phone does.
class Devices {
  public:
    // backend() owns its object through a pointer to this class, so deletion has to be virtual.
    virtual ~Devices() = default;
    virtual std::vector<PortableDevice> devices() = 0;
    // Gives the direct children only; Transfer does the descent into sub-folders.
    virtual std::vector<PortableEntry> list(const PortableId& folder) = 0;
    virtual PortableEntry describe(const PortableId& item) = 0;
    /// Writes the file's bytes to `local` (a new file).
    virtual void fetch(const PortableId& item, const fs::path& local) = 0;
    /// Sends a local file into the folder under `name`; returns the new item.
    virtual PortableId send(const fs::path& local, const PortableId& folder,
                            const std::string& name) = 0;
    // Returns the new folder's id. Callers must use that one, since a real device picks the number
    // itself and it cannot be derived from the name.
    virtual PortableId make_folder(const PortableId& folder, const std::string& name) = 0;
    virtual void remove(const PortableId& item) = 0;
    // For folder devices the name is part of the id, so the old id is stale after this call;
    // Transfer does not use it again.
    virtual void rename(const PortableId& item, const std::string& name) = 0;
};

// "song.mp3" gives "MP3 File". "notes", "notes." and ".profile" have no extension of at least one
// letter and give "File".
std::string type_text_for(const std::string& name, bool is_dir) {
    if (is_dir) return "File folder";
    const std::string ext = fs::path(name).extension().string();
    if (ext.size() < 2) return "File";
    std::string upper = ext.substr(1);
    // toupper is undefined for negative values, which a plain char can hold for bytes beyond
    // ASCII.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper + " File";
}

// Accepts a single path component. Names arrive from callers and from devices, and a slash or ".."
// would lead out of the folder they are joined to.
void check_name(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        throw PortableDeviceError("\"" + name + "\" is not a usable name.");
}

// A null pointer means that the operation cannot be cancelled.
bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

// A passing name for an item that is not complete yet. The random 64-bit number makes a clash
// unlikely, and a generator per thread needs no lock.
std::string portable_part_name() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return ".qfm-part-" + std::to_string(random());
}

// --- Stand-in devices: each sub-folder of the named folder is one device. ---

class FolderDevices : public Devices {
  public:
    explicit FolderDevices(fs::path root) : root_(std::move(root)) {}

    std::vector<PortableDevice> devices() override {
        std::vector<PortableDevice> out;
        std::error_code ec;
        // If the root cannot be read, the iterator is at its end at once and the list stays empty.
        for (const auto& e : fs::directory_iterator(root_, ec)) {
            // is_directory follows links, so a link to a folder has to be ruled out separately.
            if (!e.is_directory(ec) || e.is_symlink(ec)) continue;
            const std::string name = e.path().filename().string();
            out.push_back({name, "fake:" + name, {"fake:" + name}});
        }
        // Directory order is unspecified; sorting keeps the list steady between calls.
        std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.name < b.name; });
        return out;
    }

    std::vector<PortableEntry> list(const PortableId& folder) override {
        const fs::path dir = path_of(folder);
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec) throw PortableDeviceError("The device folder could not be read.", ec);
        std::vector<PortableEntry> out;
        for (const auto& e : it) {
            PortableId id = folder;
            id.push_back(e.path().filename().string());
            out.push_back(describe(id));
        }
        return out;
    }

    PortableEntry describe(const PortableId& item) override {
        const fs::path p = path_of(item);
        struct stat st {};
        // lstat describes a link itself, so one whose target is gone can still be listed.
        if (::lstat(p.c_str(), &st) != 0)
            throw PortableDeviceError("The item is no longer on the device.");
        PortableEntry e;
        // An id of one part is the device itself, whose name follows the "fake:" prefix.
        e.name = item.size() > 1 ? item.back() : device_name(item);
        e.is_dir = S_ISDIR(st.st_mode);
        if (!e.is_dir) e.size = static_cast<std::uint64_t>(st.st_size);
        e.modified = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
        e.created = e.modified;
        e.type_text = type_text_for(e.name, e.is_dir);
        e.id = item;
        e.parsing_name = item.front();
        // {"fake:phone", "Music", "a.mp3"} becomes "fake:phone/Music/a.mp3".
        for (std::size_t i = 1; i < item.size(); ++i) e.parsing_name += "/" + item[i];
        return e;
    }

    void fetch(const PortableId& item, const fs::path& local) override {
        std::error_code ec;
        // Without an overwrite option copy_file fails if `local` exists, so the caller has to pass
        // a fresh name.
        fs::copy_file(path_of(item), local, ec);
        if (ec) throw PortableDeviceError("The file could not be copied from the device.", ec);
    }

    PortableId send(const fs::path& local, const PortableId& folder,
                    const std::string& name) override {
        check_name(name);
        // Whole or not at all, as a device's own transfer is.
        const fs::path dir = path_of(folder);
        // The temporary file lies in the target folder itself, so the rename stays on one file
        // system and replaces an existing file of that name in one step.
        const fs::path temp = dir / portable_part_name();
        std::error_code ec;
        fs::copy_file(local, temp, ec);
        if (!ec) fs::rename(temp, dir / name, ec);
        if (ec) {
            // The clean-up has its own error code so that the one reported below is still that of
            // the copy or rename.
            std::error_code ignored;
            fs::remove(temp, ignored);
            throw PortableDeviceError("The file could not be copied to the device.", ec);
        }
        PortableId id = folder;
        id.push_back(name);
        return id;
    }

    PortableId make_folder(const PortableId& folder, const std::string& name) override {
        check_name(name);
        std::error_code ec;
        // create_directory returns false without an error when the folder is already there; that
        // counts as success and its id is returned.
        if (!fs::create_directory(path_of(folder) / name, ec) && ec)
            throw PortableDeviceError("The folder could not be made.", ec);
        PortableId id = folder;
        id.push_back(name);
        return id;
    }

    void remove(const PortableId& item) override {
        // An id of one part resolves to the device's whole folder, which remove_all would wipe.
        if (item.size() < 2) throw PortableDeviceError("A device itself cannot be deleted.");
        std::error_code ec;
        fs::remove_all(path_of(item), ec);
        if (ec) throw PortableDeviceError("The item could not be deleted.", ec);
    }

    void rename(const PortableId& item, const std::string& name) override {
        check_name(name);
        if (item.size() < 2) throw PortableDeviceError("A device cannot be renamed.");
        const fs::path from = path_of(item);
        std::error_code ec;
        // A plain rename would silently replace an existing file. symlink_status also notices a
        // link whose target is gone.
        if (fs::exists(fs::symlink_status(from.parent_path() / name, ec)))
            throw PortableDeviceError("An item named \"" + name + "\" is already there.");
        fs::rename(from, from.parent_path() / name, ec);
        if (ec) throw PortableDeviceError("The item could not be renamed.", ec);
    }

  private:
    // Cuts off the five characters of "fake:". The id must carry that prefix, which path_of checks
    // before it calls this.
    std::string device_name(const PortableId& id) const { return id.front().substr(5); }

    // Each component is a plain name: an id can never lead outside its device.
    fs::path path_of(const PortableId& id) const {
        if (id.empty() || id.front().rfind("fake:", 0) != 0)
            throw PortableDeviceError("The device is not attached.");
        const std::string device = device_name(id);
        // Refuses "fake:" with nothing after it as well as "fake:..", which would name the folder
        // above the root.
        check_name(device);
        fs::path p = root_ / device;
        for (std::size_t i = 1; i < id.size(); ++i) {
            check_name(id[i]);
            p /= id[i];
        }
        return p;
    }

    fs::path root_;
};

// --- Real devices over MTP. Ids: identity, "s<storage>", then object ids. ---

struct MtpDevice {
    // Closes the device when the scope ends, also when a callback throws. Null is allowed for a
    // device that did not open. A copy would release the same device twice, so pass the raw
    // pointer on instead.
    LIBMTP_mtpdevice_t* device = nullptr;
    ~MtpDevice() {
        if (device) LIBMTP_Release_Device(device);
    }
};

// For strings that libmtp allocates and the caller must free. Null becomes an empty string, and
// free accepts null.
std::string take(char* text) {
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

class MtpDevices : public Devices {
  public:
    MtpDevices() {
        static std::once_flag init;
        // The library is set up once per process, although backend() may create this class several
        // times.
        std::call_once(init, [] { LIBMTP_Init(); });
    }

    std::vector<PortableDevice> devices() override {
        std::vector<PortableDevice> out;
        for_each_raw([&](LIBMTP_mtpdevice_t* device, const std::string& identity) {
            std::string name = take(LIBMTP_Get_Friendlyname(device));
            if (name.empty()) name = take(LIBMTP_Get_Modelname(device));
            if (name.empty()) name = "Portable device";
            out.push_back({name, identity, {identity}});
            // False keeps the walk going, so all devices that open are listed.
            return false;
        });
        return out;
    }

    // The id's length picks the level: one part lists the device's storages, two the top of a
    // storage, more the children of the folder named last.
    std::vector<PortableEntry> list(const PortableId& folder) override {
        std::vector<PortableEntry> out;
        with_device(folder.front(), [&](LIBMTP_mtpdevice_t* device) {
            if (folder.size() == 1) {
                // Fills device->storage. That list belongs to the device and goes away with it, so
                // the entries copy what they need.
                LIBMTP_Get_Storage(device, LIBMTP_STORAGE_SORTBY_NOTSORTED);
                for (auto* s = device->storage; s; s = s->next) {
                    PortableEntry e;
                    e.name = s->StorageDescription ? s->StorageDescription : "Storage";
                    e.is_dir = true;
                    e.type_text = "Storage";
                    // Storage 65537 gets the second id part "s65537"; storage_of reads it back.
                    e.id = {folder.front(), "s" + std::to_string(s->id)};
                    e.parsing_name = folder.front() + "/" + e.id[1];
                    out.push_back(std::move(e));
                }
                return;
            }
            const uint32_t storage = storage_of(folder);
            const uint32_t parent =
                folder.size() == 2 ? LIBMTP_FILES_AND_FOLDERS_ROOT : object_of(folder);
            LIBMTP_file_t* files = LIBMTP_Get_Files_And_Folders(device, storage, parent);
            for (LIBMTP_file_t* f = files; f;) {
                PortableId id = folder;
                id.push_back(std::to_string(f->item_id));
                out.push_back(entry_of(f, id));
                // The list is freed node by node, so the link to the next one is read before its
                // node is destroyed.
                LIBMTP_file_t* next = f->next;
                LIBMTP_destroy_file_t(f);
                f = next;
            }
        });
        return out;
    }

    PortableEntry describe(const PortableId& item) override {
        // A device or a storage is not an object with metadata, so it gets a general name. The
        // device is not opened, and the answer does not show whether it is still attached.
        if (item.size() < 3) {
            PortableEntry e;
            e.is_dir = true;
            e.id = item;
            e.name = item.size() == 1 ? "Portable device" : "Storage";
            e.type_text = "Storage";
            return e;
        }
        PortableEntry e;
        with_device(item.front(), [&](LIBMTP_mtpdevice_t* device) {
            LIBMTP_file_t* f = LIBMTP_Get_Filemetadata(device, object_of(item));
            if (!f) throw PortableDeviceError("The item is no longer on the device.");
            e = entry_of(f, item);
            LIBMTP_destroy_file_t(f);
        });
        return e;
    }

    void fetch(const PortableId& item, const fs::path& local) override {
        with_device(item.front(), [&](LIBMTP_mtpdevice_t* device) {
            // No progress callback is passed, so a running file transfer is not interrupted; a
            // cancel takes effect between items.
            if (LIBMTP_Get_File_To_File(device, object_of(item), local.c_str(), nullptr, nullptr) !=
                0)
                throw PortableDeviceError("The file could not be copied from the device.");
        });
    }

    PortableId send(const fs::path& local, const PortableId& folder,
                    const std::string& name) override {
        check_name(name);
        PortableId id = folder;
        with_device(folder.front(), [&](LIBMTP_mtpdevice_t* device) {
            LIBMTP_file_t* f = LIBMTP_new_file_t();
            // LIBMTP_destroy_file_t frees the filename with the record, so it needs a heap copy of
            // its own.
            f->filename = ::strdup(name.c_str());
            f->filesize = static_cast<uint64_t>(fs::file_size(local));
            f->filetype = LIBMTP_FILETYPE_UNKNOWN;
            f->storage_id = storage_of(folder);
            // Zero stands for the top of the storage when something is created, while list asks
            // for it with LIBMTP_FILES_AND_FOLDERS_ROOT.
            f->parent_id = folder.size() == 2 ? 0 : object_of(folder);
            const int result =
                LIBMTP_Send_File_From_File(device, local.c_str(), f, nullptr, nullptr);
            // The library stores the new object's number in the record, so it is read before the
            // record is destroyed. If sending failed, the throw below discards the id.
            id.push_back(std::to_string(f->item_id));
            LIBMTP_destroy_file_t(f);
            if (result != 0)
                throw PortableDeviceError("The file could not be copied to the device.");
        });
        return id;
    }

    PortableId make_folder(const PortableId& folder, const std::string& name) override {
        check_name(name);
        PortableId id = folder;
        with_device(folder.front(), [&](LIBMTP_mtpdevice_t* device) {
            // The library takes a writable char pointer, so it gets a copy and the caller's string
            // cannot change.
            std::string copy = name;
            const uint32_t made = LIBMTP_Create_Folder(device, copy.data(),
                                                       folder.size() == 2 ? 0 : object_of(folder),
                                                       storage_of(folder));
            if (made == 0) throw PortableDeviceError("The folder could not be made on the device.");
            id.push_back(std::to_string(made));
        });
        return id;
    }

    void remove(const PortableId& item) override {
        // Objects start at the third id part; shorter ids name a device or a storage.
        if (item.size() < 3)
            throw PortableDeviceError("A device or its storage cannot be deleted.");
        with_device(item.front(), [&](LIBMTP_mtpdevice_t* device) {
            if (LIBMTP_Delete_Object(device, object_of(item)) != 0)
                throw PortableDeviceError("The item could not be deleted from the device.");
        });
    }

    void rename(const PortableId& item, const std::string& name) override {
        check_name(name);
        if (item.size() < 3)
            throw PortableDeviceError("A device or its storage cannot be renamed.");
        with_device(item.front(), [&](LIBMTP_mtpdevice_t* device) {
            std::string copy = name;
            if (LIBMTP_Set_Object_Filename(device, object_of(item), copy.data()) != 0)
                throw PortableDeviceError("The item could not be renamed on the device.");
        });
    }

  private:
    // stoul throws on text without a number or one out of its range; this turns either into the
    // error callers expect.
    static uint32_t number(const std::string& text) {
        try {
            return static_cast<uint32_t>(std::stoul(text));
        } catch (const std::exception&) {
            throw PortableDeviceError("The item is no longer on the device.");
        }
    }
    // For {"mtp:A1", "s65537", "42"} this gives 65537, whatever the depth of the item.
    static uint32_t storage_of(const PortableId& id) {
        if (id.size() < 2 || id[1].empty() || id[1][0] != 's')
            throw PortableDeviceError("The item is no longer on the device.");
        return number(id[1].substr(1));
    }
    // The last part is the object's own number. A two-part id ends in something like "s65537",
    // which is no number and throws, so callers handle the top of a storage first.
    static uint32_t object_of(const PortableId& id) { return number(id.back()); }

    static PortableEntry entry_of(const LIBMTP_file_t* f, PortableId id) {
        PortableEntry e;
        e.name = f->filename ? f->filename : "";
        e.is_dir = f->filetype == LIBMTP_FILETYPE_FOLDER;
        if (!e.is_dir) e.size = f->filesize;
        e.modified = e.created = static_cast<double>(f->modificationdate);
        e.type_text = type_text_for(e.name, e.is_dir);
        e.parsing_name = id.front();
        for (std::size_t i = 1; i < id.size(); ++i) e.parsing_name += "/" + id[i];
        // Moved last, because parsing_name above is built from the same id.
        e.id = std::move(id);
        return e;
    }

    // Calls `each` with every device that opens until it returns true.
    template <class Each>
    void for_each_raw(Each&& each) {
        LIBMTP_raw_device_t* raw = nullptr;
        int count = 0;
        // Having no device attached is reported as an error code too, so anything but success
        // simply means nothing to visit.
        if (LIBMTP_Detect_Raw_Devices(&raw, &count) != LIBMTP_ERROR_NONE || !raw) return;
        for (int i = 0; i < count; ++i) {
            // Opened uncached, the library does not read the whole object tree first, and folders
            // can be listed one at a time.
            MtpDevice d{LIBMTP_Open_Raw_Device_Uncached(&raw[i])};
            // A device that cannot be opened is passed over, so it does not hide the others.
            if (!d.device) continue;
            std::string serial = take(LIBMTP_Get_Serialnumber(d.device));
            // With serial A1B2 the identity is "mtp:A1B2". Without one, bus 1 and device number 7
            // give "mtp:1-7", which may change when the device is plugged in again.
            const std::string identity =
                "mtp:" + (serial.empty() ? std::to_string(raw[i].bus_location) + "-" +
                                               std::to_string(raw[i].devnum)
                                         : serial);
            if (each(d.device, identity)) break;
        }
        std::free(raw);
    }

    // Finds the device by its identity, opens it for this one piece of work and closes it
    // afterwards, so no handle is kept between calls. The mutex is held while `work` runs and is
    // not recursive: `work` must not call a method that comes back here.
    template <class Work>
    void with_device(const std::string& identity, Work&& work) {
        std::lock_guard lock(mutex_);  // one transfer at a time on the USB link
        bool found = false;
        for_each_raw([&](LIBMTP_mtpdevice_t* device, const std::string& id) {
            if (id != identity) return false;
            found = true;
            work(device);
            return true;
        });
        // Reached when the device was unplugged, did not open or now has another identity.
        if (!found) throw PortableDeviceError("The device is not attached.");
    }

    std::mutex mutex_;
};

// Returns the one backend shared by all callers, created on first use. The variable is compared on
// each call, and the reference stays valid until a call finds it changed and builds a new backend.
Devices& backend() {
    static std::mutex mutex;
    static std::unique_ptr<Devices> devices;
    static std::string made_for;
    std::lock_guard lock(mutex);
    const char* fake = std::getenv("QUILMO_FAKE_PORTABLE_DEVICES");
    // An empty variable counts as unset and selects real devices.
    const std::string wanted = fake && *fake ? fake : "";
    if (!devices || made_for != wanted) {
        if (wanted.empty())
            devices = std::make_unique<MtpDevices>();
        else
            devices = std::make_unique<FolderDevices>(wanted);
        made_for = wanted;
    }
    return *devices;
}

// A private folder for files passing through on their way between two devices.
struct Staging {
    Staging() {
        // mkdtemp writes the final name over the X's, so this must be a writable array. The folder
        // it creates is open to its owner alone.
        char pattern[] = "/tmp/quilmo-portable-XXXXXX";
        if (!::mkdtemp(pattern)) throw PortableDeviceError("A temporary folder could not be made.");
        path = pattern;
    }
    ~Staging() {
        // Errors are dropped, because an exception leaving a destructor could end the program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

class Transfer {
  public:
    // The backend and the cancel flag are borrowed and must outlive this object. With `move` set,
    // each item is deleted at its source as soon as its copy is complete.
    Transfer(Devices& d, bool move, const std::atomic<bool>* cancel)
        : devices_(d), move_(move), cancel_(cancel) {}

    // False when cancelled.
    bool item_to_local(const PortableEntry& item, const fs::path& folder) {
        if (cancelled(cancel_)) return false;
        // The name comes from the device and is about to become part of a local path.
        check_name(item.name);
        const fs::path target = folder / item.name;
        if (item.is_dir) {
            std::error_code ec;
            // A folder that already exists is merged into. create_directory reports that case in
            // its own way, so the test below decides whether there is a folder to fill.
            fs::create_directory(target, ec);
            if (!fs::is_directory(target, ec))
                throw PortableDeviceError("The folder \"" + target.string() +
                                          "\" could not be made.");
            // In a move each child is deleted once it has been copied. A cancel halfway leaves the
            // remaining ones, and the folder itself, on the device.
            for (const auto& child : devices_.list(item.id))
                if (!item_to_local(child, target)) return false;
        } else {
            // The bytes arrive under a passing name in the same folder, so a broken transfer
            // leaves an existing target file untouched and the final rename replaces it in one
            // step.
            const fs::path temp = folder / portable_part_name();
            try {
                devices_.fetch(item.id, temp);
            } catch (...) {
                std::error_code ec;
                fs::remove(temp, ec);
                throw;
            }
            std::error_code ec;
            fs::rename(temp, target, ec);
            if (ec) {
                fs::remove(temp, ec);
                throw PortableDeviceError("\"" + target.string() + "\" could not be written.");
            }
        }
        if (move_) devices_.remove(item.id);
        return true;
    }

    // What is sent and what already bears its name on the device select one of four ways: folder
    // over file, folder into a new or existing folder, file over folder, and file over file or
    // nothing. False means cancelled.
    bool local_to_device(const fs::path& source, const PortableId& folder) {
        if (cancelled(cancel_)) return false;
        const std::string name = source.filename().string();
        check_name(name);
        std::error_code ec;
        // symlink_status does not follow links, so a link counts as neither folder nor file below.
        const auto status = fs::symlink_status(source, ec);
        if (ec || !fs::exists(status))
            throw PortableDeviceError("\"" + source.string() + "\" is gone.");
        const auto existing = find(folder, name);
        if (fs::is_directory(status) && existing && !existing->is_dir) {
            // A file of the folder's name goes only once the folder is there whole.
            const PortableId part = devices_.make_folder(folder, portable_part_name());
            bool whole = false;
            try {
                // Copied, not moved, until then: a stopped replace keeps every source.
                Transfer copy(devices_, false, cancel_);
                whole = copy.children_to_device(source, part);
            } catch (...) {
                remove_quietly(part);
                throw;
            }
            if (!whole) {
                remove_quietly(part);
                return false;
            }
            // The old item has to go before the rename, as the folder backend's rename refuses a
            // name that is taken.
            devices_.remove(existing->id);
            devices_.rename(part, name);
            if (move_) remove_sent(source);
        } else if (fs::is_directory(status)) {
            // An existing folder is kept and filled, so items in it with other names survive.
            const PortableId target = existing ? existing->id : devices_.make_folder(folder, name);
            if (!children_to_device(source, target)) return false;
            // fs::remove deletes a folder only when it is empty. One that still holds links or
            // special files stays, and the error is ignored.
            if (move_) fs::remove(source, ec);
        } else if (fs::is_regular_file(status) && existing && existing->is_dir) {
            // Likewise a folder of the file's name goes only once the file is there.
            const PortableId part = devices_.send(source, folder, portable_part_name());
            devices_.remove(existing->id);
            devices_.rename(part, name);
            if (move_) fs::remove(source, ec);
        } else if (fs::is_regular_file(status)) {
            const PortableId sent = devices_.send(source, folder, name);
            // The new copy is there: only now does the old one of that name go.
            if (existing && !existing->is_dir && existing->id != sent)
                devices_.remove(existing->id);
            if (move_) fs::remove(source, ec);
        }
        // Links and special files do not travel to a device.
        return true;
    }

  private:
    bool children_to_device(const fs::path& source, const PortableId& target) {
        // The names are gathered first because a move deletes entries on the way, and an open
        // directory iterator need not cope with that. Sorting makes the order repeatable.
        std::vector<fs::path> children;
        for (const auto& e : fs::directory_iterator(source)) children.push_back(e.path());
        std::sort(children.begin(), children.end());
        for (const auto& child : children)
            if (!local_to_device(child, target)) return false;
        return true;
    }

    // The files and folders sent from `folder`; links and special files stay.
    static void remove_sent(const fs::path& folder) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            // The status of the entry itself is used, so a link to a folder is not entered and
            // nothing behind it is deleted.
            const auto status = e.symlink_status(ec);
            if (fs::is_directory(status))
                remove_sent(e.path());
            else if (fs::is_regular_file(status))
                fs::remove(e.path(), ec);
        }
        // Fails without harm when something was left inside.
        fs::remove(folder, ec);
    }

    // Called while another failure or a cancel is being handled, so an error here must not take
    // the place of the first one.
    void remove_quietly(const PortableId& item) {
        try {
            devices_.remove(item);
        } catch (const std::exception&) {
            // What is left is under a passing name, beside the item kept whole.
        }
    }

    // Reads the folder's listing afresh for each item sent. Names must match exactly, including
    // case, and the first match wins.
    std::optional<PortableEntry> find(const PortableId& folder, const std::string& name) {
        for (auto& e : devices_.list(folder))
            if (e.name == name) return e;
        return std::nullopt;
    }

    Devices& devices_;
    bool move_;
    const std::atomic<bool>* cancel_;
};

}  // namespace

// A failure gives an empty list, just as having no device attached does.
std::vector<PortableDevice> portable_devices() {
    try {
        return backend().devices();
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<PortableEntry> portable_entries(const PortableId& folder) {
    // The backends read the first id part to find the device, so an empty id must not reach them.
    if (folder.empty()) throw PortableDeviceError("The Shell item reference is empty.");
    return backend().list(folder);
}

// Returns true when the operation was stopped and false when it ran through, also for an empty
// source list. Items finished before a stop stay transferred. Where a reference has both a path
// and an id, the path is used.
bool portable_transfer(const std::vector<PortableReference>& sources,
                       const PortableReference& destination, bool move,
                       const std::atomic<bool>* cancel) {
    if (sources.empty()) return false;
    if (!destination.path && !destination.id)
        throw PortableDeviceError("The Shell item reference is empty.");
    Devices& devices = backend();
    Transfer transfer(devices, move, cancel);
    for (const auto& source : sources) {
        if (!source.path && !source.id)
            throw PortableDeviceError("The Shell item reference is empty.");
        if (cancelled(cancel)) return true;
        if (source.path && destination.path) {
            FileOperationRequest r;
            r.sources = {*source.path};
            r.destination = *destination.path;
            // With a path on both sides no device takes part, so the ordinary file operation does
            // the work with the same cancel flag.
            r.kind = move ? FileOperationKind::Move : FileOperationKind::Copy;
            r.cancel = cancel;
            try {
                if (copy_or_move(r)) return true;
            } catch (const FileOperationError& error) {
                // Rethrown as the device error, so callers have one type to handle for the mixed
                // cases.
                throw PortableDeviceError(error.what());
            }
        } else if (source.path) {
            // The destination has an id here: it has no path, and a reference with neither was
            // refused above.
            if (!transfer.local_to_device(*source.path, *destination.id)) return true;
        } else if (destination.path) {
            if (!transfer.item_to_local(devices.describe(*source.id), *destination.path))
                return true;
        } else {
            // Device to device: through a private folder, then on to the target.
            Staging staging;
            const PortableEntry item = devices.describe(*source.id);
            // Both legs copy, even for a move. The original is deleted at the end, once it has
            // reached the target, so a stop or failure on the way leaves it on its device.
            Transfer fetch(devices, false, cancel);
            if (!fetch.item_to_local(item, staging.path)) return true;
            Transfer send(devices, false, cancel);
            if (!send.local_to_device(staging.path / item.name, *destination.id)) return true;
            if (move) devices.remove(*source.id);
        }
    }
    // A cancel that came in during the last item is still reported, even if that item was
    // completed.
    return cancelled(cancel);
}

void portable_delete(const std::vector<PortableId>& items) {
    Devices& devices = backend();
    // The first failure throws and ends the loop; items before it are already deleted.
    for (const auto& item : items) devices.remove(item);
}

void portable_rename(const PortableId& item, const std::string& new_name) {
    backend().rename(item, new_name);
}

void portable_new_folder(const PortableId& folder, const std::string& name) {
    // The new folder's id is dropped, so a caller who needs it has to list the parent again.
    backend().make_folder(folder, name);
}

}  // namespace quilmo::platform
