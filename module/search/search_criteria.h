// What a search looks for, and the test that decides whether one item of a file table is a hit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

inline constexpr size_t kMaxNamePattern = 255;

enum : uint32_t { kSizeAtLeast = 0, kSizeAtMost = 1 };

// One search request. The search pane fills it; the results view keeps its own copy and the
// worker reads that copy.
struct SEARCHCRITERIA {
    char16_t namePattern[kMaxNamePattern + 1] = {};  // prepared pattern; empty = no condition
    uint32_t group = 0;   // 0 = every disk; else only the disks of this group
    uint32_t disk = 0;    // 0 = every disk of the group scope; else only this disk
    uint32_t folder = 0;  // item id where the search starts; 0 = the disk's top level
    uint32_t dateCondition = 0;
    platform::FileTime dateFrom;  // UTC, inclusive
    platform::FileTime dateTo;    // UTC, inclusive
    uint32_t sizeCondition = 0;
    uint32_t sizeMode = kSizeAtLeast;
    uint32_t size = 0;  // the bound in KB
    uint32_t caseSensitive = 0;
    uint32_t subfolders = 1;
    uint32_t plainText = 1;  // the pattern holds no '*' and no '?': matched as a substring
    uint32_t typeCondition = 0;
    std::vector<std::u16string> extensions;  // lower case, with the leading dot (".htm")
    std::u16string scopePath;  // display path of a disk or folder scope, starts "In Folder"
};

// Turns typed text into a name pattern: at most 255 characters; "*?", "?*" and "**" fold into
// one star (first occurrence first, until none is left, so "a?*b" searches "a*b"); a lone "*"
// becomes empty (no name condition); lower case unless caseSensitive. *plainText tells
// whether the result holds neither '*' nor '?'.
std::u16string PrepareNamePattern(std::u16string_view typed, bool caseSensitive, bool* plainText);

// Prepares typed text into criteria->namePattern and criteria->plainText with the criteria's
// own case option.
void SetNamePattern(SEARCHCRITERIA* criteria, std::u16string_view typed);

// The size in KB that the size condition compares: the 64-bit size shifted right by 10 and cut
// to 32 bits, so 2,047 bytes is 1 KB.
inline uint32_t SizeInKb(uint32_t sizeLow, uint32_t sizeHigh) {
    return uint32_t(((uint64_t(sizeHigh) << 32) | sizeLow) >> 10);
}

// Decides hits, conditions in this order: name, date, size (folders refused), type (folders
// refused; the name lower-cased whatever the case option, then it must end with one of the
// extensions). A plain pattern must occur in the name; any other is matched against the whole
// name by WildcardMatch. Without case sensitivity the name is lower-cased under the C library
// locale, the pattern already is. Holds its own copy of what it needs.
class CCriteriaMatcher {
public:
    // fastFold builds a 64K-entry table of the locale's lower case once, for long walks.
    explicit CCriteriaMatcher(const SEARCHCRITERIA& criteria, bool fastFold = false);

    bool Match(std::u16string_view name, uint32_t sizeKb, const platform::FileTime& date,
               uint8_t folder) const;

private:
    // What the pattern asks of a name. A star at one or both ends of a literal run asks the
    // same as the general matcher would, found without trying every split of the name.
    enum class Shape { kWildcard, kContains, kStartsWith, kEndsWith, kPrefixSuffix };

    char16_t Fold(char16_t c) const;
    bool MatchName(std::u16string_view name) const;
    bool MatchType(std::u16string_view name) const;
    // False only when the name, folded, cannot hold m_head (the name is not folded yet).
    bool MayContainFolded(std::u16string_view name) const;
    // The name (folded already unless case-sensitive) holds m_head somewhere.
    bool Contains(std::u16string_view subject) const;
    // The literal pattern text at name[at], folding the name unless case-sensitive.
    bool LiteralAt(std::u16string_view name, size_t at, std::u16string_view literal) const;

    std::u16string m_pattern;
    bool m_plainText;
    Shape m_shape = Shape::kWildcard;
    std::u16string m_head;  // the literal before the only star, or the run between two stars
    std::u16string m_tail;  // the literal after the only star
    bool m_caseSensitive;
    bool m_dateCondition;
    uint64_t m_dateFrom;
    uint64_t m_dateTo;
    bool m_sizeCondition;
    uint32_t m_sizeMode;
    uint32_t m_size;
    bool m_typeCondition;
    std::vector<std::u16string> m_extensions;
    std::vector<char16_t> m_foldTable;  // empty unless fastFold
    // The locale lower-cases A-Z to a-z and leaves the rest of ASCII alone, so an ASCII name
    // folds without the table.
    bool m_plainAsciiFold = false;
    // The first, second and last characters of m_head are ASCII, and nothing beyond ASCII
    // folds into them.
    bool m_asciiEnds = false;
    mutable std::vector<char16_t> m_scratch;  // the folded name; only ever grows
};

// Nonzero when the item is a hit (see CCriteriaMatcher).
int MatchCriteria(const SEARCHCRITERIA& criteria, std::u16string_view name, uint32_t sizeKb,
                  const platform::FileTime& date, uint8_t folder);
