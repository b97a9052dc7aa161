// Reads a file front to back on a thread of its own, one block ahead of the code that parses
// it: while one block is parsed, the kernel copies the next into another buffer. A search
// spends about a fifth of its time in those copies.
//
// One read is in flight at a time. The caller asks for the next bytes into a buffer it does
// not touch again until Wait has returned. When the thread cannot be started, Ask reads on the
// caller's thread instead, so the bytes never depend on the thread. Reads go through the
// platform file layer, from the file's current position on.
//
// The overlap only pays when another processor is free to run the thread. When it is not, the
// thread runs only once the caller waits for it, and every block then costs two thread
// switches more than reading it directly: once the caller has found its reads unfinished
// again and again, Ask reads on the caller's thread for the rest of the file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/file.h"

class CBlockReadAhead {
public:
    // overlap false: the file is read in one piece or two, too few to gain from a thread, and
    // Ask reads on the caller's thread.
    CBlockReadAhead(platform::FileHandle file, bool overlap);
    CBlockReadAhead(const CBlockReadAhead&) = delete;
    CBlockReadAhead& operator=(const CBlockReadAhead&) = delete;
    // Waits for a read still in flight, then stops the thread.
    ~CBlockReadAhead();

    // Asks for the next n bytes of the file into buffer. No read may be in flight.
    void Ask(void* buffer, uint32_t n);
    // Waits for the bytes asked for; false when they could not all be read. No effect, and
    // false, when nothing was asked.
    bool Wait();
    // Whether reads still run on the thread. Once they do not, the caller does better with
    // smaller blocks, which stay in the processor's cache while they are parsed.
    bool Overlapping() const { return !m_direct && m_thread.joinable(); }

private:
    void Run();

    platform::FileHandle m_file;
    std::mutex m_lock;
    std::condition_variable m_changed;
    void* m_buffer = nullptr;  // the read asked for, until the thread takes it
    uint32_t m_size = 0;
    bool m_asked = false;    // a read is in flight
    bool m_done = false;     // the read in flight has ended
    bool m_result = false;   // how it ended
    bool m_closing = false;  // the thread is to end
    // The caller's own: whether Ask reads on the caller's thread, and its read.
    bool m_direct = false;
    bool m_directAsked = false;
    bool m_directResult = false;
    int m_unfinished = 0;  // reads Wait found unfinished, less those it found done
    std::thread m_thread;  // not joinable when it could not be started
};
