#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// One GNU MO message catalogue held in memory. Only the singular form of each
// entry is kept; a context ("context\x04text") is part of the key. Catalogues
// in another character set than UTF-8 are converted to UTF-8 when read.
class cMoCatalogue {
public:
    // Replaces the contents with those of a file; false (and empty) when the
    // file cannot be read or is no valid catalogue.
    bool loadFile(const std::string& path);
    // The same from the bytes of a catalogue.
    bool loadBytes(std::string_view bytes);

    void clear();
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

    // The translation of a text; nullptr when the catalogue has none (an
    // empty translation counts as none).
    const std::string* find(std::string_view source) const;
    // The translation, or the source itself.
    std::string translate(std::string_view source) const;
    // The catalogue's header (the translation of the empty text).
    const std::string& header() const { return header_; }

private:
    std::unordered_map<std::string, std::string> entries_;
    std::string header_;
};
