// UTF-16 text helpers for the portable core.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// UTF-16 <-> UTF-8. Lone surrogates and bytes that are not valid UTF-8 survive a round trip:
// a byte b that cannot be decoded becomes the code unit 0xDC00 + b, and such a lone low
// surrogate in the range 0xDC80..0xDCFF is written back as the byte itself. Any other lone
// surrogate is written as its 3-byte form. This is how file names that are not valid UTF-8 on
// Linux are catalogued and found again.
std::string ToUtf8(std::u16string_view text);
// Appends one code point (below 0x110000) as UTF-8.
void AppendUtf8(std::string& out, char32_t c);
std::u16string FromUtf8(std::string_view text);

// POSIX names and paths as the core sees them. A POSIX name may hold characters a Windows name
// cannot (\ : * ? " < > | and the controls 1..31); each becomes the private-use character
// U+F000 + its code on the way in and turns back on the way out, so the folder "we\ird" stays
// one name and is never read as "we" with "ird" inside. A POSIX name that really holds one of
// those private-use characters carries its three UTF-8 bytes as escaped bytes (see above), so it
// too comes back exactly as it was and never as the character it stands for.
std::u16string NameFromPosix(std::string_view name);
// A whole POSIX path: '/' becomes '\', each name as NameFromPosix.
std::u16string PathFromPosix(std::string_view path);
// The reverse, for a path or a single name: '\' and '/' separate, the private-use stand-ins
// become their characters again.
std::string PathToPosix(std::u16string_view path);

// Sets the C library locale to the user's default (setlocale(LC_ALL, "")).
void SetUserDefaultLocale();

// Lower-cases one code unit under the C library's current locale (towlower); in the initial
// "C" locale only 'A'..'Z' change.
char16_t ToLowerLocale(char16_t c);

// The lower-case form of every code unit, as ToLowerLocale gives it under the LC_CTYPE locale
// in force at the call, for callers that fold many units at once. One table is built per
// locale the process uses (by its name) and kept for the life of the process, so the pointer
// stays valid; ask again after the locale may have changed.
const char16_t* LowerCaseTable();

// Case-insensitive comparison of NUL-terminated texts: each code unit of both is lower-cased
// with ToLowerLocale and the results compare by code unit. Negative, 0 or positive.
int CompareNoCase(const char16_t* a, const char16_t* b);
int CompareNoCase(std::u16string_view a, std::u16string_view b);

// Text in the ANSI code page: the thread's code page (CP_THREAD_ACP) on Windows, code page
// 1252 elsewhere. Never fails: undecodable bytes map as the code page's converter does.
std::u16string FromAnsi(const char* bytes, std::size_t n);

// The thousands separator of the C library locale's numeric formatting; empty when the locale
// has none. Every form of the "C" locale ("C", "POSIX", "C.UTF-8", ...) groups with ",", as the
// system's usual formatting does, so sizes read the same whichever of them is in force.
std::u16string ThousandsSeparator();

// Length of a NUL-terminated UTF-16 text.
std::size_t Length(const char16_t* text);

}  // namespace platform
