#pragma once
// The folder's byte-level BPE tokenizer (tokenizer.json): NFC, the Qwen pre-tokenizer split as a
// scanner over code points, ranked merges, added tokens split out first.
#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace LocalQwen {

class Tokenizer {
public:
    // Reads tokenizer.json and tokenizer_config.json of a folder; strict: an unknown tokenizer
    // class, model type, normaliser or pre-tokeniser is a LoadError.
    static Tokenizer loadFolder(const std::string& folder);
    static Tokenizer fromJson(const QByteArray& tokenizerJson, const std::string& tokenizerClass);

    std::vector<int> encode(std::string_view utf8) const;
    // The UTF-8 text of the ids; bytes that do not form valid UTF-8 become U+FFFD.
    std::string decode(const std::vector<int>& ids) const;
    std::optional<int> tokenId(std::string_view token) const;
    int size() const { return int(m_tokenBytes.size()); }

    // Splits normalised text the way the pre-tokenizer does (exposed for tests).
    static std::vector<std::u32string> preTokenize(const std::u32string& text);

private:
    struct Merge {
        int rank;
        int id;
    };
    void encodeOrdinary(std::string_view text, std::vector<int>& out) const;
    void encodePiece(std::string_view bytes, std::vector<int>& out) const;

    std::unordered_map<std::string, int> m_vocab;   // token text (byte-level alphabet) -> id
    std::unordered_map<std::uint64_t, Merge> m_merges; // (left id, right id) -> rank, merged id
    std::vector<std::string> m_tokenBytes;          // id -> raw bytes
    struct Added {
        std::string content;
        int id;
    };
    std::vector<Added> m_added; // longest first
    int m_byteIds[256] {};
};

// Replaces byte sequences that are not valid UTF-8 by U+FFFD (maximal subparts, as the Unicode
// standard recommends). Returns true when the text was valid already.
bool repairUtf8(std::string& text);

// Appends one code point (at most U+10FFFF) as UTF-8.
void appendUtf8(std::string& out, char32_t c);

} // namespace LocalQwen
