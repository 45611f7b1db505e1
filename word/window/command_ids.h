// QuilmoWord's command ids: the menus, the accelerator table and the Command
// Centre all end in the window's one map from these to handlers.
#pragma once

namespace quilmo::word {

// The toolkit's standard ids, as its headers number them (checked where wx is seen).
inline constexpr int ID_STANDARD_EXIT = 5006;
// These values belong to wxWidgets, which reserves 4999 to 5999 for its own ids, so they cannot be
// renumbered here. The jump from 5008 to 5031 passes over other toolkit ids.
inline constexpr int ID_STANDARD_UNDO = 5007;
inline constexpr int ID_STANDARD_REDO = 5008;
inline constexpr int ID_STANDARD_CUT = 5031;
inline constexpr int ID_STANDARD_COPY = 5032;
inline constexpr int ID_STANDARD_PASTE = 5033;
inline constexpr int ID_STANDARD_SELECT_ALL = 5037;

// From here on the numbers are the program's own and keep clear of the toolkit's 4999 to 5999.
// Each must be distinct: the map leads from an id to a handler, so two commands with one number
// could not be told apart.
inline constexpr int NEW_DOCUMENT_ID = 101;
inline constexpr int OPEN_DOCUMENT_ID = 102;
inline constexpr int SAVE_DOCUMENT_ID = 103;
inline constexpr int SAVE_DOCUMENT_AS_ID = 104;
inline constexpr int EXPORT_HTML_ID = 105;
inline constexpr int RECENT_FILES_ID = 106;
inline constexpr int CLOSE_DOCUMENT_ID = 107;
inline constexpr int NEXT_DOCUMENT_ID = 108;
inline constexpr int RESTORE_DOCUMENT_BACKUP_ID = 109;
inline constexpr int PREVIOUS_DOCUMENT_ID = 110;
// The numbers need not be contiguous, as each is written out and not counted from the one before;
// 111 is passed over here, and 338, 339 and 345 further down.
inline constexpr int EXPORT_MARKDOWN_HTML_ID = 112;
inline constexpr int EXPORT_MARKDOWN_WORD_ID = 113;
inline constexpr int PREVIEW_HTML_ID = 114;
inline constexpr int RECOVER_BOOKMARKS_ID = 115;

inline constexpr int FIND_ID = 201;
inline constexpr int FIND_NEXT_ID = 202;
inline constexpr int FIND_PREVIOUS_ID = 203;
inline constexpr int REPLACE_ID = 204;
inline constexpr int UPPER_CASE_ID = 205;
inline constexpr int LOWER_CASE_ID = 206;
inline constexpr int TITLE_CASE_ID = 207;
// Kept in numeric order, so this search command stands after the case commands and not beside the
// other searches.
inline constexpr int FIND_BACKWARD_ID = 208;

inline constexpr int SPELL_CHECK_ID = 301;
inline constexpr int WORD_COUNT_ID = 302;
inline constexpr int SET_BOOKMARK_ID = 303;
inline constexpr int BOOKMARKS_ID = 304;
inline constexpr int WHERE_AM_I_ID = 305;
inline constexpr int OPTIONS_ID = 306;
inline constexpr int CHATGPT_CLEANUP_ID = 307;
inline constexpr int COMMAND_CENTRE_ID = 308;
inline constexpr int GO_TO_PAGE_ID = 309;
inline constexpr int ENHANCED_PDF_DETECTION_ID = 310;

inline constexpr int CHATGPT_TEXT_TOOL_ID = 311;
inline constexpr int QUICK_NAVIGATION_TOGGLE_ID = 312;
inline constexpr int LIVE_SPELL_ALERT_TOGGLE_ID = 313;
inline constexpr int ADD_WORD_TO_DICTIONARY_ID = 314;
inline constexpr int REMOVE_WORD_FROM_DICTIONARY_ID = 315;
inline constexpr int CONTEXT_HELP_ID = 316;
inline constexpr int FORMAT_BOLD_ID = 317;
inline constexpr int FORMAT_UNDERLINE_ID = 318;
inline constexpr int FORMAT_FONT_ID = 319;
inline constexpr int FORMAT_ITALIC_ID = 320;
inline constexpr int INCREASE_INDENT_ID = 321;
inline constexpr int DECREASE_INDENT_ID = 322;
inline constexpr int ALIGN_LEFT_ID = 323;
inline constexpr int ALIGN_CENTRE_ID = 324;
inline constexpr int ALIGN_RIGHT_ID = 325;
inline constexpr int ALIGN_JUSTIFY_ID = 326;
inline constexpr int NEW_FROM_CLIPBOARD_ID = 327;
inline constexpr int INSERT_QUILMO_NOTE_ID = 328;
inline constexpr int SET_TEMPORARY_BOOKMARK_ID = 329;
inline constexpr int GO_TO_TEMPORARY_BOOKMARK_ID = 330;
inline constexpr int SPEAK_DOCUMENT_PATH_ID = 331;
inline constexpr int SORT_LINES_ID = 332;
inline constexpr int SEND_TO_QUILMO_SOCIAL_ID = 333;
inline constexpr int MISSPELLED_WORDS_LIST_ID = 334;
inline constexpr int WEB_WRITING_TOOLS_ID = 335;
inline constexpr int EXPORT_BRAILLE_ID = 336;
inline constexpr int READ_WITH_WINDOWS_VOICE_ID = 337;
inline constexpr int ADD_DOCUMENT_NOTE_ID = 340;
inline constexpr int DOCUMENT_NOTES_ID = 341;
inline constexpr int SPEAK_DOCUMENT_NOTE_ID = 342;
inline constexpr int PRINT_DOCUMENT_ID = 343;
inline constexpr int TOGGLE_WORD_WRAP_ID = 344;
inline constexpr int WRITING_TOOL_LINK_ID = 346;
inline constexpr int WRITING_TOOL_TABLE_ID = 347;
inline constexpr int WRITING_TOOL_LIST_ID = 348;
inline constexpr int WRITING_TOOL_QUOTE_ID = 349;
inline constexpr int WRITING_TOOL_IMAGE_ID = 350;
inline constexpr int WRITING_TOOL_HORIZONTAL_RULE_ID = 351;
inline constexpr int WRITING_TOOL_NUMBERED_LIST_ID = 352;
inline constexpr int QUILMO_POINTS_LIST_ID = 353;
inline constexpr int LIST_HEADINGS_ID = 354;
inline constexpr int LIST_LINKS_ID = 355;
// The heading levels below take 361 to 366, so a new single command given a number in that span
// would share its id with a heading.
inline constexpr int TRANSLATE_TEXT_ID = 356;
/// Heading level N (1..6) is this plus N.
inline constexpr int WRITING_TOOL_HEADING_BASE_ID = 360;
/// The quick spelling menu: suggestion N (0..7) is this plus N, then its three
/// fixed items.
inline constexpr int QUICK_SPELLING_SUGGESTION_BASE_ID = 7300;
// Suggestions count from 0, so they take 7300 to 7307 and the base is itself the first one's id.
// The room before the fixed items is small: N = 10 would give 7310, the id of Ignore.
inline constexpr int QUICK_SPELLING_IGNORE_ID = 7310;
inline constexpr int QUICK_SPELLING_IGNORE_ALL_ID = 7311;
inline constexpr int QUICK_SPELLING_ADD_ID = 7312;
/// Numbered point N (1..10) is a base plus N.
inline constexpr int QUILMO_POINT_SET_BASE_ID = 7000;
// Points count from 1, so the bases themselves stand for no point: setting point 3 is 7003, going
// to it is 7103, and taking the base off gives back 3. The set ids end at 7010 and the go-to ids
// at 7110, short of each other and of the spelling ids from 7300; more points would have to keep
// within those gaps.
inline constexpr int QUILMO_POINT_GOTO_BASE_ID = 7100;

}  // namespace quilmo::word
