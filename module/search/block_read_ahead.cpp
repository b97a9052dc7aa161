/*
 * Runs one file read at a time on a helper thread. Ask publishes a buffer and size under the lock;
 * Run takes them, reads outside the lock and posts the result; Wait blocks until the result is
 * posted. Callers alternate Ask and Wait. Without a thread, or after Wait has switched to direct
 * reads, Ask reads at once and Wait returns the stored result.
 */
#include "module/search/block_read_ahead.h"

#include <system_error>

CBlockReadAhead::CBlockReadAhead(platform::FileHandle file, bool overlap) : m_file(file) {
    if (!overlap)
        return;
    try {
        m_thread = std::thread(&CBlockReadAhead::Run, this);
    } catch (const std::system_error&) {
        // No thread: Ask reads on the caller's thread.
    }
}

CBlockReadAhead::~CBlockReadAhead() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Set under the lock so that Run's wait predicate sees it.
        m_closing = true;
    }
    m_changed.notify_all();
    m_thread.join();  // the thread ends its read in flight first
}

void CBlockReadAhead::Ask(void* buffer, uint32_t n) {
    // Wait sets m_direct while a read is still pending and returns only after that read ends. So
    // the next Ask reads directly, with no thread read in flight.
    if (m_direct || !m_thread.joinable()) {
        m_directResult = platform::ReadExact(m_file, buffer, n);
        m_directAsked = true;
        return;
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_buffer = buffer;
        m_size = n;
        m_asked = true;
        m_done = false;
    }
    m_changed.notify_all();
}

bool CBlockReadAhead::Wait() {
    if (m_directAsked) {
        m_directAsked = false;
        return m_directResult;
    }
    if (!m_thread.joinable())
        return false;
    // Reads found unfinished this often, on balance, mean the thread gets no processor of its
    // own.
    constexpr int kGiveUp = 4;
    std::unique_lock<std::mutex> hold(m_lock);
    if (!m_asked)
        return false;
    if (!m_done) {
        // Each read found already done lowers the count, so the switch, which lasts for good,
        // happens only when unfinished reads outnumber finished ones by four.
        if (++m_unfinished == kGiveUp)
            m_direct = true;
        m_changed.wait(hold, [this] { return m_done; });
    } else if (m_unfinished > 0) {
        --m_unfinished;
    }
    m_asked = false;
    return m_result;
}

void CBlockReadAhead::Run() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        // A pending read is finished before closing is honoured.
        m_changed.wait(hold, [this] { return m_closing || (m_asked && !m_done); });
        if (m_asked && !m_done) {
            void* const buffer = m_buffer;
            const uint32_t size = m_size;
            hold.unlock();
            const bool result = platform::ReadExact(m_file, buffer, size);
            hold.lock();
            m_result = result;
            m_done = true;
            m_changed.notify_all();
            continue;
        }
        if (m_closing)
            return;
    }
}
