// Name patterns shared by the scan's include/exclude masks and the search.
#pragma once

#include <string_view>

// Matches a whole name against a pattern: '*' stands for any run of characters (none
// included), '?' for exactly one character, anything else for itself. Backtracks, so "*.txt"
// accepts "a.txt.txt" and "*a" accepts "banana". Without caseSensitive each character of both
// is lower-cased under the C library locale first. No allocation; time O(name × pattern) at
// worst.
bool WildcardMatch(std::u16string_view name, std::u16string_view pattern, bool caseSensitive);

// The scan's include/exclude test. An empty mask matches every name. A mask may hold several
// patterns separated by ';' ("*.mp3;*.wav"), blanks around each ignored; the name matches
// when any of them does. A pattern without '*' and '?' matches when it occurs anywhere in the
// name ("doc" matches "MyDocs.txt"); any other pattern must match the whole name. Always
// case-insensitive.
bool MatchMask(std::u16string_view name, std::u16string_view mask);

// The text after the last dot of a file name, lower-cased; false when the name has no dot.
bool GetExtension(std::u16string_view name, std::u16string* extension);
