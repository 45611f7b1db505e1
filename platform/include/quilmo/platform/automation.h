#pragma once
// Windows automation servers the programs drive (iTunes, Outlook, Word, Windows
// Script Host). None has a Linux counterpart: the default reports each missing
// the way the programs handle a component that is not installed, and tests put
// doubles in their place. iTunes' CD import is the exception: a stand-in of our
// own rips the audio CDs that libcdio finds.
//
// Servers are driven late-bound, by member name, as a script would: objects
// answer get/put/call by name and hand back values that may be further objects.
// A collection is an object with a "Count" property and a 1-based "Item" call.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace quilmo::platform {

enum class Component { ITunes, Outlook, Word, WindowsScriptHost, PowerShell };

/// "iTunes", "Outlook", "Word", "Windows Script Host", "PowerShell".
std::string component_name(Component component);

/// A failed automation request (no such server, member or value); what() says why.
struct AutomationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class AutomationObject;

/// One late-bound value: empty, a whole number, a truth value, text or an object.
class AutomationValue {
  public:
    enum class Type { Empty, Integer, Boolean, Text, Object };

    AutomationValue() = default;
    AutomationValue(int value) : value_(static_cast<long long>(value)) {}
    AutomationValue(long long value) : value_(value) {}
    AutomationValue(bool value) : value_(value) {}
    AutomationValue(std::string value) : value_(std::move(value)) {}
    AutomationValue(const char* value) : value_(std::string(value)) {}
    template <class T, std::enable_if_t<std::is_base_of_v<AutomationObject, T>, int> = 0>
    AutomationValue(std::shared_ptr<T> object) {
        if (object) value_ = std::shared_ptr<AutomationObject>(std::move(object));
    }

    Type type() const { return static_cast<Type>(value_.index()); }
    bool empty() const { return type() == Type::Empty; }

    /// A whole number from a number, a truth value (1 or 0) or text that is one;
    /// AutomationError otherwise.
    long long to_integer() const;
    /// A truth value, or a number (not 0 is true); AutomationError otherwise.
    bool to_bool() const;
    /// Text as it is, numbers in decimal, "True"/"False", empty text for empty;
    /// AutomationError for an object.
    std::string to_text() const;
    /// The object; AutomationError for anything else (empty included).
    std::shared_ptr<AutomationObject> to_object() const;

  private:
    std::variant<std::monostate, long long, bool, std::string, std::shared_ptr<AutomationObject>>
        value_;
};

/// An object of an automation server. Members fail with AutomationError.
class AutomationObject {
  public:
    virtual ~AutomationObject() = default;
    virtual AutomationValue get(std::string_view name) = 0;
    virtual void put(std::string_view name, const AutomationValue& value) = 0;
    virtual AutomationValue call(std::string_view name,
                                 const std::vector<AutomationValue>& args = {}) = 0;
};

/// A collection's "Count".
long long automation_count(AutomationObject& collection);
/// A collection's "Item(index)", index from 1.
std::shared_ptr<AutomationObject> automation_item(AutomationObject& collection, long long index);

/// The calling thread's automation session, as a worker initialises COM for
/// itself: while it lasts, long requests made on the thread (ripping a CD track)
/// end soon after `stop` is set. Sessions nest; the innermost counts.
class AutomationThread {
  public:
    explicit AutomationThread(const std::atomic<bool>* stop);
    ~AutomationThread();
    AutomationThread(const AutomationThread&) = delete;
    AutomationThread& operator=(const AutomationThread&) = delete;

  private:
    const std::atomic<bool>* outer_;
};

/// The stop flag of the calling thread's session; null outside one.
const std::atomic<bool>* automation_stop_flag();

/// The swappable automation area (see testing.h).
class AutomationBackend {
  public:
    virtual ~AutomationBackend() = default;
    virtual bool available(Component component) = 0;
    /// Why it is missing, for the user: "<name> is not available on this computer."
    virtual std::string unavailable_reason(Component component) = 0;
    /// Creates, or attaches to the running instance of, the server's object named by
    /// its programmatic identifier. Here none is installed: AutomationError. The
    /// default backend answers "iTunes.Application" with a stand-in of our own over
    /// the audio CDs of audio_cd.h (cd_automation.cpp).
    virtual std::shared_ptr<AutomationObject> create_object(std::string_view prog_id);
};

bool component_available(Component component);
std::string component_unavailable_reason(Component component);

/// The current backend's create_object; never null, AutomationError on failure.
std::shared_ptr<AutomationObject> create_automation_object(std::string_view prog_id);

/// Word's one job on this machine, done by the office suite: whether it is
/// installed ($QUILMO_OFFICE_PROGRAM, else soffice on PATH).
bool office_text_available();
/// Caps on the office suite's run: a document it cannot read within them fails.
inline constexpr std::uint64_t OFFICE_MEMORY_LIMIT_BYTES = 1024ull * 1024 * 1024;
inline constexpr std::chrono::seconds OFFICE_TIME_LIMIT{60};

/// The plain text of a document the office suite opens (Word, RTF, OpenDocument),
/// read by LibreOffice started by argv, headless, on a private profile of its own
/// with macros off, the document read only, its process group capped in memory and
/// processor time. `stop` set ends the run early (AutomationError); so does this
/// process's exit, which ends every suite still running for it. Throws
/// AutomationError: "Word automation is not available." without the office suite,
/// else its own failure.
std::string office_document_text(const std::filesystem::path& document,
                                 std::chrono::seconds timeout = OFFICE_TIME_LIMIT,
                                 const std::atomic<bool>* stop = nullptr);

}  // namespace quilmo::platform
