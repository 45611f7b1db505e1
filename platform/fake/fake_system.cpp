/*
 * In-memory doubles for hotkeys, secrets and automation objects. Hotkeys and automation objects
 * keep their tables under a mutex, but copy a callback or method out and release the lock before
 * running it. Secrets hold no state: protect() writes a prefix and hex digits, and unprotect()
 * reverses exactly that form. Automation objects answer from tables of properties and methods, and
 * make_fake_collection() builds one from a list of items.
 */
#include "platform/fake/fake_system.h"

namespace quilmo::platform {

bool FakeHotkeys::register_hotkey(int id, std::string_view combination, HotkeyCallback callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (taken.count(std::string(combination))) return false;
    // A combination belongs to one id at a time, compared as exact text. The same id may register
    // again, which replaces its combination and callback.
    for (const auto& [other, entry] : hotkeys_)
        if (other != id && entry.first == combination) return false;
    hotkeys_[id] = {std::string(combination), std::move(callback)};
    return true;
}

bool FakeHotkeys::unregister_hotkey(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return hotkeys_.erase(id) > 0;
}

bool FakeHotkeys::trigger(std::string_view combination) {
    // Copied out so that it runs without the lock; a callback that registers or unregisters a
    // hotkey would otherwise block on the mutex.
    HotkeyCallback callback;
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [key, entry] : hotkeys_)
            if (entry.first == combination) {
                id = key;
                callback = entry.second;
            }
    }
    if (!callback) return false;
    callback(id);
    return true;
}

std::map<int, std::string> FakeHotkeys::registered() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::map<int, std::string> result;
    for (const auto& [id, entry] : hotkeys_) result[id] = entry.first;
    return result;
}

namespace {
constexpr std::string_view PREFIX = "fake-protected:";
}

std::string FakeSecrets::protect(std::string_view secret) {
    static const char* digits = "0123456789abcdef";
    std::string out(PREFIX);
    for (unsigned char c : secret) {
        // High half first: the byte 0x6b gives "6" and then "b".
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> FakeSecrets::unprotect(std::string_view text) {
    // Text shorter than the prefix fails the comparison, so the subtraction after it cannot wrap
    // below zero.
    if (text.substr(0, PREFIX.size()) != PREFIX || (text.size() - PREFIX.size()) % 2)
        return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = PREFIX.size(); i < text.size(); i += 2) {
        int high = value(text[i]), low = value(text[i + 1]);
        // Upper-case digits are rejected as well, since protect() writes lower case only.
        if (high < 0 || low < 0) return std::nullopt;
        out += char(high * 16 + low);
    }
    return out;
}

std::shared_ptr<AutomationObject> FakeAutomation::create_object(std::string_view prog_id) {
    if (auto found = objects.find(prog_id); found != objects.end()) return found->second;
    return AutomationBackend::create_object(prog_id);
}

AutomationValue FakeAutomationObject::get(std::string_view name) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked before the table, so a name listed here fails this way even if it has no property.
    if (unreadable.count(name))
        throw AutomationError("The property " + std::string(name) + " cannot be read.");
    if (auto found = properties.find(name); found != properties.end()) return found->second;
    throw AutomationError("Unknown name: " + std::string(name) + ".");
}

void FakeAutomationObject::put(std::string_view name, const AutomationValue& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Throwing here leaves both the property and the record in puts unchanged.
    if (unwritable.count(name))
        throw AutomationError("The property " + std::string(name) + " cannot be written.");
    properties[std::string(name)] = value;
    puts.emplace_back(std::string(name), value);
}

AutomationValue FakeAutomationObject::call(std::string_view name,
                                           const std::vector<AutomationValue>& args) {
    // The method runs on a copy after the lock is released, so it may call get() or put() on this
    // same object.
    Method method;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto found = methods.find(name); found != methods.end()) method = found->second;
    }
    if (!method) throw AutomationError("Unknown name: " + std::string(name) + ".");
    return method(args);
}

std::shared_ptr<FakeAutomationObject> make_fake_collection(
    std::vector<std::shared_ptr<AutomationObject>> items) {
    auto collection = std::make_shared<FakeAutomationObject>();
    // Count is taken before the items move into the lambda below, and does not follow later
    // changes.
    collection->properties["Count"] = static_cast<long long>(items.size());
    collection->methods["Item"] = [items =
                                       std::move(items)](const std::vector<AutomationValue>& args) {
        if (args.size() != 1) throw AutomationError("Item takes one index.");
        const long long index = args[0].to_integer();
        // Indexes start at 1: with three items, 1 gives items[0], 3 gives items[2], and 0 or 4
        // throws.
        if (index < 1 || index > static_cast<long long>(items.size()))
            throw AutomationError("Index out of range.");
        return AutomationValue(items[static_cast<size_t>(index - 1)]);
    };
    return collection;
}

}  // namespace quilmo::platform
