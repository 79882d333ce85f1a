// State file, one record a line, fields separated by tabs, texts escaped, bytes in hex:
//   vorn-keymgr 2                      (files of version 1 hold password and attr only)
//   password <Argon2id hash string>
//   wrap <salt> <nonce and wrapped data key>
//   entry <nsid> <node> <kind> <data> <nonce and sealed secret>
//   attr <nsid> <node> <name> <value>
#include "key_store.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "keymgr_wire.h"
#include "text_escape.h"

namespace vorn::keymgr {

namespace {

const char kHeader[] = "vorn-keymgr 2";
const char kFirstHeader[] = "vorn-keymgr 1";

std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// Created afresh, never through a link: a file or link planted in its place (or left by
// a killed service) is removed first, since only this service writes the directory.
int create_temporary(const std::string& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST || ::unlink(path.c_str()) != 0) {
            return fd;
        }
    }
    return -1;
}

// The tests' seam for a crash: with VORN_KEYMGRD_CRASH_AT naming a point of a save, the
// service kills itself there, as a crash or a power cut would stop it.
void crash_point(const char* point) {
    static const char* const chosen = std::getenv("VORN_KEYMGRD_CRASH_AT");
    if (chosen != nullptr && std::strcmp(chosen, point) == 0) {
        ::raise(SIGKILL);
    }
}

} // namespace

KeyStore::KeyStore(std::string directory) : m_directory(std::move(directory)) {}

std::size_t KeyStore::attribute_count() const {
    std::size_t count = 0;
    for (const Entry& e : m_entries) {
        count += e.attributes.size();
    }
    return count;
}

bool KeyStore::set_attribute(std::uint8_t nsid, std::string_view node, std::string_view name,
                             std::string_view value) {
    auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const Entry& e) { return e.same_name(nsid, node); });
    if (entry != m_entries.end()) {
        for (Attribute& attribute : entry->attributes) {
            if (attribute.name == name) {
                attribute.value = value;
                return true;
            }
        }
    }
    if (attribute_count() >= kMaxAttributes) {
        return false;
    }
    if (entry == m_entries.end()) {
        Entry added;
        added.nsid = nsid;
        added.node = node;
        m_entries.push_back(std::move(added));
        entry = m_entries.end() - 1;
    }
    entry->attributes.push_back(Attribute{std::string(name), std::string(value)});
    return true;
}

const Entry* KeyStore::find(std::uint8_t nsid, std::string_view node) const {
    auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const Entry& e) { return e.same_name(nsid, node); });
    return entry == m_entries.end() ? nullptr : &*entry;
}

bool KeyStore::put(Entry entry) {
    auto old = std::find_if(m_entries.begin(), m_entries.end(),
                            [&](const Entry& e) { return e.same_name(entry.nsid, entry.node); });
    std::size_t kept = attribute_count() - (old == m_entries.end() ? 0 : old->attributes.size());
    if (kept + entry.attributes.size() > kMaxAttributes) {
        return false;
    }
    if (old == m_entries.end()) {
        m_entries.push_back(std::move(entry));
    } else {
        *old = std::move(entry);
    }
    return true;
}

bool KeyStore::remove(std::uint8_t nsid, std::string_view node) {
    auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const Entry& e) { return e.same_name(nsid, node); });
    if (entry == m_entries.end()) {
        return false;
    }
    m_entries.erase(entry);
    return true;
}

namespace {

bool parse_name(std::string_view nsidField, std::string_view nodeField, std::uint8_t& nsid,
                std::string& node, std::string& why) {
    std::string nsidText(nsidField);
    char* end = nullptr;
    unsigned long number = std::strtoul(nsidText.c_str(), &end, 10);
    if (nsidText.empty() || *end != '\0' || number > kMaxNsid) {
        why = "bad name-space id";
        return false;
    }
    if (!from_hex(nodeField, node) || node.size() > kMaxNodeBytes) {
        why = "bad node id";
        return false;
    }
    nsid = static_cast<std::uint8_t>(number);
    return true;
}

bool parse_kind(std::string_view field, kmi_kind& kind) {
    if (field.size() != 1 || field[0] < '0' || field[0] > '2') {
        return false;
    }
    kind = static_cast<kmi_kind>(field[0] - '0');
    return true;
}

} // namespace

bool KeyStore::parse_attribute(const std::vector<std::string_view>& fields, std::string& why) {
    std::uint8_t nsid = 0;
    std::string node;
    std::string name;
    std::string value;
    if (!parse_name(fields[1], fields[2], nsid, node, why)) {
        return false;
    }
    if (!unescape(fields[3], name) || name.empty() || !unescape(fields[4], value)) {
        why = "bad attribute text";
        return false;
    }
    if (!set_attribute(nsid, node, name, value)) {
        why = "too many attributes";
        return false;
    }
    return true;
}

// An entry whose name reads but whose contents do not is kept as it was and reported as
// damaged, so one bad line costs that entry only.
bool KeyStore::parse_entry(const std::string& line, const std::vector<std::string_view>& fields,
                           std::string& why) {
    Entry read;
    if (!parse_name(fields[1], fields[2], read.nsid, read.node, why)) {
        return false;
    }
    if (find(read.nsid, read.node) != nullptr) {
        why = "entry named twice";
        return false;
    }
    if (fields.size() != 6 || !parse_kind(fields[3], read.kind) ||
        !from_hex(fields[4], read.data) || !from_hex(fields[5], read.seal)) {
        read.kind =
            fields.size() > 3 && parse_kind(fields[3], read.kind) ? read.kind : KMI_KIND_KEY;
        read.data.clear();
        read.seal.clear();
        read.unreadable = line;
    }
    m_entries.push_back(std::move(read));
    return true;
}

bool KeyStore::parse_wrap(const std::vector<std::string_view>& fields, std::string& why) {
    if (fields.size() != 3 || !m_wrapped.empty() || !from_hex(fields[1], m_wrapped.salt) ||
        !from_hex(fields[2], m_wrapped.sealed) || m_wrapped.sealed.empty()) {
        why = "bad wrapped data key";
        return false;
    }
    return true;
}

bool KeyStore::parse_line(const std::string& line, std::string& why) {
    std::vector<std::string_view> fields = split_tabs(line);
    if (fields[0] == "password" && fields.size() == 2 && !fields[1].empty()) {
        m_passwordHash = std::string(fields[1]);
        return true;
    }
    if (fields[0] == "wrap") {
        return parse_wrap(fields, why);
    }
    if (fields[0] == "entry" && fields.size() >= 3) {
        return parse_entry(line, fields, why);
    }
    if (fields[0] == "attr" && fields.size() == 5) {
        return parse_attribute(fields, why);
    }
    why = "unknown record";
    return false;
}

bool KeyStore::load(std::string& error) {
    int fd = ::open(file().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return true;
        }
        error = file() + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = file() + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    std::string why;
    if (!parse(text, why)) {
        error = file() + " " + why;
        return false;
    }
    return true;
}

bool KeyStore::parse(std::string_view text, std::string& error) {
    int number = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        std::string why;
        if (number == 1 ? line != kHeader && line != kFirstHeader : !parse_line(line, why)) {
            error = "line " + std::to_string(number) + ": " +
                    (number == 1 ? "not a key manager state file" : why);
            return false;
        }
    }
    return true;
}

void KeyStore::remove_stale_temporary() const {
    ::unlink(temporary().c_str());
}

std::string KeyStore::text() const {
    std::string text = std::string(kHeader) + "\n";
    if (has_password()) {
        text += "password\t" + m_passwordHash + "\n";
    }
    if (!m_wrapped.empty()) {
        text += "wrap\t" + to_hex(m_wrapped.salt) + "\t" + to_hex(m_wrapped.sealed) + "\n";
    }
    for (const Entry& e : m_entries) {
        std::string name = std::to_string(e.nsid) + "\t" + to_hex(e.node);
        if (!e.unreadable.empty()) {
            text += e.unreadable + "\n";
        } else if (e.kind != KMI_KIND_ATTRIBUTES) {
            text += "entry\t" + name + "\t" + std::to_string(e.kind) + "\t" + to_hex(e.data) +
                    "\t" + to_hex(e.seal) + "\n";
        }
        for (const Attribute& a : e.attributes) {
            text += "attr\t" + name + "\t" + escape(a.name) + "\t" + escape(a.value) + "\n";
        }
    }
    return text;
}

bool KeyStore::save(std::string& error) const {
    std::string text = this->text();
    std::string temporary = this->temporary();
    int fd = create_temporary(temporary);
    if (fd < 0) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    bool written = write_all(fd, text.data(), text.size());
    crash_point("written");
    written = written && ::fsync(fd) == 0;
    crash_point("synced");
    int saved = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (!written || ::rename(temporary.c_str(), file().c_str()) != 0) {
        saved = written ? errno : saved;
        ::unlink(temporary.c_str());
        error = file() + ": " + std::strerror(saved);
        return false;
    }
    crash_point("renamed");
    // The rename itself must reach the disk too.
    int directory = ::open(m_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    crash_point("done");
    return true;
}

void KeyStore::show(std::FILE* out) const {
    // Attributes alone show as they always have.
    static const char* const kKinds[] = {" kind=key", " kind=certificate", " kind=public", ""};
    std::fprintf(out, "password=%s\n", has_password() ? "set" : "none");
    for (const Entry& e : m_entries) {
        std::fprintf(out, "certificate nsid=%u node=%s%s%s\n", e.nsid, to_hex(e.node).c_str(),
                     kKinds[e.kind], e.unreadable.empty() ? "" : " unreadable");
        for (const Attribute& a : e.attributes) {
            std::fprintf(out, "  attribute name=\"%s\" value=\"%s\"\n", escape(a.name).c_str(),
                         escape(a.value).c_str());
        }
    }
}

} // namespace vorn::keymgr
