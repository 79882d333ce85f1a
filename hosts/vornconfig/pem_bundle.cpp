#include "pem_bundle.h"

namespace vornconfig {

std::vector<std::string> import_pieces(const std::string& contents) {
    static const std::string kBegin = "-----BEGIN CERTIFICATE-----";
    static const std::string kEnd = "-----END CERTIFICATE-----";
    std::vector<std::string> pieces;
    for (std::size_t at = contents.find(kBegin); at != std::string::npos;
         at = contents.find(kBegin, at + kBegin.size())) {
        const std::size_t end = contents.find(kEnd, at);
        // A block cut short goes as it is: the key manager says what is wrong with it.
        const std::size_t stop = end == std::string::npos ? contents.size() : end + kEnd.size();
        const std::size_t next = contents.find(kBegin, at + kBegin.size());
        pieces.push_back(contents.substr(at, std::min(stop, next) - at) + "\n");
    }
    if (pieces.size() < 2) {
        return {contents};
    }
    return pieces;
}

} // namespace vornconfig
