/*
 * Masks secrets for display, counting code points rather than bytes so that a multi-byte character
 * is handled whole.
 */
#include "base/secret_text.h"

#include "base/text.h"

namespace quilmo::base {

std::string masked_secret(std::string_view secret) {
    std::u32string chars;
    for (std::size_t i = 0; i < secret.size();) chars.push_back(next_code_point(secret, i));
    std::string shown;
    // Ten characters show as six bullets and the last four; eight show as eight bullets.
    const std::size_t visible = chars.size() > 8 ? 4 : 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (i + visible < chars.size())
            shown += "\xE2\x80\xA2";
        else
            append_utf8(shown, chars[i]);
    }
    return shown;
}

std::string without_secret(std::string_view text, std::string_view secret) {
    if (secret.empty()) return std::string(text);
    return replace_all(text, secret, masked_secret(secret));
}

}  // namespace quilmo::base
