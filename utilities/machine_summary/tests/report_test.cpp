// The report documents: the text reading of fragments, and a whole report from
// stub collectors at a fixed time beside one python3 writes from the same input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <quilmo/platform/processes.h>
#include <nlohmann/json.hpp>

#include "utilities/machine_summary/report.h"

namespace {

using namespace quilmo;
using namespace quilmo::machine_summary;
namespace fs = std::filesystem;

// Binary mode keeps the \r\n line ends as they were written. A file that cannot be opened reads as
// an empty text, so a missing report shows up as a failed comparison.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The closing tag of one paragraph and the opening tag of the next give a line break each, hence
// the blank line between One and Two. A cell puts a tab before its text, and the tab of the empty
// last cell goes with the blanks at the line's end. Runs of blank lines shrink to one even inside
// pre, where blanks within a line are kept. A > inside a quoted attribute does not end the tag,
// and a < followed by a blank is plain text.
TEST(HtmlToText, BlocksCellsAndReferences) {
    const std::pair<const char*, const char*> cases[] = {
        {"<p>One</p><p>Two</p>", "One\n\nTwo"},
        {"<p>a<br>b</p>", "a\nb"},
        {"<h2>T &amp; &lt;x&gt; &quot;q&quot; &#x27;s&#39; &eacute;</h2>",
         "T & <x> \"q\" 's' \xC3\xA9"},
        {"<table><caption>Cap</caption><thead><tr><th scope=\"col\">A</th><th>B</th></tr>"
         "</thead><tbody><tr><td>1</td><td></td></tr></tbody></table>",
         "Cap\n\tA\tB\n\n\t1"},
        {"<pre>  keep   spaces\n\n\n\nafter blanks   \n</pre>", "keep   spaces\n\nafter blanks"},
        {"<div>x</div><!-- hidden <p> --><span>y</span>", "x\ny"},
        {"<a href=\"a>b\">link</a> 1 < 2", "link 1 < 2"},
        {"", ""},
    };
    for (const auto& [html, text] : cases) EXPECT_EQ(html_to_text(html), text) << html;
}

// Each character that is not a letter or digit becomes one hyphen, and hyphens at the ends are
// dropped. "  A -- B!" first gives "--a----b-" and then "a----b", so inner runs are not merged.
// The two bytes of é count as one character: one hyphen for it and one for the blank make
// "caf--1".
TEST(Slug, AnchorsOfTheTitles) {
    EXPECT_EQ(slug("Temperature and Fans"), "temperature-and-fans");
    EXPECT_EQ(slug("DxDiag"), "dxdiag");
    EXPECT_EQ(slug("  A -- B!"), "a----b");
    EXPECT_EQ(slug("Caf\xC3\xA9 1"), "caf--1");
}

// With no items there is no table at all, so the caption is not used either. A record without one
// of the columns, here B, gets an empty cell, which keeps the row as wide as the head.
TEST(TableRows, EscapedCellsAndNoItems) {
    EXPECT_EQ(table_rows({}, {"A"}, "Cap"), "<p>None found.</p>");
    EXPECT_EQ(table_rows({{{"A", "x&y"}}}, {"A", "B"}, "<Cap>"),
              "<table><caption>&lt;Cap&gt;</caption><thead><tr><th scope=\"col\">A</th>"
              "<th scope=\"col\">B</th></tr></thead><tbody><tr><td>x&amp;y</td><td></td></tr>"
              "</tbody></table>");
}

// What the stubs give, and what python3 is told to build from.
const char* const REPORT_INPUT = R"JSON({
  "computer": "DESK <1> & \"co\"",
  "generated": "Sunday 04 May 2025, 09:07:03 CEST",
  "stamp": "2025-05-04_09-07-03",
  "summary": [["Computer name", "DESK <1> & \"co\""], ["User name", "ana's"],
              ["Generated", "Sunday 04 May 2025, 09:07:03 CEST"],
              ["System version", "Linux-6.1.0-x-#1 SMP-x86_64"], ["Architecture", "64bit"],
              ["Processor", "Test CPU @ 2.0GHz"], ["Run-time environment", "glibc 2.36"]],
  "identity": [["Product name", "Debian GNU/Linux 12 (bookworm)"], ["Display version", "12"],
               ["Current build", "12.5"], ["Install date", "1700000000"]],
  "drives": [{"Drive": "/", "Total": "10.0 GB", "Used": "4.0 GB", "Free": "6.0 GB"},
             {"Drive": "/media/caf\u00e9", "Total": "Unknown", "Used": "Unknown", "Free": "Unknown"}],
  "temperature": "<p>Zones</p><pre>=== A ===\nrow   \n\n\n\nrow &amp; more</pre>",
  "battery": "<p>Battery paragraph.</p><pre>Name : BAT0</pre>",
  "commands": {"lscpu": "Model name:   Test CPU\n\n\n\nFlags: a b  ",
               "ip -details address": "1: lo: <LOOPBACK,UP>",
               "lsmod": "Module  Size  Used by",
               "systemctl list-units --all --no-pager": "ssh.service loaded active running",
               "lsblk -b": "NAME SIZE\nsda  1000"},
  "startup": "Name Command\n---- -------\nx    y \"z\"",
  "bios": "Manufacturer : ACME",
  "computer_system": "No information returned.",
  "memory": "Name Value",
  "hotfixes": "No output returned."
})JSON";

// Builds the same two documents a second time with Python's own html.escape and HTMLParser, so
// escaping and text reading are checked against a separate implementation. It reads the input as
// JSON from standard input and writes one JSON object with the keys html and text. Lines are
// joined with \n and turned into \r\n at the very end. A change to the report's styles, titles or
// section order has to be made here too, or the comparison fails.
const char* const PYTHON_REPORT = R"PY(
import html, json, sys
from html.parser import HTMLParser

data = json.load(sys.stdin)

def pre_block(text):
    return "<pre>" + html.escape(text) + "</pre>"

def table_rows(items, columns, caption):
    if not items:
        return "<p>None found.</p>"
    out = "<table><caption>" + html.escape(caption) + "</caption><thead><tr>"
    out += "".join('<th scope="col">' + html.escape(c) + "</th>" for c in columns)
    out += "</tr></thead><tbody>"
    for item in items:
        out += "<tr>" + "".join("<td>" + html.escape(str(item.get(c, ""))) + "</td>" for c in columns) + "</tr>"
    return out + "</tbody></table>"

def slug(title):
    return "".join(ch.lower() if ch.isalnum() else "-" for ch in title).strip("-")

class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []
    def handle_starttag(self, tag, attrs):
        if tag in ("p", "br", "h1", "h2", "h3", "li", "tr", "div", "section"):
            self.parts.append("\n")
        if tag in ("td", "th"):
            self.parts.append("\t")
    def handle_endtag(self, tag):
        if tag in ("p", "h1", "h2", "h3", "li", "tr", "div", "pre", "table", "section"):
            self.parts.append("\n")
    def handle_data(self, text):
        self.parts.append(text)

def html_to_text(content):
    reader = Reader()
    reader.feed(content)
    reader.close()
    lines = []
    for line in "".join(reader.parts).splitlines():
        line = line.rstrip()
        if not line and (not lines or not lines[-1]):
            continue
        lines.append(line)
    return "\n".join(lines).strip()

summary = dict(data["summary"])
identity = dict(data["identity"])
cmd = data["commands"]
sections = [
    ("Summary", table_rows([summary], list(summary), "Summary")),
    ("System Identity", table_rows([identity], list(identity), "System Identity")),
    ("Drives", table_rows(data["drives"], ["Drive", "Total", "Used", "Free"], "Drives")),
    ("Temperature and Fans", data["temperature"]),
    ("Battery", data["battery"]),
    ("Installed Apps", table_rows([], ["Name"], "Installed Apps")),
    ("System Information", pre_block(cmd["lscpu"])),
    ("Network Configuration", pre_block(cmd["ip -details address"])),
    ("Drivers", pre_block(cmd["lsmod"])),
    ("Services", pre_block(cmd["systemctl list-units --all --no-pager"])),
    ("Startup Commands", pre_block(data["startup"])),
    ("BIOS", pre_block(data["bios"])),
    ("Computer System", pre_block(data["computer_system"])),
    ("Memory Chips", pre_block(data["memory"])),
    ("Logical Disks", pre_block(cmd["lsblk -b"])),
    ("Hotfixes", pre_block(data["hotfixes"])),
]
styles = [
    ("body", "font-family: Segoe UI, Arial, sans-serif; line-height: 1.5; margin: 2rem; color: #111; background: #fff;"),
    ("h1", "font-size: 1.8rem;"),
    ("h2", "border-top: 1px solid #999; padding-top: 1rem; margin-top: 2rem;"),
    ("table", "border-collapse: collapse; width: 100%; margin: 0.75rem 0 1.5rem;"),
    ("caption", "font-weight: 700; text-align: left; margin-bottom: 0.35rem;"),
    ("th, td", "border: 1px solid #777; padding: 0.35rem 0.5rem; text-align: left; vertical-align: top;"),
    ("th", "background: #f0f0f0;"),
    ("pre", "white-space: pre-wrap; border: 1px solid #777; padding: 1rem; overflow-wrap: anywhere;"),
    ("a:focus, button:focus", "outline: 3px solid #005fcc;"),
]
lines = ["<!doctype html>", '<html lang="en">', "<head>", '<meta charset="utf-8">',
         "<title>Machine Summary</title>", "<style>"]
lines += [s + " { " + d + " }" for s, d in styles]
lines += ["</style>", "</head>", "<body>", "<h1>Machine Summary</h1>",
          "<p>Generated on " + html.escape(data["computer"]) + " at " + html.escape(data["generated"]) + ".</p>",
          "<h2>Contents</h2>",
          '<nav aria-label="Report sections"><ul>' + "".join(
              '<li><a href="#' + html.escape(slug(t)) + '">' + html.escape(t) + "</a></li>" for t, _ in sections) + "</ul></nav>",
          "".join('<section><h2 id="' + html.escape(slug(t)) + '">' + html.escape(t) + "</h2>" + f + "</section>" for t, f in sections),
          "</body>", "</html>"]
page = "\n".join(lines) + "\n"
text = ["Machine Summary", "=" * 15, "", "Generated on " + data["computer"] + " at " + data["generated"] + ".", "",
        "Contents", "--------"] + [t for t, _ in sections]
for t, f in sections:
    text += ["", t, "-" * len(t), html_to_text(f)]
plain = "\n".join(text).rstrip() + "\n"
json.dump({"html": page.replace("\n", "\r\n"), "text": plain.replace("\n", "\r\n")}, sys.stdout)
)PY";

TEST(BuildReport, StubCollectorsAtAFixedTimeEqualPythonsDocuments) {
    auto input = nlohmann::json::parse(REPORT_INPUT);
    // The pairs are stored as arrays because their order matters: it becomes the order of the
    // table's columns, and a JSON object parsed by nlohmann::json would come back sorted by key.
    auto fields = [](const nlohmann::json& pairs) {
        Fields out;
        for (const auto& pair : pairs) out.emplace_back(pair[0], pair[1]);
        return out;
    };
    // Neither "new" nor "dir" exists at the start, so build_report has to make the whole chain of
    // folders.
    const auto folder = fs::temp_directory_path() /
                        ("machine_summary_report_" + std::to_string(::getpid())) / "new" / "dir";
    // Two steps up from dir is the folder that carries the process id, so everything this test
    // writes goes with it.
    fs::remove_all(folder.parent_path().parent_path());

    Collectors stubs;
    std::vector<std::string> commands_run;
    // Besides giving fixed values, some stubs check what they are given. This one has the weekday,
    // date, time and zone compared as a single text.
    stubs.summary = [&](const ReportTime& time) {
        EXPECT_EQ(generated_text(time), input["generated"]);
        return fields(input["summary"]);
    };
    stubs.identity = [&] { return fields(input["identity"]); };
    stubs.drives = [&] {
        std::vector<Record> drives;
        for (const auto& drive : input["drives"]) drives.push_back(drive.get<Record>());
        return drives;
    };
    stubs.temperature = [&] { return input["temperature"].get<std::string>(); };
    // The battery source gets the output folder and the same stamp that goes into the report file
    // names.
    stubs.battery = [&](const fs::path& dir, const std::string& stamp) {
        EXPECT_EQ(dir, folder);
        EXPECT_EQ(stamp, input["stamp"]);
        return input["battery"].get<std::string>();
    };
    stubs.installed_apps = [] { return std::vector<Record>{}; };
    // The words are joined with single blanks to make the key into "commands", for example "ip
    // -details address". A command that is not listed there yields a null, on which get throws, so
    // an unexpected command cannot pass unnoticed. The log adds the limit, as in "lscpu 120".
    stubs.command = [&](const std::vector<std::string>& argv, int limit) {
        std::string joined;
        for (const auto& word : argv) joined += (joined.empty() ? "" : " ") + word;
        commands_run.push_back(joined + " " + std::to_string(limit));
        return input["commands"][joined].get<std::string>();
    };
    stubs.startup_commands = [&] { return input["startup"].get<std::string>(); };
    stubs.bios = [&] { return input["bios"].get<std::string>(); };
    stubs.computer_system = [&] { return input["computer_system"].get<std::string>(); };
    stubs.memory_chips = [&] { return input["memory"].get<std::string>(); };
    stubs.hotfixes = [&] { return input["hotfixes"].get<std::string>(); };
    // An empty text means that there is no DxDiag section, which matches the sixteen sections the
    // script writes.
    stubs.dxdiag = [] { return std::string(); };

    ReportTime time;
    // tm counts years from 1900 and months from 0, so 125 and 4 mean May 2025. The weekday is set
    // by hand, 0 for Sunday, because nothing here works it out from the date.
    time.local.tm_year = 125;
    time.local.tm_mon = 4;
    time.local.tm_mday = 4;
    time.local.tm_wday = 0;
    time.local.tm_hour = 9;
    time.local.tm_min = 7;
    time.local.tm_sec = 3;
    time.zone = "CEST";
    auto paths = build_report(folder, stubs, time);
    EXPECT_EQ(paths.html, folder / "Machine_Summary_2025-05-04_09-07-03.html");
    EXPECT_EQ(paths.text, folder / "Machine_Summary_2025-05-04_09-07-03.txt");
    // The whole list is compared, so an extra command, a changed limit or another order fails the
    // test. The order is that of the sections: System Information, Network Configuration, Drivers,
    // Services, Logical Disks.
    EXPECT_EQ(commands_run, (std::vector<std::string>{
                                "lscpu 120", "ip -details address 60", "lsmod 120",
                                "systemctl list-units --all --no-pager 120", "lsblk -b 60"}));

    // The script gets the very values the stubs gave out, so a difference can only come from how
    // the documents are built. Its answer travels as JSON, where line ends are escaped and cannot
    // be altered on the way.
    auto python = platform::run_and_capture({"python3", "-c", PYTHON_REPORT},
                                            std::chrono::seconds(60), {}, input.dump());
    // Stops here when Python failed, since there would be no valid JSON to parse; its error output
    // then explains why.
    ASSERT_EQ(python.exit_code, 0) << python.stderr_text;
    auto expected = nlohmann::json::parse(python.stdout_text);
    EXPECT_EQ(read_bytes(paths.html), expected["html"].get<std::string>());
    auto text = read_bytes(paths.text);
    EXPECT_EQ(text, expected["text"].get<std::string>());
    // The hotfixes text closes the last section, so the file ends with it and exactly one line
    // end, without a blank line after it.
    EXPECT_TRUE(text.ends_with("No output returned.\r\n"));
    EXPECT_FALSE(text.ends_with("\r\n\r\n"));

    // A DxDiag text comes in fifth, and the contents name it.
    stubs.dxdiag = [] { return std::string("DirectX 12"); };
    // The sixteen sections become seventeen. DxDiag takes index 4, after Summary, System Identity,
    // Drives and Temperature and Fans, and pushes Battery to index 5. The battery stub checks its
    // arguments again, so the same folder and stamp are passed.
    auto sections = build_sections(stubs, folder, input["stamp"], {}, {});
    ASSERT_EQ(sections.size(), 17u);
    EXPECT_EQ(sections[4].title, "DxDiag");
    EXPECT_EQ(sections[5].title, "Battery");
    fs::remove_all(folder.parent_path().parent_path());
}

TEST(BuildReport, AFolderThatCannotBeMadeFails) {
    // A regular file where the parent folder should be makes creating "reports" fail under any
    // user's rights.
    const auto file =
        fs::temp_directory_path() / ("machine_summary_blocker_" + std::to_string(::getpid()));
    std::ofstream(file) << "a file, not a folder";
    // No source is set here: the failure has to come from the folder.
    Collectors none;
    EXPECT_THROW(build_report(file / "reports", none), std::runtime_error);
    fs::remove(file);
}

}  // namespace
