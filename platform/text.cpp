#include "platform/text.h"

#include <atomic>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // an undecodable byte b becomes kEscapeBase + b

bool IsHigh(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsEscape(char32_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Decodes one well-formed sequence at text[i]; 0 bytes when it is not one. Surrogates in their
// 3-byte form are decoded too: the caller decides whether they may stand.
std::size_t DecodeOne(std::string_view text, std::size_t i, char32_t* out) {
    if (i >= text.size()) return 0;
    const auto byte = [&](std::size_t k) { return uint8_t(text[i + k]); };
    const uint8_t b0 = byte(0);
    if (b0 < 0x80) {
        *out = b0;
        return 1;
    }
    std::size_t n;
    char32_t c, min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(k) & 0x3F);
    }
    if (c < min || c > 0x10FFFF) return 0;
    *out = c;
    return n;
}


#ifndef _WIN32
// Code page 1252 from 0x80 to 0x9F; the five unassigned bytes map to the C1 control with the
// same value, as the Windows converter does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
#endif

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
            AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (IsEscape(c)) {
            out += char(c - kEscapeBase);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // A run of high surrogates in 3-byte form stands only when no low surrogate follows it:
    // an escape or a low surrogate after it would form a pair and not come back as the same
    // bytes. The verdict holds for the whole run and is kept while walking through it.
    std::size_t runEnd = 0;
    bool runStands = false;
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c = 0;
        std::size_t n = DecodeOne(text, i, &c);
        if (n == 3 && IsHigh(c)) {
            if (i >= runEnd) {
                runEnd = i;
                char32_t next = 0;
                std::size_t m;
                while ((m = DecodeOne(text, runEnd, &next)) == 3 && IsHigh(next)) runEnd += 3;
                runStands = runEnd == text.size() || (m > 0 && !IsHigh(next) && !IsLow(next));
            }
            if (!runStands) n = 0;
        } else if (n == 3 && IsLow(c)) {
            if (IsEscape(c) || (!out.empty() && IsHigh(out.back()))) n = 0;
        }
        if (n == 0) {
            out += char16_t(kEscapeBase + uint8_t(text[i]));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
        i += n;
    }
    return out;
}

namespace {

// Characters a Windows name cannot hold, carried as kNameStandIn + the character.
constexpr char16_t kNameStandIn = 0xF000;

bool ForbiddenInWindowsName(char32_t c) {
    if (c >= 1 && c < 0x20) return true;
    switch (c) {
        case u'\\': case u':': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|':
            return true;
        default: return false;
    }
}

bool IsStandIn(char16_t c) {
    return c >= kNameStandIn && c < kNameStandIn + 0x80 && ForbiddenInWindowsName(c - kNameStandIn);
}

}  // namespace

std::u16string NameFromPosix(std::string_view name) {
    const std::u16string text = FromUtf8(name);
    std::u16string out;
    out.reserve(text.size());
    for (const char16_t c : text) {
        if (c < 0x80 && ForbiddenInWindowsName(c)) {
            out += char16_t(kNameStandIn + c);
        } else if (IsStandIn(c)) {
            // A stand-in that is really in the name: its UTF-8 bytes, each escaped. Lone high
            // surrogates just before it would pair with the escapes, so they go as bytes too.
            std::size_t run = out.size();
            while (run > 0 && IsHigh(out[run - 1])) --run;
            const std::u16string highs = out.substr(run);
            out.resize(run);
            for (const char16_t unit : highs + c) {
                out += char16_t(kEscapeBase + 0xE0 + (unit >> 12));
                out += char16_t(kEscapeBase + 0x80 + ((unit >> 6) & 0x3F));
                out += char16_t(kEscapeBase + 0x80 + (unit & 0x3F));
            }
        } else {
            out += c;
        }
    }
    return out;
}

std::u16string PathFromPosix(std::string_view path) {
    std::u16string out = NameFromPosix(path);
    for (char16_t& c : out)
        if (c == u'/') c = u'\\';
    return out;
}

std::string PathToPosix(std::u16string_view path) {
    std::u16string text(path);
    for (char16_t& c : text) {
        if (c == u'\\') c = u'/';
        else if (IsStandIn(c)) c = char16_t(c - kNameStandIn);
    }
    return ToUtf8(text);
}

void SetUserDefaultLocale() { std::setlocale(LC_ALL, ""); }

char16_t ToLowerLocale(char16_t c) {
    // wint_t is 16 bits on Windows and 32 elsewhere; a result outside one code unit stays c.
    const unsigned long lower = static_cast<unsigned long>(std::towlower(std::wint_t(c)));
    return lower <= 0xFFFFul ? char16_t(lower) : c;
}

namespace {

// One locale's lower-case table. Tables are never freed: a caller may still hold one while
// another thread moves to a new locale, and a process uses only a handful of locales.
struct LowerTable {
    std::string locale;
    char16_t units[0x10000];
};

std::atomic<const LowerTable*> g_lowerTable{nullptr};

const LowerTable* BuildLowerTable(const char* locale) {
    static std::mutex lock;
    static std::vector<std::unique_ptr<LowerTable>> built;
    std::lock_guard guard(lock);
    const LowerTable* found = nullptr;
    for (const auto& table : built)
        if (table->locale == locale) found = table.get();
    if (found == nullptr) {
        auto table = std::make_unique<LowerTable>();
        table->locale = locale;
        for (uint32_t c = 0; c < 0x10000; ++c) table->units[c] = ToLowerLocale(char16_t(c));
        found = table.get();
        built.push_back(std::move(table));
    }
    g_lowerTable.store(found, std::memory_order_release);
    return found;
}

}  // namespace

const char16_t* LowerCaseTable() {
    // The locale's name tells whether the table in use still fits: the same name is the
    // same case mapping.
    const char* locale = std::setlocale(LC_CTYPE, nullptr);
    if (locale == nullptr) locale = "";
    const LowerTable* table = g_lowerTable.load(std::memory_order_acquire);
    if (table == nullptr || std::strcmp(table->locale.c_str(), locale) != 0)
        table = BuildLowerTable(locale);
    return table->units;
}

int CompareNoCase(const char16_t* a, const char16_t* b) {
    const char16_t* lower = LowerCaseTable();
    for (;; ++a, ++b) {
        const char16_t la = lower[*a];
        const char16_t lb = lower[*b];
        if (la != lb) return int(la) - int(lb);
        if (la == 0) return 0;
    }
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
    const char16_t* lower = LowerCaseTable();
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t la = lower[a[i]];
        const char16_t lb = lower[b[i]];
        if (la != lb) return int(la) - int(lb);
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

#ifndef _WIN32
std::u16string FromAnsi(const char* bytes, std::size_t n) {
    std::u16string out(n, u'\0');
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        out[i] = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : char16_t(b);
    }
    return out;
}
#endif

std::u16string ThousandsSeparator() {
    // The "C" locale has no separator of its own; sizes are still grouped with a comma there,
    // as the system's usual formatting does. Its UTF-8 forms ("C.UTF-8", "C.utf8") are the same
    // locale with another character set and group alike.
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    if (numeric == nullptr || std::strcmp(numeric, "C") == 0 || std::strcmp(numeric, "POSIX") == 0 ||
        std::strncmp(numeric, "C.", 2) == 0)
        return u",";
    const std::lconv* conv = std::localeconv();
    if (conv == nullptr || conv->thousands_sep == nullptr) return u"";
#ifdef _WIN32
    return FromAnsi(conv->thousands_sep, std::strlen(conv->thousands_sep));
#else
    return FromUtf8(conv->thousands_sep);
#endif
}

std::size_t Length(const char16_t* text) {
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace platform
