#include "module/search/search_criteria.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "module/catalog/wildcard.h"
#include "platform/text.h"

std::u16string PrepareNamePattern(std::u16string_view typed, bool caseSensitive, bool* plainText) {
    std::u16string pattern(typed.substr(0, kMaxNamePattern));
    // Each rule is applied at its first occurrence and the scan starts over, so the rules see
    // each other's results ("*?*" -> "**" -> "*").
    for (;;) {
        size_t at = pattern.find(u"*?");
        if (at == std::u16string::npos)
            at = pattern.find(u"?*");
        if (at == std::u16string::npos)
            at = pattern.find(u"**");
        if (at == std::u16string::npos)
            break;
        pattern[at] = u'*';
        pattern.erase(at + 1, 1);
    }
    if (pattern == u"*")
        pattern.clear();
    if (!caseSensitive) {
        for (char16_t& c : pattern)
            c = platform::ToLowerLocale(c);
    }
    if (plainText)
        *plainText = pattern.find_first_of(u"*?") == std::u16string::npos;
    return pattern;
}

void SetNamePattern(SEARCHCRITERIA* criteria, std::u16string_view typed) {
    bool plain = true;
    std::u16string pattern = PrepareNamePattern(typed, criteria->caseSensitive != 0, &plain);
    std::fill(std::begin(criteria->namePattern), std::end(criteria->namePattern), u'\0');
    std::copy(pattern.begin(), pattern.end(), criteria->namePattern);
    criteria->plainText = plain ? 1 : 0;
}

CCriteriaMatcher::CCriteriaMatcher(const SEARCHCRITERIA& criteria, bool fastFold)
    : m_pattern(criteria.namePattern,
                std::find(std::begin(criteria.namePattern), std::end(criteria.namePattern), u'\0')),
      m_plainText(criteria.plainText != 0),
      m_caseSensitive(criteria.caseSensitive != 0),
      m_dateCondition(criteria.dateCondition != 0),
      m_dateFrom(criteria.dateFrom.Value()),
      m_dateTo(criteria.dateTo.Value()),
      m_sizeCondition(criteria.sizeCondition != 0),
      m_sizeMode(criteria.sizeMode),
      m_size(criteria.size),
      m_typeCondition(criteria.typeCondition != 0),
      m_extensions(criteria.extensions) {
    const size_t star = m_pattern.find(u'*');
    const bool noQuestion = m_pattern.find(u'?') == std::u16string::npos;
    if (m_plainText) {
        m_shape = Shape::kContains;
        m_head = m_pattern;
    } else if (noQuestion && star != std::u16string::npos) {
        const size_t second = m_pattern.find(u'*', star + 1);
        if (second == std::u16string::npos) {
            // "a*b", "*b", "a*": the name starts with a and ends with b, not overlapping.
            m_head = m_pattern.substr(0, star);
            m_tail = m_pattern.substr(star + 1);
            m_shape = m_head.empty()   ? Shape::kEndsWith
                      : m_tail.empty() ? Shape::kStartsWith
                                       : Shape::kPrefixSuffix;
        } else if (star == 0 && second == m_pattern.size() - 1) {
            m_head = m_pattern.substr(1, second - 1);  // "*a*"
            m_shape = Shape::kContains;
        }
    }
    if (fastFold) {
        m_foldTable.resize(0x10000);
        for (uint32_t c = 0; c < 0x10000; ++c)
            m_foldTable[c] = platform::ToLowerLocale(char16_t(c));
    }
    m_plainAsciiFold = true;
    for (char16_t c = 0; c < 0x80; ++c) {
        const char16_t expected = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        m_plainAsciiFold &= Fold(c) == expected;
    }
    // A few characters beyond ASCII fold into ASCII letters (U+212A, the Kelvin sign, into
    // 'k'). A text whose first, second and last characters are ASCII and none of those is
    // such a fold can only be found where the name has ASCII characters at those places, so
    // folding ASCII letters alone is enough to rule a name out.
    if (m_shape == Shape::kContains && m_plainAsciiFold && !m_foldTable.empty() &&
        m_head.size() >= 2) {
        const char16_t ends[] = {m_head[0], m_head[1], m_head.back()};
        m_asciiEnds =
            std::all_of(std::begin(ends), std::end(ends), [](char16_t c) { return c < 0x80; });
        for (size_t c = 0x80; c < m_foldTable.size() && m_asciiEnds; ++c) {
            m_asciiEnds =
                std::find(std::begin(ends), std::end(ends), m_foldTable[c]) == std::end(ends);
        }
    }
}

char16_t CCriteriaMatcher::Fold(char16_t c) const {
    return m_foldTable.empty() ? platform::ToLowerLocale(c) : m_foldTable[c];
}

bool CCriteriaMatcher::LiteralAt(std::u16string_view name, size_t at,
                                 std::u16string_view literal) const {
    if (m_caseSensitive)
        return name.compare(at, literal.size(), literal) == 0;
    for (size_t i = 0; i < literal.size(); ++i) {
        if (Fold(name[at + i]) != literal[i])
            return false;
    }
    return true;
}

bool CCriteriaMatcher::MatchName(std::u16string_view name) const {
    switch (m_shape) {
        case Shape::kStartsWith:
            return name.size() >= m_head.size() && LiteralAt(name, 0, m_head);
        case Shape::kEndsWith:
            return name.size() >= m_tail.size() &&
                   LiteralAt(name, name.size() - m_tail.size(), m_tail);
        case Shape::kPrefixSuffix:
            return name.size() >= m_head.size() + m_tail.size() && LiteralAt(name, 0, m_head) &&
                   LiteralAt(name, name.size() - m_tail.size(), m_tail);
        case Shape::kContains:
            if (!m_caseSensitive && m_plainAsciiFold && !MayContainFolded(name))
                return false;
            break;
        case Shape::kWildcard:
            break;
    }
    std::u16string_view subject = name;
    if (!m_caseSensitive) {
        // The whole name is folded: a name is never cut short before matching, however long.
        if (m_scratch.size() < name.size())
            m_scratch.resize(name.size());
        char16_t* folded = m_scratch.data();
        bool ascii = m_plainAsciiFold;
        if (ascii) {
            // Without branches, so the compiler folds many characters at a time.
            char16_t high = 0;
            for (size_t i = 0; i < name.size(); ++i) {
                const char16_t c = name[i];
                high |= c;
                folded[i] = char16_t(c + (char16_t(c - u'A') < 26 ? 32 : 0));
            }
            ascii = high < 0x80;
        }
        if (!ascii) {
            for (size_t i = 0; i < name.size(); ++i)
                folded[i] = Fold(name[i]);
        }
        subject = std::u16string_view(folded, name.size());
    }
    if (m_shape == Shape::kContains)
        return Contains(subject);
    // Both sides are folded already, so the matcher compares them as they are.
    return WildcardMatch(subject, m_pattern, true);
}

bool CCriteriaMatcher::MayContainFolded(std::u16string_view name) const {
    const size_t n = m_head.size();
    if (n < 2 || name.size() < n)
        return true;
    // Folds ASCII letters on the way, which is the whole fold of an ASCII name; a name with
    // anything else is left to the exact test. One pass without early exit, as in Contains.
    auto fold = [](char16_t c) { return char16_t(c + (char16_t(c - u'A') < 26 ? 32 : 0)); };
    const char16_t first = m_head[0], second = m_head[1], last = m_head[n - 1];
    const char16_t* s = name.data();
    const size_t starts = name.size() - n + 1;
#if defined(__SSE2__)
    if (m_asciiEnds && starts >= 8) {
        // Eight places at a time; the last step overlaps the one before instead of finishing
        // one by one.
        const __m128i upperA = _mm_set1_epi16(short(u'A'));
        const __m128i letters = _mm_set1_epi16(25);
        const __m128i gap = _mm_set1_epi16(32);
        const __m128i zero = _mm_setzero_si128();
        auto foldAt = [&](size_t at) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
            const __m128i upper =
                _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(x, upperA), letters), zero);
            return _mm_add_epi16(x, _mm_and_si128(upper, gap));
        };
        const __m128i wantFirst = _mm_set1_epi16(short(first));
        const __m128i wantSecond = _mm_set1_epi16(short(second));
        const __m128i wantLast = _mm_set1_epi16(short(last));
        __m128i fits = zero;
        for (size_t i = 0;; i += 8) {
            const size_t at = std::min(i, starts - 8);
            const __m128i both = _mm_and_si128(_mm_cmpeq_epi16(foldAt(at), wantFirst),
                                               _mm_cmpeq_epi16(foldAt(at + 1), wantSecond));
            fits = _mm_or_si128(fits,
                                _mm_and_si128(both, _mm_cmpeq_epi16(foldAt(at + n - 1), wantLast)));
            if (at == starts - 8)
                break;
        }
        return _mm_movemask_epi8(fits) != 0;
    }
#endif
    char16_t fits = 0, high = 0;
    for (size_t i = 0; i < starts; ++i) {
        high |= s[i];
        // Branch-free: all three comparisons are made, as integers.
        fits |= char16_t(int(fold(s[i]) == first) & int(fold(s[i + 1]) == second) &
                         int(fold(s[i + n - 1]) == last));
    }
    for (size_t i = starts; i < name.size(); ++i)
        high |= s[i];
    return fits != 0 || high >= 0x80;
}

bool CCriteriaMatcher::Contains(std::u16string_view subject) const {
    const size_t n = m_head.size();
    if (n < 2 || subject.size() < n)
        return subject.find(m_head) != std::u16string_view::npos;
    // Most names do not hold the text: a pass without early exit, which the compiler does many
    // characters at a time, first looks for a place where its first two and its last
    // characters all fit; only such a name is searched exactly.
    const char16_t first = m_head[0], second = m_head[1], last = m_head[n - 1];
    const char16_t* s = subject.data();
    const size_t starts = subject.size() - n + 1;
    char16_t fits = 0;
    for (size_t i = 0; i < starts; ++i)
        fits |= char16_t((s[i] == first) & (s[i + 1] == second) & (s[i + n - 1] == last));
    return fits != 0 && subject.find(m_head) != std::u16string_view::npos;
}

bool CCriteriaMatcher::MatchType(std::u16string_view name) const {
    for (const std::u16string& extension : m_extensions) {
        if (extension.size() > name.size())
            continue;
        const size_t start = name.size() - extension.size();
        size_t i = 0;
        while (i < extension.size() && Fold(name[start + i]) == extension[i])
            ++i;
        if (i == extension.size())
            return true;
    }
    return false;
}

bool CCriteriaMatcher::Match(std::u16string_view name, uint32_t sizeKb,
                             const platform::FileTime& date, uint8_t folder) const {
    if (m_shape == Shape::kEndsWith && !m_caseSensitive) {
        // The most common wildcard ("*.mp3") without the calls of the general path.
        const size_t length = m_tail.size();
        if (name.size() < length)
            return false;
        const char16_t* end = name.data() + (name.size() - length);
        for (size_t i = 0; i < length; ++i) {
            if (Fold(end[i]) != m_tail[i])
                return false;
        }
    } else if (!m_pattern.empty() && !MatchName(name)) {
        return false;
    }
    if (m_dateCondition) {
        const uint64_t value = date.Value();
        if (m_dateFrom > value || m_dateTo < value)
            return false;
    }
    if (m_sizeCondition) {
        if (folder != 0)
            return false;
        if (m_sizeMode == kSizeAtMost ? sizeKb > m_size : sizeKb < m_size)
            return false;
    }
    if (m_typeCondition) {
        if (folder != 0)
            return false;
        if (!MatchType(name))
            return false;
    }
    return true;
}

int MatchCriteria(const SEARCHCRITERIA& criteria, std::u16string_view name, uint32_t sizeKb,
                  const platform::FileTime& date, uint8_t folder) {
    return CCriteriaMatcher(criteria).Match(name, sizeKb, date, folder) ? 1 : 0;
}
