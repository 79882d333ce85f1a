/*
 * Defines a GTK entry buffer type whose text lives in locked memory from the secure library. GTK
 * reaches it only through the hooks set in class_init. Insert and delete edit the text in place,
 * keeping its byte and character counts beside it, and finalize hands the memory back. Each edit
 * emits GTK's inserted or deleted signal only after the counts are updated, so listeners read the
 * new text.
 */
#include "secure_buffer.h"

#include <algorithm>
#include <cstring>
#include <string.h>

#include "secure/locked_memory.h"

namespace {

using vorn::secure::locked_allocate;
using vorn::secure::locked_free;

struct VornSecureBuffer {
    // Must stay first, so a GtkEntryBuffer pointer can be cast to this struct.
    GtkEntryBuffer parent;
    char* text;        // UTF-8, NUL-terminated
    std::size_t bytes; // in use, without the NUL
    std::size_t chars; // characters
    std::size_t size;  // allocated
};

struct VornSecureBufferClass {
    GtkEntryBufferClass parentClass;
};

G_DEFINE_TYPE(VornSecureBuffer, vorn_secure_buffer, GTK_TYPE_ENTRY_BUFFER)

VornSecureBuffer* secure(GtkEntryBuffer* buffer) {
    return reinterpret_cast<VornSecureBuffer*>(buffer);
}

const gchar* secure_get_text(GtkEntryBuffer* buffer, gsize* bytes) {
    VornSecureBuffer* self = secure(buffer);
    if (bytes) {
        *bytes = self->bytes;
    }
    // The text stays null until the first insertion; returning an empty literal spares callers a
    // null.
    return self->text ? self->text : "";
}

guint secure_get_length(GtkEntryBuffer* buffer) {
    return static_cast<guint>(secure(buffer)->chars);
}

guint secure_insert_text(GtkEntryBuffer* buffer, guint position, const gchar* chars, guint count) {
    VornSecureBuffer* self = secure(buffer);
    // count is in characters, so the byte length is found by walking that many UTF-8 characters of
    // chars.
    const gchar* end = g_utf8_offset_to_pointer(chars, count);
    const auto added = static_cast<std::size_t>(end - chars);
    // The +1 is for the NUL. Growth doubles what is needed: 5 bytes held plus 3 added asks for 18.
    if (self->bytes + added + 1 > self->size) {
        // Grows into fresh memory; the old is wiped as it goes.
        const std::size_t size = (self->bytes + added + 1) * 2;
        auto* grown = static_cast<char*>(locked_allocate(size));
        if (!grown) {
            // When allocation fails, nothing is inserted, 0 is returned and the old text stays as
            // it was.
            return 0;
        }
        if (self->text) {
            std::memcpy(grown, self->text, self->bytes + 1);
        }
        // The old block is freed with its whole allocated size, not just the bytes in use.
        locked_free(self->text, self->size);
        self->text = grown;
        self->size = size;
    }
    // A position past the end appends.
    position = std::min<guint>(position, static_cast<guint>(self->chars));
    const auto at =
        static_cast<std::size_t>(g_utf8_offset_to_pointer(self->text, position) - self->text);
    // The tail moves up first and the new bytes then fill the gap; memmove because the two ranges
    // overlap.
    std::memmove(self->text + at + added, self->text + at, self->bytes - at);
    std::memcpy(self->text + at, chars, added);
    self->bytes += added;
    self->chars += count;
    self->text[self->bytes] = '\0';
    gtk_entry_buffer_emit_inserted_text(buffer, position, chars, count);
    return count;
}

guint secure_delete_text(GtkEntryBuffer* buffer, guint position, guint count) {
    VornSecureBuffer* self = secure(buffer);
    // A position past the end deletes nothing; otherwise count is clamped to the characters after
    // position.
    if (position > self->chars) {
        return 0;
    }
    count = std::min<guint>(count, static_cast<guint>(self->chars) - position);
    if (count == 0) {
        return 0;
    }
    char* start = g_utf8_offset_to_pointer(self->text, position);
    char* end = g_utf8_offset_to_pointer(self->text, position + count);
    const auto removed = static_cast<std::size_t>(end - start);
    std::memmove(start, end, static_cast<std::size_t>(self->text + self->bytes - end));
    self->bytes -= removed;
    self->chars -= count;
    // What moved down leaves its old bytes behind: they are wiped too.
    ::explicit_bzero(self->text + self->bytes, removed);
    self->text[self->bytes] = '\0';
    gtk_entry_buffer_emit_deleted_text(buffer, position, count);
    return count;
}

void secure_finalize(GObject* object) {
    VornSecureBuffer* self = reinterpret_cast<VornSecureBuffer*>(object);
    locked_free(self->text, self->size);
    self->text = nullptr;
    self->size = self->bytes = self->chars = 0;
    // The text is freed before chaining to the parent's finalize.
    G_OBJECT_CLASS(vorn_secure_buffer_parent_class)->finalize(object);
}

void vorn_secure_buffer_class_init(VornSecureBufferClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = secure_finalize;
    GtkEntryBufferClass* buffer = GTK_ENTRY_BUFFER_CLASS(klass);
    buffer->get_text = secure_get_text;
    buffer->get_length = secure_get_length;
    buffer->insert_text = secure_insert_text;
    buffer->delete_text = secure_delete_text;
}

void vorn_secure_buffer_init(VornSecureBuffer* self) {
    self->text = nullptr;
    self->bytes = self->chars = self->size = 0;
}

} // namespace

GtkEntryBuffer* vorn::views::gtk::secure_entry_buffer_new() {
    // The caller owns the new reference.
    return GTK_ENTRY_BUFFER(g_object_new(vorn_secure_buffer_get_type(), nullptr));
}
