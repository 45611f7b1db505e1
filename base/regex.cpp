// Wraps a compiled PCRE2 pattern and turns its results into byte offsets. Searching, full matching
// and finding all matches go through match_at, which separates a match, no match and an engine
// failure; replacing is built on find_all. The compiled pattern belongs to the Regex object, while
// the match limits and JIT stack are kept per thread and shared by the patterns used there.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "base/regex.h"

#include <pcre2.h>

#include <stdexcept>

namespace quilmo::base {

// When compilation fails, the constructor throws with code still null, and pcre2_code_free accepts
// null.
struct Regex::Impl {
    pcre2_code* code = nullptr;
    ~Impl() { pcre2_code_free(code); }
};

std::string_view Regex::Match::group(std::string_view subject, size_t n) const {
    if (n == 0) return text(subject);
    // A group out of range or without a part in the match gives an empty view, as does a group
    // that matched nothing; groups tells unset from empty.
    if (n > groups.size() || !groups[n - 1]) return {};
    return subject.substr(groups[n - 1]->first, groups[n - 1]->second - groups[n - 1]->first);
}

Regex::Regex(std::string_view pattern) : Regex(pattern, Options{}) {}

// JIT compilation is only a speed-up, so its result is ignored: without JIT code, pcre2_match runs
// the interpreter.
Regex::Regex(std::string_view pattern, Options options) : impl_(std::make_unique<Impl>()) {
    uint32_t flags = PCRE2_UTF | PCRE2_UCP;
    if (options.caseless) flags |= PCRE2_CASELESS;
    if (options.multiline) flags |= PCRE2_MULTILINE;
    if (options.dotall) flags |= PCRE2_DOTALL;
    int error = 0;
    PCRE2_SIZE offset = 0;
    impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                                &error, &offset, nullptr);
    if (!impl_->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw std::invalid_argument("Bad pattern at " + std::to_string(offset) + ": " +
                                    reinterpret_cast<const char*>(message));
    }
    (void)pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE);
}

// These are defaulted here because unique_ptr needs the complete Impl to destroy it, and the
// header only declares it.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

namespace {

// Every match runs under these bounds: the work and memory PCRE2 may spend on one
// attempt, and a JIT stack large enough that a long ordinary subject fits.
constexpr uint32_t MATCH_STEP_LIMIT = 10'000'000;
// PCRE2 takes this limit in KiB, so the value means 256 MiB, while the JIT stack size below is in
// bytes.
constexpr uint32_t MATCH_HEAP_LIMIT_KIB = 256 * 1024;
constexpr size_t JIT_STACK_BYTES = 8 * 1024 * 1024;

struct MatchBounds {
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, JIT_STACK_BYTES, nullptr);
    MatchBounds() {
        pcre2_set_match_limit(context, MATCH_STEP_LIMIT);
        pcre2_set_heap_limit(context, MATCH_HEAP_LIMIT_KIB);
        // If the stack could not be made, matching goes on with PCRE2's default JIT stack.
        if (stack) pcre2_jit_stack_assign(context, nullptr, stack);
    }
    ~MatchBounds() {
        pcre2_match_context_free(context);
        pcre2_jit_stack_free(stack);
    }
    MatchBounds(const MatchBounds&) = delete;
    MatchBounds& operator=(const MatchBounds&) = delete;
};

pcre2_match_context* match_context() {
    thread_local MatchBounds bounds;  // a JIT stack serves one thread at a time
    return bounds.context;
}

// A failure of the engine is not "no match": the caller learns the text was not searched.
[[noreturn]] void fail_match(int rc) {
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
        rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT ||
        rc == PCRE2_ERROR_NOMEMORY)
        throw std::runtime_error("The text is too long or too complex to search.");
    // The UTF-8 error codes are negative and run downward from ERR1 to ERR21, which is why the
    // comparison looks reversed.
    if (rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21)
        throw std::runtime_error("The text to search is not valid UTF-8.");
    throw std::runtime_error("The text could not be searched.");
}

std::optional<Regex::Match> match_at(pcre2_code* code, std::string_view subject, size_t from,
                                     uint32_t flags) {
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    if (!data) fail_match(PCRE2_ERROR_NOMEMORY);
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                               from, flags, data, match_context());
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) {
        // fail_match throws, so the match data has to be freed first.
        pcre2_match_data_free(data);
        fail_match(rc);
    }
    std::optional<Regex::Match> out;
    if (rc > 0) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        // The pair count comes from the pattern, not from rc, which stops at the last group that
        // was set. For (a)|(b) on "a", rc is 2 but pairs is 3, so groups still has two entries,
        // the second nullopt.
        const uint32_t pairs = pcre2_get_ovector_count(data);
        Regex::Match m;
        m.start = ovector[0];
        m.end = ovector[1];
        for (uint32_t i = 1; i < pairs; ++i) {
            if (ovector[2 * i] == PCRE2_UNSET)
                m.groups.emplace_back(std::nullopt);
            else
                m.groups.emplace_back(
                    std::pair<size_t, size_t>{ovector[2 * i], ovector[2 * i + 1]});
        }
        out = std::move(m);
    }
    pcre2_match_data_free(data);
    return out;
}

}  // namespace

std::optional<Regex::Match> Regex::search(std::string_view subject, size_t from) const {
    // An offset equal to the size is allowed, since an empty match can sit at the end. The whole
    // subject is passed on, so a lookbehind sees the text before from.
    if (from > subject.size()) return std::nullopt;
    return match_at(impl_->code, subject, from, 0);
}

bool Regex::full_match(std::string_view subject) const {
    // Both anchors make the engine backtrack until the end is reached, so a|ab fully matches "ab".
    const auto m = match_at(impl_->code, subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
    return m.has_value();
}

std::vector<Regex::Match> Regex::find_all(std::string_view subject) const {
    std::vector<Match> out;
    size_t from = 0;
    // The subject's UTF-8 is checked by the first search only: checking it again at
    // every match made a search of a long text with many matches quadratic.
    uint32_t flags = 0;
    while (from <= subject.size()) {
        auto m = match_at(impl_->code, subject, from, flags);
        flags = PCRE2_NO_UTF_CHECK;
        if (!m) break;
        // Searching again at the same offset would find the same empty match forever. For an empty
        // match before a two-byte character at 0, next goes from 1 to 2, which keeps from on a
        // character boundary, as the skipped UTF-8 check requires.
        if (m->end == m->start) {
            // Step over one whole character after an empty match.
            size_t next = m->end + 1;
            while (next < subject.size() &&
                   (static_cast<unsigned char>(subject[next]) & 0xC0) == 0x80)
                ++next;
            from = next;
        } else {
            from = m->end;
        }
        out.push_back(std::move(*m));
    }
    return out;
}

std::string Regex::replace(std::string_view subject,
                           const std::function<std::string(const Match&)>& replace) const {
    std::string out;
    size_t last = 0;
    // Matches come in order without overlap, so the text between last and m.start is copied once;
    // replacement text is not searched again.
    for (const Match& m : find_all(subject)) {
        out.append(subject.substr(last, m.start - last));
        out += replace(m);
        last = m.end;
    }
    out.append(subject.substr(last));
    return out;
}

std::string Regex::replace(std::string_view subject, std::string_view with) const {
    // The text is inserted as it stands, with no group references expanded.
    return replace(subject, [&](const Match&) { return std::string(with); });
}

}  // namespace quilmo::base
