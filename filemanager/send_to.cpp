/*
 * Works out which suite programs can take the chosen items and starts one of them. The choice goes
 * by count and kind: several items must all be playable files, while a single one is judged as a
 * folder or by its extension. Launch actions carry a program and its arguments, ready for
 * launch_quilmo_app; main-menu actions carry just the item's path.
 */
#include "filemanager/send_to.h"

#include <system_error>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>

#include "filemanager/constants.h"
#include "filemanager/path_rules.h"

namespace quilmo::filemanager {

namespace fs = std::filesystem;

namespace {

// The programs' install folders here (the build's bin folder while it runs from there).
fs::path word_program() { return platform::program_install_folder("QuilmoWord") / "QuilmoWord"; }
fs::path media_program() {
    return platform::program_install_folder("QuilmoMediaCentre") / "QuilmoMediaCentre";
}

// The values follow SendAction's member order, so a member added or moved there must be matched
// here and in main_menu.
SendAction media(std::string label, std::string name, std::vector<std::string> arguments) {
    return {SendAction::Kind::Launch, std::move(label),     std::move(name),
            media_program(),          std::move(arguments), {}};
}

SendAction main_menu(const fs::path& path) {
    return {
        SendAction::Kind::MainMenu, "Add to Quilmo &Main Menu", "Quilmo Main Menu", {}, {}, path};
}

}  // namespace

std::vector<SendAction> quilmo_send_actions(const std::vector<std::string>& chosen) {
    std::vector<fs::path> paths;
    for (const auto& c : chosen) {
        // Made absolute because launch_quilmo_app starts programs in their own folder, where a
        // relative path would point elsewhere. Normalising works on the text alone: "/a/b/../c"
        // becomes "/a/c".
        const fs::path p = fs::absolute(absolute_drive_path(c)).lexically_normal();
        // A dangling link passes this test, but the checks below follow links, so it still ends
        // with no actions.
        if (!exists_no_follow(p)) return {};
        paths.push_back(p);
    }
    if (paths.empty()) return {};
    std::error_code ec;
    if (paths.size() > 1) {
        std::vector<std::string> arguments = {"--play-files"};
        for (const auto& p : paths) {
            // One folder, or one file of another type, withdraws the offer for the whole
            // selection.
            if (!fs::is_regular_file(p, ec) ||
                !QUILMO_MEDIA_PLAY_EXTENSIONS.count(lower_extension(p)))
                return {};
            arguments.push_back(p.string());
        }
        return {media("&Play with Quilmo Media Player", "Quilmo Media Player", arguments)};
    }
    const fs::path& p = paths.front();
    const std::string path = p.string();
    if (fs::is_directory(p, ec))
        return {
            media("&Play with Quilmo Media Player", "Quilmo Media Player", {"--play-folder", path}),
            media("&Convert folder with Quilmo Audio Converter", "Quilmo Audio Converter",
                  {"--show-main-window", "--convert-folder", path}),
            main_menu(p)};
    // Devices, sockets and the like get no actions, not even the main menu.
    if (!fs::is_regular_file(p, ec)) return {};
    const std::string extension = lower_extension(p);
    // Tested before the media types, so an extension in both sets gets the QuilmoWord action only.
    if (QUILMO_WORD_EXTENSIONS.count(extension))
        return {{SendAction::Kind::Launch,
                 "Open in &QuilmoWord",
                 "QuilmoWord",
                 word_program(),
                 {"--open-file", path},
                 {}},
                main_menu(p)};
    if (QUILMO_MEDIA_PLAY_EXTENSIONS.count(extension)) {
        std::vector<SendAction> actions = {
            media("&Play with Quilmo Media Centre", "Quilmo Media Centre",
                  {"--show-main-window", "--open-file", path}),
            media("Add to Quilmo Media Centre &Queue", "Quilmo Media Centre Queue",
                  {"--show-main-window", "--queue-file", path})};
        // Tagging and converting depend on sets of their own, but are reached only for extensions
        // that can also be played.
        if (QUILMO_AUDIO_TAG_EXTENSIONS.count(extension))
            actions.push_back(media("&Tag with Quilmo Tag Editor", "Quilmo Tag Editor",
                                    {"--show-main-window", "--edit-tags", path}));
        if (QUILMO_AUDIO_CONVERT_EXTENSIONS.count(extension))
            actions.push_back(media("&Convert with Quilmo Audio Converter",
                                    "Quilmo Audio Converter",
                                    {"--show-main-window", "--convert-file", path}));
        actions.push_back(main_menu(p));
        return actions;
    }
    // A file of any other type can still be added to the main menu.
    return {main_menu(p)};
}

void launch_quilmo_app(const fs::path& program, const std::vector<std::string>& arguments) {
    // The program's path comes first, as argv[0], and the arguments follow as separate items, so
    // spaces in a path need no quoting.
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    platform::SpawnOptions options;
    options.working_folder = program.parent_path();
    platform::ChildProcess child(argv, options);
    // Lets the program run on without this object waiting for it.
    child.detach();
}

}  // namespace quilmo::filemanager
