#include "module/catalog/wildcard.h"

#include <string>

#include "platform/text.h"

namespace {

inline char16_t Fold(char16_t c, bool caseSensitive) {
    return caseSensitive ? c : platform::ToLowerLocale(c);
}

bool Contains(std::u16string_view name, std::u16string_view part) {
    if (part.size() > name.size()) return false;
    for (size_t start = 0; start + part.size() <= name.size(); ++start) {
        size_t i = 0;
        while (i < part.size() && Fold(name[start + i], false) == Fold(part[i], false)) ++i;
        if (i == part.size()) return true;
    }
    return false;
}

bool HasWildcard(std::u16string_view pattern) {
    return pattern.find_first_of(u"*?") != std::u16string_view::npos;
}

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
    return s;
}

bool MatchOne(std::u16string_view name, std::u16string_view pattern) {
    if (!HasWildcard(pattern)) return Contains(name, pattern);
    return WildcardMatch(name, pattern, false);
}

}  // namespace

bool WildcardMatch(std::u16string_view name, std::u16string_view pattern, bool caseSensitive) {
    // Greedy walk that remembers the last star: on a mismatch the star takes one more
    // character and the rest of the pattern is tried again from there. Only the last star
    // needs revisiting, which keeps this linear in space and quadratic at worst in time.
    size_t n = 0, p = 0;
    size_t starPattern = std::u16string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' ||
                    Fold(pattern[p], caseSensitive) == Fold(name[n], caseSensitive))) {
            ++p;
            ++n;
        } else if (starPattern != std::u16string_view::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

bool MatchMask(std::u16string_view name, std::u16string_view mask) {
    bool sawPattern = false;
    while (true) {
        size_t end = mask.find(u';');
        std::u16string_view pattern = Trim(mask.substr(0, end));
        if (!pattern.empty()) {
            sawPattern = true;
            if (MatchOne(name, pattern)) return true;
        }
        if (end == std::u16string_view::npos) break;
        mask.remove_prefix(end + 1);
    }
    // A mask that is empty, or only separators and blanks, sets no condition.
    return !sawPattern;
}

bool GetExtension(std::u16string_view name, std::u16string* extension) {
    size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos) return false;
    if (extension) {
        extension->clear();
        for (char16_t c : name.substr(dot + 1)) extension->push_back(platform::ToLowerLocale(c));
    }
    return true;
}
