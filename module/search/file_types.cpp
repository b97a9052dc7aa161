/*
 * Maps a file name to an icon index and a type description through a per-extension cache held
 * under one lock. Resolve is asked once per extension; when it declines, the fall-back
 * (application for ".exe", otherwise unknown) is cached instead.
 */
#include "module/search/file_types.h"

#include "platform/text.h"

void CFileTypeCache::Lookup(std::u16string_view name, int32_t* icon, std::u16string* description) {
    // The last dot decides, so "x.tar.gz" gives ".gz". Names without a dot are not cached.
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos) {
        *icon = kIconUnknownFile;
        *description = u"Unknown";
        return;
    }
    std::u16string extension(name.substr(dot));
    // Lower-casing makes "a.TXT" and "b.txt" share one entry.
    for (char16_t& c : extension)
        c = platform::ToLowerLocale(c);

    std::lock_guard<std::mutex> hold(m_lock);
    for (const ExtInfo& info : m_cache) {
        if (info.extension == extension) {
            *icon = info.icon;
            *description = info.description;
            return;
        }
    }
    ExtInfo info{extension, u"", kIconUnknownFile};
    // Resolve runs while the lock is held, so concurrent lookups wait for it to finish.
    if (!Resolve(extension, &info.icon, &info.description)) {
        const bool application = extension == u".exe";
        info.icon = application ? kIconApplication : kIconUnknownFile;
        info.description = application ? u"Application" : u"Unknown";
    }
    *icon = info.icon;
    *description = info.description;
    m_cache.push_back(std::move(info));
}

size_t CFileTypeCache::CachedExtensions() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_cache.size();
}

#ifndef _WIN32
std::unique_ptr<IFileTypeLookup> CreateSystemFileTypes() {
    return std::make_unique<CFallbackFileTypes>();
}
#endif
