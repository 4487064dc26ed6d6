#include "DiagPlatform.h"

#if defined(__linux__)

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/syscall.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>

namespace qv::core::platform
{
namespace
{
// Stacks are captured by interrupting each thread with a real-time signal: its handler records the
// return addresses with backtrace() and returns at once, so no thread is ever held stopped.
// Symbols are resolved afterwards on the capturing thread.

constexpr int maxRawFrames = 64;
constexpr auto captureTimeout = std::chrono::milliseconds (250);
constexpr auto claimedCaptureTimeout = std::chrono::milliseconds (2000);

pid_t kernelThreadId() noexcept
{
    return (pid_t)::syscall (SYS_gettid);
}

/** The hand-over point between the capturing thread and the handler running on the interrupted
    thread. Only the thread named in `target` may fill it, and only after claiming it (target -> -1),
    so a late signal after a timed-out capture cannot write into the next thread's capture. */
struct CaptureSlot
{
    std::atomic<pid_t> target{0};
    std::atomic<bool> filled{false};
    void* frames[maxRawFrames]{};
    int numFrames = 0;
    uintptr_t interruptedPc = 0;
};

CaptureSlot captureSlot;
std::mutex captureMutex; // one capture at a time per process

/** Signal whose handler is still ours because a signal might still be pending (see below). */
int lingeringSignal = -1;
struct sigaction lingeringPrevious
{
};

uintptr_t interruptedPcFrom (void* context) noexcept
{
    auto* uc = static_cast<ucontext_t*> (context);
#if defined(__x86_64__)
    return (uintptr_t) uc->uc_mcontext.gregs[REG_RIP];
#elif defined(__i386__)
    return (uintptr_t) uc->uc_mcontext.gregs[REG_EIP];
#elif defined(__aarch64__)
    return (uintptr_t) uc->uc_mcontext.pc;
#else
    juce::ignoreUnused (uc);
    return 0;
#endif
}

void captureHandler (int, siginfo_t*, void* context)
{
    const auto savedErrno = errno;
    auto expected = kernelThreadId();

    if (captureSlot.target.compare_exchange_strong (expected, -1))
    {
        captureSlot.numFrames = ::backtrace (captureSlot.frames, maxRawFrames);
        captureSlot.interruptedPc = interruptedPcFrom (context);
        captureSlot.filled.store (true, std::memory_order_release);
    }

    errno = savedErrno;
}

/** backtrace() loads the unwinder (and allocates) on its first call; do that outside any handler. */
void warmUpBacktrace()
{
    static std::once_flag once;
    std::call_once (once,
                    []
                    {
                        void* frames[4];
                        ::backtrace (frames, 4);
                    });
}

bool isOurHandler (const struct sigaction& action)
{
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == captureHandler;
}

/** Picks a real-time signal nobody else handles (or the one still carrying our handler) and
    installs the capture handler on it; `previous` receives what was there. -1 if none is free. */
int installCaptureHandler (struct sigaction& previous)
{
    int signal = -1;

    if (lingeringSignal >= 0)
    {
        struct sigaction current
        {
        };
        if (::sigaction (lingeringSignal, nullptr, &current) == 0 && isOurHandler (current))
        {
            signal = lingeringSignal;
            previous = lingeringPrevious;
        }
        lingeringSignal = -1;
    }

    for (int s = SIGRTMIN + 3; signal < 0 && s <= SIGRTMAX - 3; ++s)
    {
        struct sigaction current
        {
        };
        if (::sigaction (s, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
            current.sa_handler == SIG_DFL)
        {
            signal = s;
            previous = current;
        }
    }

    if (signal < 0)
        return -1;

    struct sigaction action
    {
    };
    action.sa_sigaction = captureHandler;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset (&action.sa_mask);
    return ::sigaction (signal, &action, nullptr) == 0 ? signal : -1;
}

/** Reads a small file (e.g. under /proc) completely; empty on failure. */
std::string readWholeFile (const char* path)
{
    std::string text;
    const int fd = ::open (path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;

    char buffer[4096];
    for (;;)
    {
        const auto n = ::read (fd, buffer, sizeof (buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append (buffer, (size_t) n);
    }

    ::close (fd);
    return text;
}

std::string taskPath (pid_t tid, const char* entry)
{
    return "/proc/self/task/" + std::to_string (tid) + "/" + entry;
}

std::vector<pid_t> listThreads()
{
    std::vector<pid_t> tids;
    if (auto* dir = ::opendir ("/proc/self/task"))
    {
        while (auto* entry = ::readdir (dir))
            if (const auto tid = (pid_t) std::atoi (entry->d_name); tid > 0)
                tids.push_back (tid);
        ::closedir (dir);
    }
    std::sort (tids.begin(), tids.end());
    return tids;
}

juce::String threadName (pid_t tid)
{
    return juce::String (readWholeFile (taskPath (tid, "comm").c_str())).trim();
}

/** The state letter and word of /proc/<tid>/status, e.g. "S (sleeping)". */
juce::String threadState (pid_t tid)
{
    const juce::String status (readWholeFile (taskPath (tid, "status").c_str()));
    for (const auto& line : juce::StringArray::fromLines (status))
        if (line.startsWith ("State:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim();
    return {};
}

/** True when the thread blocks or ignores the signal, so it would never run our handler. */
bool threadRefusesSignal (pid_t tid, int signal)
{
    const juce::String status (readWholeFile (taskPath (tid, "status").c_str()));
    const auto bit = (uint64_t) 1 << (signal - 1);

    for (const auto& line : juce::StringArray::fromLines (status))
        if (line.startsWith ("SigBlk:") || line.startsWith ("SigIgn:"))
            if ((line.fromFirstOccurrenceOf (":", false, false).trim().getHexValue64() & (int64_t) bit) != 0)
                return true;

    return false;
}

juce::String demangle (const char* name)
{
    int status = 0;
    char* readable = abi::__cxa_demangle (name, nullptr, nullptr, &status);
    juce::String result (status == 0 && readable != nullptr ? readable : name);
    std::free (readable);
    return result;
}

class LinuxThreadCapture final : public DiagPlatform::ThreadCapture
{
public:
    LinuxThreadCapture (pid_t tidIn, juce::String nameIn, juce::String stateIn)
        : tid (tidIn)
        , name (std::move (nameIn))
        , state (std::move (stateIn))
    {
    }

    unsigned long threadId() const override { return (unsigned long) tid; }

    void walk (int maxFrames,
               const std::function<void (const DiagPlatform::StackFrame&)>& visit) const override
    {
        for (size_t i = 0; i < addresses.size() && (int) i < maxFrames; ++i)
        {
            if (addresses[i] == 0)
                break;
            visit (resolve (i));
        }
    }

    /** Takes the handler's raw frames, dropping the handler's own ones above the interrupted
        instruction. */
    void takeFrames (void* const* frames, int numFrames, uintptr_t interruptedPc)
    {
        int first = juce::jmin (1, numFrames);
        for (int i = 0; i < numFrames; ++i)
            if ((uintptr_t) frames[i] == interruptedPc)
            {
                first = i;
                break;
            }

        for (int i = first; i < numFrames; ++i)
            addresses.push_back ((uint64_t) (uintptr_t) frames[i]);
        captured = true;
    }

    /** Resolves one frame. Return addresses point behind their call, so the caller's symbol is
        looked up one byte before them; the interrupted instruction itself is exact. */
    DiagPlatform::StackFrame resolve (size_t index) const
    {
        DiagPlatform::StackFrame frame;
        frame.address = addresses[index];

        const auto lookup = (uintptr_t) (index == 0 ? frame.address : frame.address - 1);
        Dl_info info{};
        if (::dladdr (reinterpret_cast<void*> (lookup), &info) != 0)
        {
            if (info.dli_fname != nullptr)
                frame.module = juce::String (info.dli_fname).fromLastOccurrenceOf ("/", false, false);

            if (info.dli_sname != nullptr && info.dli_saddr != nullptr)
            {
                frame.symbol = demangle (info.dli_sname);
                frame.displacement = frame.address - (uint64_t) (uintptr_t) info.dli_saddr;
            }
        }
        return frame;
    }

    /** Offset of an address inside its module, for offline symbolisation. */
    static juce::String moduleOffset (uint64_t address)
    {
        Dl_info info{};
        if (::dladdr (reinterpret_cast<void*> ((uintptr_t) address), &info) == 0 || info.dli_fbase == nullptr)
            return {};
        return juce::String (info.dli_fname != nullptr ? info.dli_fname : "?") + "+0x" +
               juce::String::toHexString ((juce::int64) (address - (uint64_t) (uintptr_t) info.dli_fbase));
    }

    const pid_t tid;
    const juce::String name, state;
    std::vector<uint64_t> addresses;
    bool captured = false;
};

/** Signals one thread and waits for its handler; false if the thread ended or did not answer.
    `mayStillBePending` is set when a signal was sent but never handled. */
bool captureOne (LinuxThreadCapture& capture, int signal, bool& mayStillBePending)
{
    using Clock = std::chrono::steady_clock;

    captureSlot.filled.store (false);
    captureSlot.numFrames = 0;
    captureSlot.interruptedPc = 0;
    captureSlot.target.store (capture.tid);

    if (::syscall (SYS_tgkill, (pid_t)::getpid(), capture.tid, signal) != 0)
    {
        captureSlot.target.store (0);
        return false;
    }

    const auto start = Clock::now();
    while (!captureSlot.filled.load (std::memory_order_acquire))
    {
        const auto waited = Clock::now() - start;
        if (waited > captureTimeout)
        {
            auto expected = capture.tid;
            if (captureSlot.target.compare_exchange_strong (expected, 0))
            {
                mayStillBePending = true; // never delivered: the handler must stay in place
                return false;
            }
            if (waited > claimedCaptureTimeout)
                return false; // claimed but never finished (e.g. the thread was stopped)
        }
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }

    capture.takeFrames (captureSlot.frames, captureSlot.numFrames, captureSlot.interruptedPc);
    return true;
}

void writeThread (std::FILE* out, const LinuxThreadCapture& thread)
{
    std::fprintf (out, "thread %d \"%s\" state %s\n", (int) thread.tid, thread.name.toRawUTF8(),
                  thread.state.toRawUTF8());

    if (!thread.captured)
        std::fprintf (out, "    (stack not captured)\n");

    for (size_t i = 0; i < thread.addresses.size(); ++i)
    {
        const auto frame = thread.resolve (i);
        std::fprintf (out, "    #%-2d 0x%016llx %s", (int) i, (unsigned long long) frame.address,
                      LinuxThreadCapture::moduleOffset (frame.address).toRawUTF8());
        if (frame.symbol.isNotEmpty())
            std::fprintf (out, " (%s +0x%llx)", frame.symbol.toRawUTF8(),
                          (unsigned long long) frame.displacement);
        std::fputc ('\n', out);
    }
    std::fputc ('\n', out);
}

class LinuxDiagPlatform final : public DiagPlatform
{
public:
    unsigned long processId() override { return (unsigned long) ::getpid(); }

    unsigned long currentThreadId() override { return (unsigned long) kernelThreadId(); }

    LocalTime localTime() override
    {
        timespec now{};
        ::clock_gettime (CLOCK_REALTIME, &now);
        std::tm parts{};
        ::localtime_r (&now.tv_sec, &parts);
        return {parts.tm_hour, parts.tm_min, parts.tm_sec, (int) (now.tv_nsec / 1000000)};
    }

    std::FILE* openFile (const juce::File& file, const char* mode) override
    {
        // "e": close-on-exec, so processes the host starts do not inherit the log.
        const auto modeWithCloexec = juce::String (mode) + "e";
        return std::fopen (file.getFullPathName().toRawUTF8(), modeWithCloexec.toRawUTF8());
    }

    void setCurrentThreadName (const char* name) override
    {
        ::pthread_setname_np (::pthread_self(), juce::String (name).substring (0, 15).toRawUTF8());
    }

    Captures captureOtherThreads() override
    {
        Captures captures;
        const std::lock_guard<std::mutex> lock (captureMutex);
        warmUpBacktrace();

        struct sigaction previous
        {
        };
        const int signal = installCaptureHandler (previous);
        bool mayStillBePending = false;
        const auto self = kernelThreadId();

        for (const auto tid : listThreads())
        {
            if (tid == self)
                continue;

            auto capture = std::make_unique<LinuxThreadCapture> (tid, threadName (tid), threadState (tid));
            if (capture->state.isEmpty())
                continue; // ended meanwhile

            if (signal >= 0 && !threadRefusesSignal (tid, signal))
                captureOne (*capture, signal, mayStillBePending);

            captures.push_back (std::move (capture));
        }

        if (signal >= 0)
        {
            if (mayStillBePending)
            {
                // Restoring the default action now would let a late delivery end the process;
                // keep the (harmless) handler until the next capture finds the signal settled.
                lingeringSignal = signal;
                lingeringPrevious = previous;
            }
            else
            {
                ::sigaction (signal, &previous, nullptr);
            }
        }

        return captures;
    }

    bool writeProcessDump (const juce::File& file, const Captures& captures) override
    {
        std::FILE* out = openFile (file, "w");
        if (out == nullptr)
            return false;

        const auto time = juce::Time::getCurrentTime();
        const auto self = kernelThreadId();
        std::fprintf (out, "freeze snapshot of process %d\n", (int) ::getpid());
        std::fprintf (out, "written %s at tick %llu by thread %d \"%s\"\n",
                      time.formatted ("%Y-%m-%d %H:%M:%S").toRawUTF8(), (unsigned long long) tickMs(),
                      (int) self, threadName (self).toRawUTF8());
        std::fprintf (
            out, "addresses are absolute; module+offset lines resolve with addr2line -f -C -e <module>\n\n");

        std::fprintf (out, "threads (%d besides the writer):\n\n", (int) captures.size());
        for (const auto& capture : captures)
            if (auto* thread = dynamic_cast<const LinuxThreadCapture*> (capture.get()))
                writeThread (out, *thread);

        std::fprintf (out, "modules (/proc/self/maps):\n");
        const auto maps = readWholeFile ("/proc/self/maps");
        std::fwrite (maps.data(), 1, maps.size(), out);

        const bool ok = std::ferror (out) == 0;
        return std::fclose (out) == 0 && ok;
    }
};

} // namespace

uint64_t DiagPlatform::tickMs() noexcept
{
    timespec now{};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    return (uint64_t) now.tv_sec * 1000u + (uint64_t) now.tv_nsec / 1000000u;
}

DiagPlatform& nativeDiagPlatform()
{
    static LinuxDiagPlatform platform;
    return platform;
}

} // namespace qv::core::platform

#endif
