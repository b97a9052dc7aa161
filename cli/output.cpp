/*
 * Formats command output: each record goes to stdout either as a tab-separated plain line or,
 * after SetJsonOutput(true), as one JSON object per line, while errors and progress go to stderr.
 * Text runs through ForEachCodePoint, which joins surrogate pairs and marks lone surrogates, and
 * then through PlainField or JsonString, which escape control characters so that no field can
 * break a line. CRecord builds both forms side by side, and Line picks one only when the record is
 * written. Every stdout write sets the flag that RecordsWritten reports.
 */
#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "platform/text.h"
#include "platform/time.h"

namespace {

// Read in CRecord::Line, so the mode that counts is the one set when a record is written, not when
// its fields were added.
bool g_json = false;
// Set by every write to stdout and never cleared.
bool g_written = false;

// Does not touch g_written, so text sent to stderr through it never counts as a record.
void Write(std::FILE* stream, const std::u16string& text) {
    const std::string bytes = platform::ToUtf8(text);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

void WriteBytes(const std::string& bytes) {
    g_written = true;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

const char kHex[] = "0123456789abcdef";

void PutUnicodeEscape(std::string& out, uint32_t unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// Walks UTF-16 as code points; a lone surrogate comes as itself with lone = true.
template <typename Put>
void ForEachCodePoint(std::u16string_view text, Put put) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            put(0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00),
                false);
            ++i;
        } else {
            // A high surrogate at the end or before a non-low unit, and any low surrogate not
            // consumed above, arrive here as lone.
            put(uint32_t(c), c >= 0xD800 && c <= 0xDFFF);
        }
    }
}

}  // namespace

// Lone surrogates become U+FFFD, so the bytes are always valid UTF-8. With path true a backslash
// stays single so paths read as typed; otherwise it is doubled so that a literal backslash-t in
// text differs from an escaped tab.
std::string PlainField(std::u16string_view text, bool path) {
    std::string out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&](uint32_t c, bool lone) {
        if (lone) {
            platform::AppendUtf8(out, 0xFFFD);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\\') {
            out += path ? "\\" : "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            // Example: 0x1B gives \x1b.
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else if (c >= 0x80 && c <= 0x9F) {
            PutUnicodeEscape(out, c);
        } else {
            platform::AppendUtf8(out, c);
        }
    });
    return out;
}

std::string JsonString(std::u16string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    ForEachCodePoint(text, [&](uint32_t c, bool lone) {
        if (lone) {
            PutUnicodeEscape(out, c);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
            PutUnicodeEscape(out, c);
        } else {
            platform::AppendUtf8(out, c);
        }
    });
    out += '"';
    return out;
}

void SetJsonOutput(bool json) { g_json = json; }
bool JsonOutput() { return g_json; }
bool RecordsWritten() { return g_written; }

void WriteOut(const std::u16string& text) {
    g_written = true;
    Write(stdout, text);
}

// Always the plain form, whatever the JSON setting.
void WriteRecord(const std::vector<std::u16string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) line += '\t';
        line += PlainField(fields[i]);
    }
    line += '\n';
    WriteBytes(line);
}

namespace {

void AddPlain(std::string& plain, const std::string& value) {
    if (!plain.empty()) plain += '\t';
    plain += value;
}

// The first key opens the object; Line adds the closing brace.
void AddJson(std::string& json, const char* key, const std::string& value) {
    json += json.empty() ? "{\"" : ",\"";
    json += key;
    json += "\":";
    json += value;
}

}  // namespace

CRecord& CRecord::Number(const char* key, uint64_t value) {
    const std::string text = std::to_string(value);
    AddPlain(m_plain, text);
    AddJson(m_json, key, text);
    return *this;
}

CRecord& CRecord::Text(const char* key, std::u16string_view value) {
    AddPlain(m_plain, PlainField(value));
    AddJson(m_json, key, JsonString(value));
    return *this;
}

CRecord& CRecord::Path(const char* key, std::u16string_view value) {
    AddPlain(m_plain, PlainField(value, true));
    AddJson(m_json, key, JsonString(value));
    return *this;
}

// JSON gets two keys, e.g. "made" as a quoted time or null when FormatUtcTime gives "-", and
// "made_filetime" with the raw number.
CRecord& CRecord::Time(const char* key, uint64_t fileTime) {
    const std::string text = platform::ToUtf8(FormatUtcTime(fileTime));
    AddPlain(m_plain, text);
    AddJson(m_json, key, text == "-" ? std::string("null") : "\"" + text + "\"");
    AddJson(m_json, (std::string(key) + "_filetime").c_str(), std::to_string(fileTime));
    return *this;
}

std::string CRecord::Line() const {
    // A record without fields still gives "{}".
    if (g_json) return (m_json.empty() ? std::string("{") : m_json) + "}\n";
    return m_plain + "\n";
}

void CRecord::Write() const { WriteBytes(Line()); }

void WriteError(const std::u16string& text) {
    // Flushed first so the error follows the records already written when both streams reach the
    // same terminal.
    std::fflush(stdout);
    Write(stderr, u"vornic-cli: " + text + u"\n");
    std::fflush(stderr);
}

// Gives "-" when the value cannot be converted to a date.
std::u16string FormatUtcTime(uint64_t fileTime) {
    platform::SystemTime st;
    if (!platform::FileTimeToSystemTime(platform::FileTime::FromValue(fileTime), &st)) {
        return u"-";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned(st.wYear),
                  unsigned(st.wMonth), unsigned(st.wDay), unsigned(st.wHour),
                  unsigned(st.wMinute), unsigned(st.wSecond));
    return platform::FromUtf8(text);
}

CStderrProgress::CStderrProgress() : m_terminal(StderrIsTerminal()) {}

CStderrProgress::~CStderrProgress() { EndPercentLine(); }

void CStderrProgress::EndPercentLine() {
    if (!m_percentShown) return;
    std::fputs("\n", stderr);
    m_percentShown = false;
}

void CStderrProgress::OnStatusText(const char16_t* text) {
    EndPercentLine();
    Write(stderr, std::u16string(text) + u"\n");
    std::fflush(stderr);
}

// position is in tenths of a percent: 537 shows " 53%", anything above 1000 shows 100%. Skipped
// off a terminal so redirected stderr holds no carriage returns.
void CStderrProgress::OnProgress(uint32_t position) {
    if (!m_terminal) return;
    std::fprintf(stderr, "\r%3u%%", unsigned(position > 1000 ? 100 : position / 10));
    std::fflush(stderr);
    m_percentShown = true;
}

void CStderrProgress::OnErrorText(const char16_t* text) {
    EndPercentLine();
    WriteError(text);
}
