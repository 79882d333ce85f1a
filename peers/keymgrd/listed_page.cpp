/*
 * Builds one listing reply from a page of stored entries: each entry that can be named gives its
 * attributes, plus a DAMAGED note when its row is unreadable or fails its integrity check under
 * the data key. Entries are added while their attributes fit the reply's room in bytes. The page
 * points into the given entries and into its own notes, so the entries must outlive it, and last
 * names the final entry listed for the next listing to go on after it.
 */
#include "listed_page.h"

#include <cstdio>

#include "text_escape.h"

namespace vorn::keymgr {

namespace {

bool nameable(const Entry& entry) {
    return entry.nsid <= kMaxNsid && entry.node.size() <= kMaxNodeBytes;
}

// Why the entry is damaged, or nothing.
std::string damage(const SecretBuffer& dataKey, const Entry& entry) {
    if (!entry.unreadable.empty()) {
        return "the stored row cannot be read: " + entry.unreadable;
    }
    // Entries of attributes alone carry no seal, so only the other kinds are checked against the
    // data key.
    if (entry.kind != KMI_KIND_ATTRIBUTES && !open_entry(dataKey, entry, nullptr)) {
        return "the stored entry failed its integrity check";
    }
    return {};
}

} // namespace

std::size_t listed_size(const Attribute& attribute) {
    // The fixed part is the same for every attribute, and name and value add their bytes: a 7-byte
    // name with a 10-byte value costs 10 + kNameRecordBytes + 17.
    return 3 * 2 + 4 + kNameRecordBytes + attribute.name.size() + attribute.value.size();
}

ListedPage list_page(const SecretBuffer& dataKey, const std::vector<Entry>& entries,
                     std::size_t room, std::size_t asked) {
    ListedPage page;
    // Every DAMAGED note is made before any is pointed to, so none moves.
    page.notes.reserve(entries.size());
    bool stopped = false;
    for (const Entry& entry : entries) {
        // Such an entry is left out of the reply and only logged, and page.last is not moved to
        // it.
        if (!nameable(entry)) {
            std::fprintf(stderr, "keymgrd: a stored row (%s) cannot be listed\n",
                         entry.unreadable.c_str());
            continue;
        }
        std::vector<ListedAttribute> listed;
        for (const Attribute& attribute : entry.attributes) {
            listed.push_back({&entry, &attribute});
        }
        if (std::string why = damage(dataKey, entry); !why.empty()) {
            page.notes.push_back({"DAMAGED", std::move(why)});
            listed.push_back({&entry, &page.notes.back()});
        }
        std::size_t size = 0;
        std::size_t fit = 0;
        for (; fit < listed.size() && size + listed_size(*listed[fit].attribute) <= room; ++fit) {
            size += listed_size(*listed[fit].attribute);
        }
        // An entry is never split, unless alone it is larger than a reply: then what fits.
        if (fit < listed.size() && !page.attributes.empty()) {
            stopped = true;
            break;
        }
        page.attributes.insert(page.attributes.end(), listed.begin(), listed.begin() + fit);
        room -= size;
        page.last = {entry.nsid, entry.node};
    }
    // more also holds when every entry fit but the store returned as many as asked, since entries
    // past them may exist: asked 50, got 50, so more is true.
    page.more = stopped || entries.size() >= asked;
    return page;
}

} // namespace vorn::keymgr
