// A file to import taken apart, a piece at a time, so that memory stays bounded whatever the
// file's size: a PEM file holding several certificates gives each one (each at most
// kFileLimit bytes, the text between them at most as much); any other file (one
// certificate, a key, a public value, DER) is one piece as it is, at most kFileLimit bytes.
// The pieces are kept in memory for secrets: a key file is one.
#pragma once

#include <cstddef>
#include <string>

#include "bounded_file.h"
#include "secure/locked_memory.h"
#include "secure/secret_bytes.h"

namespace vornconfig {

class ImportFile {
public:
    explicit ImportFile(const std::string& hostPath);

    // The next piece into piece: true while there is one. At the end false, with why() set
    // when the file, or the rest of it, was refused.
    bool next(vorn::secure::LockedString& piece);
    const std::string& why() const { return m_why; }
    // The piece the refusal is about (N of "#N"), or 0 when it is about the whole file.
    std::size_t refused_piece() const { return m_refusedPiece; }
    // Whether the file holds more than one piece; known once next() gave the first.
    bool several() const { return m_found > 1; }

private:
    bool fill();
    void drop(std::size_t count);
    bool take_block(vorn::secure::LockedString& block);

    BoundedFile m_file;
    vorn::secure::SecretBytes m_buffer; // what was read and not yet given
    bool m_end = false;                 // the file was read to its end
    bool m_bundle = false;              // PEM certificates, taken block by block
    std::size_t m_found = 0;            // pieces found, a refused one among them
    std::size_t m_refusedPiece = 0;
    std::string m_why;
    // The piece after the one given last, so that several() is known as the first is given.
    vorn::secure::LockedString m_ahead;
    bool m_haveAhead = false;
};

} // namespace vornconfig
