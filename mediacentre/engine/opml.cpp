/*
 * Turns a podcast list into OPML text and reads feeds back out of an OPML file. Export sorts a
 * copy of the list and builds the text in memory, leaving the writing to the caller. Import parses
 * the file's bytes, then collect_outlines walks the tree and gathers feeds into one shared vector.
 */
#include "mediacentre/engine/opml.h"

#include <algorithm>
#include <stdexcept>

#include <libxml/tree.h>

#include "base/files.h"
#include "base/text.h"
#include "mediacentre/engine/media_folders.h"
#include "mediacentre/engine/web_xml.h"

namespace quilmo::media {

namespace {

void collect_outlines(const xmlNode* node, std::vector<PodcastFeed>& feeds) {
    for (const xmlNode* c = node; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (xml_name(c) == "outline") {
            std::string url =
                base::trim(xml_has_attribute(c, "xmlUrl") ? xml_attribute(c, "xmlUrl")
                                                          : xml_attribute(c, "xmlurl"));
            // An outline without a web address, such as a grouping folder, adds no feed itself,
            // yet its children are still visited below. The scheme test is case-sensitive.
            if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) {
                std::string title = xml_attribute(c, "title");
                if (title.empty()) title = xml_attribute(c, "text");
                if (title.empty()) title = url;
                feeds.push_back(PodcastFeed{base::trim(title), url, ""});
            }
        }
        collect_outlines(c->children, feeds);
    }
}

}  // namespace

std::string build_opml(const std::vector<PodcastFeed>& feeds) {
    std::vector<PodcastFeed> sorted = feeds;
    // Stable, so feeds whose titles differ only in case keep the order they were given in.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return casefold(a.title) < casefold(b.title);
    });
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n"
        "    <title>Quilmo Media Centre Podcasts</title>\n  </head>\n  <body>\n";
    for (const auto& f : sorted) {
        // Escaped because the value sits inside a quoted attribute, where a raw quote or ampersand
        // would break the XML.
        const std::string t = base::escape_markup(f.title);
        out += "    <outline text=\"" + t + "\" title=\"" + t + "\" type=\"rss\" xmlUrl=\"" +
               base::escape_markup(f.url) + "\" />\n";
    }
    return out + "  </body>\n</opml>\n";
}

std::vector<PodcastFeed> parse_opml_feeds(const std::filesystem::path& path) {
    const XmlDocument doc = parse_outside_xml(base::read_file_bytes(path));
    std::vector<PodcastFeed> feeds;
    collect_outlines(xml_root(doc), feeds);
    if (feeds.empty()) throw std::runtime_error("No podcast feeds were found in the OPML file.");
    return feeds;
}

}  // namespace quilmo::media
