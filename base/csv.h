// CSV written as Python's csv.writer does with its default dialect: comma,
// double quotes doubled, QUOTE_MINIMAL, rows ended by CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quilmo::base {

// One field, quoted only when it holds a comma, a double quote, CR or LF.
std::string csv_field(std::string_view field);
// One row with its CR LF; a row of one empty field is written as "" so it is
// not read back as no field at all.
std::string csv_row(const std::vector<std::string>& fields);
// The whole text, led by the UTF-8 byte-order mark when `bom` (utf-8-sig).
std::string csv_document(const std::vector<std::vector<std::string>>& rows, bool bom = true);

}  // namespace quilmo::base
