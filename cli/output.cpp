#include <cinttypes>
#include <cstdio>

#include "cli/cli.h"
#include "platform/text.h"
#include "platform/time.h"

namespace {

void Write(std::FILE* stream, const std::u16string& text) {
    const std::string bytes = platform::ToUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

}  // namespace

void WriteOut(const std::u16string& text) { Write(stdout, text); }

void WriteRecord(const std::vector<std::u16string>& fields) {
    std::u16string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) line += u'\t';
        // A tab or line break inside a value would split the record; show it as a blank.
        for (char16_t c : fields[i]) line += (c == u'\t' || c == u'\n' || c == u'\r') ? u' ' : c;
    }
    line += u'\n';
    Write(stdout, line);
}

void WriteError(const std::u16string& text) {
    std::fflush(stdout);
    Write(stderr, u"vornic-cli: " + text + u"\n");
    std::fflush(stderr);
}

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
