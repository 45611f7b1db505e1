// JSON reading and writing shared by every program.
// The writer reproduces Python's json.dump output byte for byte, so files
// written here and files written by the Python tools diff cleanly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace quilmo::base {

struct JsonWriteOptions {
    int indent = 2;  // -1 = none, Python's compact ", " / ": " form
    bool ensure_ascii = true;
    bool crlf = false;
    bool final_newline = false;
};

// Python json.dumps(v, indent=..., ensure_ascii=...) exactly.
std::string to_python_json(const nlohmann::ordered_json& v, const JsonWriteOptions& o = {});

enum class BomPolicy { Skip, Reject };

struct JsonError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws JsonError with a readable message.
nlohmann::ordered_json parse_json(std::string_view text, BomPolicy bom = BomPolicy::Skip);

// nullopt when the file is missing, unreadable or damaged.
std::optional<nlohmann::ordered_json> read_json_file(const std::filesystem::path& path,
                                                     BomPolicy bom = BomPolicy::Skip);

// Atomic (temp file + rename); throws std::runtime_error naming the file.
void write_json_file(const std::filesystem::path& path, const nlohmann::ordered_json& v,
                     const JsonWriteOptions& o);

// Integers beyond 64 bits keep their decimal digits, as Python's int does: they
// are held as a binary value of this subtype whose bytes are the digits (with
// any '-'), and written back digit for digit.
inline constexpr std::uint8_t BIG_INTEGER_SUBTYPE = 0x42;
nlohmann::ordered_json big_integer_json(std::string_view digits);
bool is_big_integer(const nlohmann::ordered_json& v);
// The digits of a big integer; empty for any other value.
std::string big_integer_digits(const nlohmann::ordered_json& v);

// Tolerant field access: the default when the key is missing or of another type.
std::string json_string(const nlohmann::ordered_json& obj, std::string_view key,
                        std::string_view def = {});
long long json_int(const nlohmann::ordered_json& obj, std::string_view key, long long def = 0);
double json_double(const nlohmann::ordered_json& obj, std::string_view key, double def = 0.0);
bool json_bool(const nlohmann::ordered_json& obj, std::string_view key, bool def = false);

}  // namespace quilmo::base
