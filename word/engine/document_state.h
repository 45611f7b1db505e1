// The record the main window keeps for each document tab; nothing of it is saved.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "word/engine/docx_reader.h"

namespace quilmo::word {

class DocumentEditor;

struct FontValues {
    std::string face_name = "Consolas";
    int point_size = 12;
    /// "Regular", "Bold", "Italic" or "Bold Italic".
    std::string font_style = "Regular";
    bool underlined = false;
};

struct PageMarker {
    std::string label;
    int number = 0;
    long position = 0;
};

struct DocumentState {
    explicit DocumentState(DocumentEditor* editor_) : editor(editor_) {}

    DocumentEditor* editor;
    std::optional<std::filesystem::path> path;
    bool dirty = false;
    bool loading = false;
    /// The file being read into this page, until its text is in.
    std::optional<std::filesystem::path> loading_path;
    std::string find_text;
    std::string suggested_filename;
    std::optional<std::pair<std::string, int>> last_announced_page;
    long word_count_text_length = -1;
    long word_count_value = 0;
    long page_markers_text_length = -1;
    std::optional<std::vector<PageMarker>> page_markers_cache;
    std::optional<std::set<std::string>> spell_ignore_all;
    std::optional<FontValues> typing_format_values;
    bool word_wrap = true;
    std::optional<nlohmann::ordered_json> temporary_bookmark;
    std::string writing_format;
    std::string social_return_token;
    std::string social_return_title;
    std::optional<std::vector<DocxHeading>> imported_headings;
    std::optional<std::vector<DocxTable>> imported_tables;

    /// The tab's title: the file's name, else the suggested name, else "Untitled",
    /// with " *" while changed ("Opening <name>" while it loads).
    std::string title() const;
};

}  // namespace quilmo::word
