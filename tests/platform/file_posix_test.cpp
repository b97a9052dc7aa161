// The POSIX file layer against the real system: sharing between processes, the Win32 codes of
// the system's errors, read-only and full media (in a private mount namespace) and names that
// hold characters a Windows name cannot.
#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/text.h"
#include "tests/platform/file_test_folder.h"

using namespace platform;

namespace {

// Turns a backslash-separated path into the host form that the system calls in these tests take.
std::string Posix(const std::u16string& path) { return PathToPosix(path); }

// Shows UTF-16 text in a failure message: printable ASCII as itself, any other unit as four hex
// digits in angle brackets, so U+00E9 prints as "<00E9>".
std::string Hex(const std::u16string& text) {
    std::string out;
    // Eight bytes hold the longest piece, "<FFFF>", and its terminator.
    char unit[8];
    for (char16_t c : text) {
        std::snprintf(unit, sizeof unit, c < 0x80 && c >= 0x20 ? "%c" : "<%04X>", unsigned(c));
        out += unit;
    }
    return out;
}

// The probe program in a process of its own, with pipes to its standard input and output.
class Probe {
public:
    explicit Probe(const std::vector<std::string>& args) {
        int in[2], out[2];
        // O_CLOEXEC keeps these pipe ends from passing into other probes started at the same time,
        // where an extra open write end would keep a probe from ever seeing the end of its input.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        m_pid = ::fork();
        // In the child, dup2 puts the pipes on descriptors 0 and 1; the new descriptors do not
        // carry close-on-exec, so the probe program keeps them.
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            std::vector<char*> argv;
            // The program path comes from a build macro; execv needs writable char pointers, so
            // the arguments are copied into strings that the child owns.
            std::string program = VORNIC_SHARE_PROBE;
            argv.push_back(program.data());
            std::vector<std::string> copy = args;
            for (std::string& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The parent keeps only the write end of the probe's input and the read end of its output.
        m_in = in[1];
        m_out = out[0];
    }
    // Kills any probe still running and reaps it, so no test leaves a holder behind; after Finish
    // or Kill the pid is -1 and nothing happens twice.
    ~Probe() {
        Kill();
        if (m_in >= 0) ::close(m_in);
        if (m_out >= 0) ::close(m_out);
    }

    // The code the probe printed: 0 when it succeeded, kNoAnswer when it printed nothing
    // within the time given.
    static constexpr uint32_t kNoAnswer = ~0u;
    // Reads one byte at a time until a newline, each byte waiting at most the given time; the
    // partial line stays in m_line, so a short call that times out can be followed by a longer one
    // that picks up where it stopped.
    uint32_t Result(int milliseconds = 20000) {
        char c;
        while (m_line.find('\n') == std::string::npos) {
            pollfd p = {m_out, POLLIN, 0};
            // End of file counts as no answer too, so a probe that exits without printing gives
            // kNoAnswer.
            if (::poll(&p, 1, milliseconds) <= 0 || ::read(m_out, &c, 1) != 1) return kNoAnswer;
            m_line += c;
        }
        // The code repeats on every later call, since m_line already holds a full line.
        return uint32_t(std::stoul(m_line));
    }
    // Lets a holding probe close its file and end.
    void Finish() {
        // Closing the probe's input is the signal to let go; waiting afterwards makes sure its
        // handle is gone before the test goes on.
        if (m_in >= 0) ::close(m_in);
        m_in = -1;
        Wait();
    }
    void Kill() {
        // SIGKILL gives the probe no chance to close its file in order, so tests use it to see
        // what an abrupt end leaves.
        if (m_pid > 0) ::kill(m_pid, SIGKILL);
        Wait();
    }

private:
    void Wait() {
        // Reaps the child and marks it as gone, so Kill and Finish may both run in any order.
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_line;
};

// Runs a probe that opens the file once and ends, returning 0 or the code the probe printed; the
// probe is reaped when it goes out of scope.
uint32_t ProbeOpen(const std::u16string& path, uint32_t access, uint32_t share) {
    Probe probe({"open", Posix(path), std::to_string(access), std::to_string(share)});
    return probe.Result();
}

// Opens the file in this process with OpenExisting and gives 0 or the last error; the handle
// closes on return.
uint32_t OpenHere(const std::u16string& path, uint32_t access, uint32_t share) {
    File file;
    return file.Open(path.c_str(), access, share, Disposition::OpenExisting) ? 0 : GetLastError();
}

void MakeFile(const std::u16string& path, const std::string& bytes = "data") {
    File f;
    // Hex makes the path readable in the failure message when it holds characters outside
    // printable ASCII.
    ASSERT_TRUE(f.Open(path.c_str(), kAccessWrite, 0, Disposition::CreateAlways)) << Hex(path);
    ASSERT_TRUE(WriteExact(f.Get(), bytes.data(), uint32_t(bytes.size())));
}

constexpr uint32_t kReadWrite = kAccessRead | kAccessWrite;
constexpr uint32_t kShareAll = kShareRead | kShareWrite | kShareDelete;

}  // namespace

// The same share table is checked with the holder in a probe, then with the holder here, and at
// last with a holder that shares delete.
TEST(FileSharingBetweenProcesses, AnotherProcessSeesTheOpenHandlesShareModes) {
    TestFolder dir;
    const std::u16string path = dir / u"table.tbl";
    MakeFile(path);
    struct Case {
        const char* what;
        uint32_t access;
        uint32_t share;
        // 0 means the open succeeds; every other value is the error the open must leave.
        uint32_t error;
    } cases[] = {
        {"second writer", kReadWrite, kShareRead, kErrorSharingViolation},
        {"writer that shares everything", kAccessWrite, kShareAll, kErrorSharingViolation},
        {"reader that refuses the writer", kAccessRead, kShareRead, kErrorSharingViolation},
        {"reader that allows the writer", kAccessRead, kShareRead | kShareWrite, 0},
        {"reader that shares everything", kAccessRead, kShareAll, 0},
    };
    // The holder in another process, the others here and in a third process; then the
    // other way round.
    {
        // The trailing "hold" keeps the probe's file open after it prints its code, until Finish
        // or Kill.
        Probe holder({"open", Posix(path), std::to_string(kReadWrite), std::to_string(kShareRead),
                      "hold"});
        // Waits for the holder to report its open, so every later check runs while the file is
        // held.
        ASSERT_EQ(holder.Result(), 0u);
        for (const Case& c : cases) {
            EXPECT_EQ(OpenHere(path, c.access, c.share), c.error) << "here: " << c.what;
            // The same row is tried from this process and from a third one, so the rule holds
            // whichever process asks.
            EXPECT_EQ(ProbeOpen(path, c.access, c.share), c.error) << "probe: " << c.what;
        }
        File over;
        EXPECT_FALSE(over.Open(path.c_str(), kAccessWrite, kShareAll, Disposition::CreateAlways));
        EXPECT_EQ(GetLastError(), kErrorSharingViolation);
        // The holder shares no delete, so deleting is refused with the same sharing code.
        EXPECT_FALSE(DeleteFile(path.c_str()));
        EXPECT_EQ(GetLastError(), kErrorSharingViolation);
        holder.Finish();
    }
    // Checks that Finish really released the file: a full writer now gets in.
    EXPECT_EQ(OpenHere(path, kReadWrite, kShareRead), 0u) << "after the holder closed";
    {
        File holder;
        ASSERT_TRUE(holder.Open(path.c_str(), kReadWrite, kShareRead, Disposition::OpenExisting));
        for (const Case& c : cases)
            EXPECT_EQ(ProbeOpen(path, c.access, c.share), c.error) << "probe: " << c.what;
        // A delete from another process is refused while a handle here holds the file without
        // sharing delete.
        Probe deleter({"delete", Posix(path)});
        EXPECT_EQ(deleter.Result(), kErrorSharingViolation);
    }
    // Share mode 0 succeeds only because no handle in this process still holds the file.
    EXPECT_EQ(ProbeOpen(path, kReadWrite, 0), 0u) << "after this process closed";
    // A holder that lets others delete the file does not stand in the way.
    {
        File holder;
        ASSERT_TRUE(holder.Open(path.c_str(), kAccessRead, kShareAll, Disposition::OpenExisting));
        Probe deleter({"delete", Posix(path)});
        // This holder shares delete, so the probe's delete goes through although the file is still
        // open here.
        EXPECT_EQ(deleter.Result(), 0u);
    }
    // After the holder closes, the deleted file is gone.
    EXPECT_EQ(GetFileAttributes(path.c_str()), kInvalidAttributes);
}

TEST(FileSharingBetweenProcesses, AKilledHolderLeavesTheFileFree) {
    TestFolder dir;
    const std::u16string path = dir / u"table.tbl";
    MakeFile(path);
    // Share mode "0" lets no one else open the file at all.
    Probe holder({"open", Posix(path), std::to_string(kReadWrite), "0", "hold"});
    ASSERT_EQ(holder.Result(), 0u);
    EXPECT_EQ(OpenHere(path, kAccessRead, kShareAll), kErrorSharingViolation);
    // After SIGKILL a full writer with no sharing gets in at once.
    holder.Kill();
    EXPECT_EQ(OpenHere(path, kReadWrite, 0), 0u);
}

// The look at the other handles and the taking of one's own happen under an exclusive flock of
// the file, so an open waits while another one is between the two.
TEST(FileSharingBetweenProcesses, AnOpenWaitsWhileAnotherChecksAndTakes) {
    TestFolder dir;
    const std::u16string path = dir / u"table.tbl";
    MakeFile(path);
    // A read-only descriptor is enough for flock, and holding LOCK_EX stands in the way of the
    // probe's check.
    const int fd = ::open(Posix(path).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    Probe probe({"open", Posix(path), std::to_string(kReadWrite), std::to_string(kShareRead)});
    // Half a second without an answer shows the probe is waiting on the lock rather than deciding.
    EXPECT_EQ(probe.Result(500), Probe::kNoAnswer) << "the open did not wait";
    ::flock(fd, LOCK_UN);
    // Once the lock is released the same probe goes on and opens, and the full wait reads its
    // code.
    EXPECT_EQ(probe.Result(), 0u);
    ::close(fd);
}

// Starts six writers that each share only read, in five rounds, and requires exactly one to open
// and the other five to be refused.
TEST(FileSharingBetweenProcesses, OfWritersStartedTogetherOnlyOneGetsIn) {
    TestFolder dir;
    const std::u16string path = dir / u"table.tbl";
    MakeFile(path);
    for (int round = 0; round < 5; ++round) {
        // The vector is rebuilt each round; its destruction kills and reaps the round's holders,
        // so the next round starts with the file free.
        std::vector<std::unique_ptr<Probe>> probes;
        for (int i = 0; i < 6; ++i)
            probes.push_back(std::make_unique<Probe>(std::vector<std::string>{
                "open", Posix(path), std::to_string(kReadWrite), std::to_string(kShareRead),
                "hold"}));
        int opened = 0, refused = 0;
        for (auto& probe : probes) {
            const uint32_t result = probe->Result();
            opened += result == 0;
            refused += result == kErrorSharingViolation;
        }
        // Any other count means two writers passed the check at the same time, or a probe failed
        // in some other way.
        EXPECT_EQ(opened, 1) << "round " << round;
        EXPECT_EQ(refused, 5) << "round " << round;
    }
}

// Each row is a call that must fail, paired with the Win32-style code that GetLastError must give
// afterwards.
TEST(FileErrors, SystemErrorsGiveTheWin32Codes) {
    TestFolder dir;
    const std::u16string file = dir / u"file";
    MakeFile(file);
    ASSERT_TRUE(CreateDirectory((dir / u"folder").c_str()));
    // 300 units exceed the 255-byte limit on a name that common Linux file systems set.
    const std::u16string longName(300, u'n');
    struct Case {
        const char* what;
        std::function<bool()> call;
        uint32_t error;
    } cases[] = {
        {"open a missing file",
         [&] { return File().Open((dir / u"missing").c_str(), kAccessRead, 0,
                                  Disposition::OpenExisting); },
         kErrorFileNotFound},
        {"open in a missing folder",
         [&] { return File().Open((dir / u"missing\\x").c_str(), kAccessRead, 0,
                                  Disposition::OpenExisting); },
         kErrorPathNotFound},
        {"create in a missing folder",
         [&] { return File().Open((dir / u"missing\\x").c_str(), kAccessWrite, 0,
                                  Disposition::CreateAlways); },
         kErrorPathNotFound},
        {"open through a file",
         [&] { return File().Open((file + u"\\x").c_str(), kAccessRead, 0,
                                  Disposition::OpenExisting); },
         kErrorPathNotFound},
        {"open a folder for writing",
         [&] { return File().Open((dir / u"folder").c_str(), kReadWrite, 0,
                                  Disposition::OpenExisting); },
         kErrorAccessDenied},
        {"open a name too long",
         [&] { return File().Open((dir / longName).c_str(), kAccessRead, 0,
                                  Disposition::OpenExisting); },
         kErrorFilenameTooLong},
        {"make a folder in a missing folder",
         [&] { return CreateDirectory((dir / u"missing\\x").c_str()); }, kErrorPathNotFound},
        {"make a folder through a file",
         [&] { return CreateDirectory((file + u"\\x").c_str()); }, kErrorPathNotFound},
        {"make a folder that exists",
         [&] { return CreateDirectory((dir / u"folder").c_str()); }, kErrorAlreadyExists},
        {"make a folder where a file is",
         [&] { return CreateDirectory(file.c_str()); }, kErrorAlreadyExists},
        {"delete a missing file", [&] { return DeleteFile((dir / u"missing").c_str()); },
         kErrorFileNotFound},
        {"delete in a missing folder",
         [&] { return DeleteFile((dir / u"missing\\x").c_str()); }, kErrorPathNotFound},
        {"delete a folder", [&] { return DeleteFile((dir / u"folder").c_str()); },
         kErrorAccessDenied},
        {"write with read access only",
         [&] {
             File f;
             // The open's result is ignored; the write on a read-only handle is what must fail.
             f.Open(file.c_str(), kAccessRead, kShareAll, Disposition::OpenExisting);
             return WriteExact(f.Get(), "x", 1);
         },
         kErrorAccessDenied},
        {"set the end with read access only",
         [&] {
             File f;
             f.Open(file.c_str(), kAccessRead, kShareAll, Disposition::OpenExisting);
             return SetEndOfFile(f.Get());
         },
         kErrorAccessDenied},
        {"write to a full device",
         [&] {
             File f;
             // Without a /dev/full to open, the lambda returns true, and the EXPECT_FALSE below
             // then flags the row.
             if (!f.Open(u"\\dev\\full", kAccessWrite, kShareAll, Disposition::OpenExisting))
                 return true;
             return WriteExact(f.Get(), "x", 1);
         },
         kErrorDiskFull},
    };
    for (const Case& c : cases) {
        // Cleared first, so a failure that sets no code reads as 0 instead of a code left by the
        // row before.
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
}

namespace {

// Runs body in a child process and gives what it returned: one line for each fault, or
// "skip: reason" when the child cannot be set up as the test needs.
std::string InChild(const std::function<std::string()>& body) {
    int out[2];
    if (::pipe(out) != 0) return "skip: no pipe";
    // The child returns body's text through the pipe; the parent closes its own write end so that
    // its reads end when the child exits.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        const std::string text = body();
        // The child ends with _exit, so no atexit handler and no test-framework teardown run in
        // the forked copy.
        const ssize_t unused = ::write(out[1], text.data(), text.size());
        (void)unused;
        ::_exit(0);
    }
    ::close(out[1]);
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal adds a fault line, so the report is not empty and the test fails.
    if (!WIFEXITED(status)) text += "the child process died\n";
    return text;
}

// The same with a mount namespace of its own, so the child may mount without touching the
// machine's mounts.
std::string InPrivateMounts(const std::function<std::string()>& body) {
    // In the child it first tries a new mount namespace directly, which needs privilege, then
    // falls back to a new user namespace that maps the caller to root.
    return InChild([&]() -> std::string {
        // Taken before unsharing, since the id maps name the caller by its ids from outside the
        // new namespace.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        bool ready = ::unshare(CLONE_NEWNS) == 0;
        if (!ready && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            // As an ordinary user: be root in a user namespace of one's own.
            const auto put = [](const char* file, const std::string& text) {
                const int fd = ::open(file, O_WRONLY);
                const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) ==
                                               ssize_t(text.size());
                if (fd >= 0) ::close(fd);
                return ok;
            };
            // Linux requires setgroups to be denied before an unprivileged process may write its
            // gid_map, so its result is not checked on its own.
            put("/proc/self/setgroups", "deny");
            ready = put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                    put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        }
        if (!ready)
            return "skip: no private mount namespace here (" + std::string(std::strerror(errno)) +
                   ")";
        // Making every mount below "/" private keeps the mounts the test makes from spreading back
        // to the host's mount tree.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "skip: mounts cannot be made private (" + std::string(std::strerror(errno)) +
                   ")";
        return body();
    });
}

// One line for a call whose outcome is not the one expected.
std::string Check(const char* what, bool succeeded, uint32_t expected) {
    // Success counts as 0, so a call expected to fail that succeeds gives a line such as "delete:
    // got 0, expected" followed by the code.
    const uint32_t got = succeeded ? 0 : GetLastError();
    if (got == expected) return "";
    return std::string(what) + ": got " + std::to_string(got) + ", expected " +
           std::to_string(expected) + "\n";
}

}  // namespace

// Creates a file, then in a child with private mounts makes the folder read-only and checks that
// reading works while every write-like call gives kErrorWriteProtect.
TEST(FileErrors, ReadOnlyMediumIsReadButNotWritten) {
    TestFolder dir;
    const std::u16string medium = dir / u"medium";
    ASSERT_TRUE(CreateDirectory(medium.c_str()));
    MakeFile(medium + u"\\table.tbl", "rows");
    const std::string report = InPrivateMounts([&] {
        const std::string target = Posix(medium);
        // A folder can only be made read-only by binding it onto itself and then remounting that
        // bind with MS_RDONLY.
        if (::mount(target.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, target.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                    nullptr) != 0)
            return "skip: no read-only bind mount here (" + std::string(std::strerror(errno)) +
                   ")";
        const std::u16string table = medium + u"\\table.tbl";
        std::string faults;
        {
            File f;
            const bool opened =
                f.Open(table.c_str(), kAccessRead, kShareRead, Disposition::OpenExisting);
            faults += Check("open for reading", opened, 0);
            char bytes[4] = {};
            if (opened) faults += Check("read", ReadExact(f.Get(), bytes, 4), 0);
            if (opened && std::string(bytes, 4) != "rows") faults += "read: wrong bytes\n";
        }
        // Each check adds a line only when the outcome differs, so an empty report means all
        // passed.
        faults += Check("open for writing",
                        File().Open(table.c_str(), kReadWrite, 0, Disposition::OpenExisting),
                        kErrorWriteProtect);
        faults += Check("create a file",
                        File().Open((medium + u"\\new").c_str(), kAccessWrite, 0,
                                    Disposition::CreateAlways),
                        kErrorWriteProtect);
        faults += Check("make a folder", CreateDirectory((medium + u"\\sub").c_str()),
                        kErrorWriteProtect);
        faults += Check("delete", DeleteFile(table.c_str()), kErrorWriteProtect);
        return faults;
    });
    // A report that starts with "skip: " means the child could not be set up; the rest, after
    // those six characters, becomes the skip reason.
    if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report.substr(6);
    EXPECT_EQ(report, "");
}

// Mounts a 64 KiB tmpfs with room for eight inodes and checks that a short write, later writes and
// new folders all end in kErrorDiskFull.
TEST(FileErrors, FullMediumEndsWritesWithDiskFull) {
    TestFolder dir;
    const std::u16string medium = dir / u"medium";
    ASSERT_TRUE(CreateDirectory(medium.c_str()));
    const std::string report = InPrivateMounts([&] {
        const std::string target = Posix(medium);
        // tmpfs needs no device; the name argument is only a label.
        if (::mount("vornic-test", target.c_str(), "tmpfs", 0, "size=64k,nr_inodes=8") != 0)
            return "skip: no small tmpfs here (" + std::string(std::strerror(errno)) + ")";
        std::string faults;
        // 256 KiB cannot fit in 64 KiB, so the first write comes back with fewer bytes than asked.
        const std::string block(256 * 1024, 'x');
        {
            File f;
            faults += Check("create", f.Open((medium + u"\\big").c_str(), kAccessWrite, 0,
                                              Disposition::CreateAlways),
                            0);
            uint32_t done = 0;
            // The first write fills the medium and comes back short; the next moves nothing.
            faults += Check("short write",
                            Files().write(f.Get(), block.data(), uint32_t(block.size()), &done),
                            0);
            if (done == 0 || done >= block.size())
                faults += "short write: moved " + std::to_string(done) + " bytes\n";
            // The medium is full now, so WriteExact moves nothing and must report disk full.
            faults += Check("write on a full medium", WriteExact(f.Get(), block.data(), 4096),
                            kErrorDiskFull);
            // Writing at an explicit offset past the data fails the same way.
            faults += Check("positional write",
                            WriteExactAt(f.Get(), block.size(), block.data(), 4096),
                            kErrorDiskFull);
        }
        // The folders use up the medium's few inodes.
        bool made = true;
        int n = 0;
        // Folders d0, d1 and so on are made until one fails; the limit of 20 ends the loop if none
        // ever does, and made then stays true, which Check reports as a fault.
        while (made && n < 20)
            made = CreateDirectory((medium + u"\\d" + FromUtf8(std::to_string(n++))).c_str());
        faults += Check("make a folder when no inode is left", made, kErrorDiskFull);
        return faults;
    });
    if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report.substr(6);
    EXPECT_EQ(report, "");
}

// Permissions: the child gives up root (which writes everywhere) and becomes "nobody".
TEST(FileErrors, WhatTheUserMayNotDoIsAccessDenied) {
    // The folders and files are made as root before the child drops its rights, so the child meets
    // files owned by another user.
    TestFolder dir;
    MakeFile(dir / u"table.tbl", "rows");
    // 0444 makes the table read-only for everyone.
    ASSERT_EQ(::chmod(Posix(dir / u"table.tbl").c_str(), 0444), 0);
    ASSERT_TRUE(CreateDirectory((dir / u"locked").c_str()));
    MakeFile(dir / u"locked\\inner.tbl");
    // 0700 on a root-owned folder keeps any other user from entering or listing it.
    ASSERT_EQ(::chmod(Posix(dir / u"locked").c_str(), 0700), 0);
    // 0755 lets others read the test folder but not create or delete in it.
    ASSERT_EQ(::chmod(Posix(dir.Path()).c_str(), 0755), 0);
    const std::string report = InChild([&]() -> std::string {
        // Only root can switch to another user, so anyone else skips.
        if (::getuid() != 0) return "skip: only root can become another user here";
        // The group is set first, since once the user is dropped setgid would no longer be
        // permitted.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return "skip: cannot become another user (" + std::string(std::strerror(errno)) + ")";
        // Under some setups this user may still write the file, and then the access-denied checks
        // would not hold.
        if (::access(Posix(dir / u"table.tbl").c_str(), W_OK) == 0)
            return "skip: this user may write a read-only file";
        const std::u16string table = dir / u"table.tbl";
        std::string faults;
        {
            File f;
            const bool opened =
                f.Open(table.c_str(), kAccessRead, kShareRead, Disposition::OpenExisting);
            faults += Check("open a read-only file for reading", opened, 0);
            char bytes[4] = {};
            if (opened) faults += Check("read it", ReadExact(f.Get(), bytes, 4), 0);
        }
        faults += Check("open a read-only file for writing",
                        File().Open(table.c_str(), kReadWrite, 0, Disposition::OpenExisting),
                        kErrorAccessDenied);
        faults += Check("open a file in a closed folder",
                        File().Open((dir / u"locked\\inner.tbl").c_str(), kAccessRead, 0,
                                    Disposition::OpenExisting),
                        kErrorAccessDenied);
        FindData data;
        // findFirst gives kInvalidFind on failure, so the comparison turns it into the success
        // flag Check expects.
        faults += Check("list a closed folder",
                        Files().findFirst((dir / u"locked\\*").c_str(), &data) != kInvalidFind,
                        kErrorAccessDenied);
        faults += Check("create a file in a folder of another user",
                        File().Open((dir / u"new").c_str(), kAccessWrite, 0,
                                    Disposition::CreateAlways),
                        kErrorAccessDenied);
        faults += Check("make a folder there", CreateDirectory((dir / u"sub").c_str()),
                        kErrorAccessDenied);
        faults += Check("delete a file there", DeleteFile(table.c_str()), kErrorAccessDenied);
        return faults;
    });
    ::chmod(Posix(dir / u"locked").c_str(), 0755);
    if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report.substr(6);
    EXPECT_EQ(report, "");
}

// Makes host names holding characters a Windows name cannot hold and checks how the layer lists,
// opens, creates and searches them.
TEST(FileNames, CharactersWindowsNamesCannotHoldStayInTheName) {
    TestFolder dir;
    const std::string root = Posix(dir.Path());
    // A folder "we" holding "ird" beside the folder "we\ird": each keeps its own files.
    ASSERT_EQ(::mkdir((root + "/we").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((root + "/we/ird").c_str(), 0777), 0);
    // This folder's name holds a real backslash, so as a Windows path it would read like "we" then
    // "ird".
    ASSERT_EQ(::mkdir((root + "/we\\ird").c_str(), 0777), 0);
    const auto put = [](const std::string& path, const std::string& bytes) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fd);
    };
    put(root + "/we/ird/inner.txt", "inner");
    // Each folder gets its own file, so a lookup that lands in the wrong one shows up.
    put(root + "/we\\ird/own.txt", "own");
    struct Case {
        const char* posix;
        std::u16string name;
    } cases[] = {
        {"a:b", u"a\uF03Ab"},
        {"q?", u"q\uF03F"},
        {"<*>|\"", u"\uF03C\uF02A\uF03E\uF07C\uF022"},
        {"tab\there", u"tab\uF009here"},
        {"back\\", u"back\uF05C"},
        // The stand-in character itself is kept as its bytes, never as a backslash.
        {"pua\xEF\x81\x9C", u"pua\xDCEF\xDC81\xDC9C"},
        {"plain \xC3\xA9", u"plain \u00E9"},
    };
    // Each file holds its own host name as bytes, so the read-back below proves the right file was
    // opened.
    for (const Case& c : cases) put(root + "/" + c.posix, c.posix);

    std::set<std::u16string> listed;
    FindData data;
    FolderListing listing;
    for (bool more = listing.First(dir.Path(), &data); more; more = listing.Next(&data))
        listed.insert(data.name);
    EXPECT_TRUE(listed.count(u"we"));
    // The folder with a backslash in its name is listed with U+F05C in that place, so it stays
    // apart from "we".
    EXPECT_TRUE(listed.count(u"we\uF05Cird"));
    for (const Case& c : cases) {
        EXPECT_TRUE(listed.count(c.name)) << c.posix << " listed as expected " << Hex(c.name);
        File f;
        ASSERT_TRUE(f.Open((dir / c.name).c_str(), kAccessRead, kShareRead,
                           Disposition::OpenExisting))
            << c.posix;
        // The buffer is sized to the host name because that is the file's content.
        std::string bytes(std::strlen(c.posix), '\0');
        ASSERT_TRUE(ReadExact(f.Get(), bytes.data(), uint32_t(bytes.size()))) << c.posix;
        EXPECT_EQ(bytes, c.posix);
    }

    std::set<std::u16string> inside;
    FolderListing walk;
    for (bool more = walk.First(dir / u"we\uF05Cird", &data); more; more = walk.Next(&data))
        inside.insert(data.name);
    // Only own.txt, so a listing through the U+F05C name reaches the folder with the backslash and
    // not "we/ird".
    EXPECT_EQ(inside, (std::set<std::u16string>{u".", u"..", u"own.txt"}));
    // Here the backslash is a separator, so the path leads to we/ird/inner.txt.
    EXPECT_NE(GetFileAttributes((dir / u"we\\ird\\inner.txt").c_str()), kInvalidAttributes);
    EXPECT_EQ(GetFileAttributes((dir / u"we\uF05Cird\\inner.txt").c_str()), kInvalidAttributes);

    // Names made through the file layer reach the system with their own characters.
    ASSERT_TRUE(CreateDirectory((dir / u"made\uF03Ahere").c_str()));
    struct stat st;
    EXPECT_EQ(::stat((root + "/made:here").c_str(), &st), 0);
    // A wildcard search matches the name as listed.
    const FindHandle find = Files().findFirst((dir.Path() + u"\\q*").c_str(), &data);
    ASSERT_NE(find, kInvalidFind);
    // Only one name starts with q, and the search returns it in its listed form.
    EXPECT_EQ(data.name, u"q\uF03F");
    EXPECT_FALSE(Files().findNext(find, &data));
    Files().findClose(find);
}

#endif  // _WIN32
