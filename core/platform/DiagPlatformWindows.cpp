#include "DiagPlatform.h"

#if defined(_WIN32)

#include "Win32.h"

#include <dbghelp.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

namespace qv::core::platform
{
namespace
{
// Stacks are captured by suspending each other thread just long enough to read its registers and
// copy the top of its stack into memory allocated beforehand; the thread runs on before anything
// else happens. The copy is walked and symbolised afterwards through the debugging library,
// which is loaded at run time so that a system without it still gets a (stack-less) report.

constexpr size_t stackCopyBytes = 64 * 1024;
constexpr DWORD pageBytes = 4096;
constexpr ULONG maxSymbolName = 256; // room for names of up to 255 characters

/** The entry points of dbghelp.dll this file uses, looked up once per process. The library's
    functions are not thread-safe: every call goes through `lock`. */
struct DebugHelp
{
    decltype (&::SymSetOptions) symSetOptions = nullptr;
    decltype (&::SymInitialize) symInitialize = nullptr;
    decltype (&::SymRefreshModuleList) symRefreshModuleList = nullptr; // optional
    decltype (&::StackWalk64) stackWalk64 = nullptr;
    decltype (&::SymFunctionTableAccess64) symFunctionTableAccess64 = nullptr;
    decltype (&::SymGetModuleBase64) symGetModuleBase64 = nullptr;
    decltype (&::SymFromAddr) symFromAddr = nullptr;
    decltype (&::MiniDumpWriteDump) miniDumpWriteDump = nullptr;

    std::mutex lock;
    bool symbolsReady = false;
    uint64_t refreshedForCapture = 0;

    bool canWalk() const
    {
        return symSetOptions != nullptr && symInitialize != nullptr && stackWalk64 != nullptr &&
               symFunctionTableAccess64 != nullptr && symGetModuleBase64 != nullptr;
    }

    /** Initialises the symbol handler for this process once; call under `lock`. A failing
        initialisation still counts as done: it fails when the host has already initialised the
        handler for this process, and then the host's set-up serves the walk just as well. */
    bool prepareSymbols()
    {
        if (!symbolsReady && canWalk())
        {
            symSetOptions (SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
            symInitialize (::GetCurrentProcess(), nullptr, TRUE);
            symbolsReady = true;
        }
        return symbolsReady;
    }

    static DebugHelp& get()
    {
        static DebugHelp instance;
        return instance;
    }

private:
    DebugHelp()
    {
        // Kept loaded for the life of the process: symbol state lives inside the library.
        const auto library = ::LoadLibraryW (L"dbghelp.dll");
        if (library == nullptr)
            return;

        lookUp (library, symSetOptions, "SymSetOptions");
        lookUp (library, symInitialize, "SymInitialize");
        lookUp (library, symRefreshModuleList, "SymRefreshModuleList");
        lookUp (library, stackWalk64, "StackWalk64");
        lookUp (library, symFunctionTableAccess64, "SymFunctionTableAccess64");
        lookUp (library, symGetModuleBase64, "SymGetModuleBase64");
        lookUp (library, symFromAddr, "SymFromAddr");
        lookUp (library, miniDumpWriteDump, "MiniDumpWriteDump");
    }

    template<typename Function>
    static void lookUp (HMODULE library, Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (reinterpret_cast<void*> (::GetProcAddress (library, name)));
    }
};

/** Counts capture rounds, so the symbol handler re-reads the module list once per round. */
std::atomic<uint64_t> captureRound{0};

/** File name of the module holding `address`, without folders; empty if none. */
juce::String moduleNameAt (uint64_t address)
{
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCWSTR> ((uintptr_t) address), &module))
        return {};

    wchar_t path[1024]{};
    const auto length = ::GetModuleFileNameW (module, path, (DWORD) std::size (path));
    if (length == 0 || length >= std::size (path))
        return {};

    const juce::String full (path, (size_t) length);
    return full.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
}

/** What the stack walker starts from: its machine type and the captured instruction, frame and
    stack pointers. */
struct WalkStart
{
    DWORD machine;
    uint64_t instruction, frame, stack;
};

WalkStart walkStartOf (const CONTEXT& context)
{
#if defined(_M_X64) || defined(__x86_64__)
    return {IMAGE_FILE_MACHINE_AMD64, context.Rip, context.Rbp, context.Rsp};
#else
    return {IMAGE_FILE_MACHINE_I386, context.Eip, context.Ebp, context.Esp};
#endif
}

class WindowsThreadCapture final : public DiagPlatform::ThreadCapture
{
public:
    explicit WindowsThreadCapture (DWORD idIn)
        : id (idIn)
        , stackCopy (stackCopyBytes)
    {
        std::memset (&context, 0, sizeof (context));
    }

    unsigned long threadId() const override { return (unsigned long) id; }

    /** Suspends the thread, reads its registers and the top of its stack, resumes it. Nothing here
        allocates or locks while the thread is stopped: it might hold the heap's or any other lock.
        Returns false when the thread no longer exists. */
    bool capture (uint64_t round)
    {
        captureRoundNumber = round;

        const auto thread =
            ::OpenThread (THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, id);
        if (thread == nullptr)
            return ::GetLastError() != ERROR_INVALID_PARAMETER; // ended meanwhile; else just not ours to stop

        if (::SuspendThread (thread) != (DWORD) -1)
        {
            context.ContextFlags = CONTEXT_FULL;
            // Also waits until the suspension has taken effect.
            captured = ::GetThreadContext (thread, &context) != FALSE;
            if (captured)
                copyStackTop();
            ::ResumeThread (thread);
        }

        ::CloseHandle (thread);
        return true;
    }

    void walk (int maxFrames,
               const std::function<void (const DiagPlatform::StackFrame&)>& visit) const override
    {
        if (!captured || maxFrames <= 0)
            return;

        auto& help = DebugHelp::get();
        std::vector<DiagPlatform::StackFrame> frames;
        {
            const std::lock_guard<std::mutex> lock (help.lock);
            if (!help.prepareSymbols())
                return;

            if (help.symRefreshModuleList != nullptr && help.refreshedForCapture != captureRoundNumber)
            {
                help.symRefreshModuleList (::GetCurrentProcess()); // modules loaded since the last round
                help.refreshedForCapture = captureRoundNumber;
            }

            collectFrames (help, maxFrames, frames);
        }

        for (const auto& frame : frames)
            visit (frame);
    }

private:
    /** Copies the thread's stack from its stack pointer upwards, page by page, until the copy is
        full or a page cannot be read (the end of the stack). A system call, no locks taken. */
    void copyStackTop()
    {
        stackCopyStart = walkStartOf (context).stack;
        stackCopyLength = 0;

        while (stackCopyLength < stackCopy.size())
        {
            const auto from = stackCopyStart + stackCopyLength;
            const auto toPageEnd = (size_t) (pageBytes - (from % pageBytes));
            const auto chunk = std::min (toPageEnd, stackCopy.size() - stackCopyLength);

            SIZE_T read = 0;
            if (!::ReadProcessMemory (::GetCurrentProcess(), reinterpret_cast<LPCVOID> ((uintptr_t) from),
                                      stackCopy.data() + stackCopyLength, chunk, &read) ||
                read != chunk)
                break;

            stackCopyLength += chunk;
        }
    }

    /** The stack walker reads memory through this: stack reads come from the copy taken while the
        thread stood still, anything else (code, unwind data) from the live process. */
    static BOOL CALLBACK readMemory (HANDLE process, DWORD64 address, PVOID buffer, DWORD size, LPDWORD read)
    {
        if (const auto* self = walking; self != nullptr && address >= self->stackCopyStart &&
                                        address + size <= self->stackCopyStart + self->stackCopyLength)
        {
            std::memcpy (buffer, self->stackCopy.data() + (address - self->stackCopyStart), size);
            if (read != nullptr)
                *read = size;
            return TRUE;
        }

        SIZE_T done = 0;
        const auto ok = ::ReadProcessMemory (process, reinterpret_cast<LPCVOID> ((uintptr_t) address), buffer,
                                             size, &done);
        if (read != nullptr)
            *read = (DWORD) done;
        return ok;
    }

    /** Without debug information the symbol handler names any address after the nearest exported
        function before it. A module exporting only a few entry points (a plug-in) would then have
        every frame named after one of them, megabytes away: such names are dropped and the frame
        shows its address instead. */
    static bool isPlausible (const SYMBOL_INFO& symbol, uint64_t address)
    {
        constexpr uint64_t maxExportDistance = 4096;
        return (symbol.Flags & SYMFLAG_EXPORT) == 0 || address - symbol.Address < maxExportDistance;
    }

    /** Walks the captured stack; call under the debugging library's lock. */
    void collectFrames (DebugHelp& help, int maxFrames, std::vector<DiagPlatform::StackFrame>& frames) const
    {
        auto walkContext = context; // the walker updates the context it is given
        const auto start = walkStartOf (context);
        STACKFRAME64 frame{};
        frame.AddrPC.Offset = start.instruction;
        frame.AddrPC.Mode = AddrModeFlat;
        frame.AddrFrame.Offset = start.frame;
        frame.AddrFrame.Mode = AddrModeFlat;
        frame.AddrStack.Offset = start.stack;
        frame.AddrStack.Mode = AddrModeFlat;

        alignas (SYMBOL_INFO) char symbolBuffer[sizeof (SYMBOL_INFO) + maxSymbolName * sizeof (char)];
        auto* symbol = reinterpret_cast<SYMBOL_INFO*> (symbolBuffer);

        const auto process = ::GetCurrentProcess();
        walking = this;

        while ((int) frames.size() < maxFrames &&
               help.stackWalk64 (start.machine, process, ::GetCurrentThread(), &frame, &walkContext,
                                 readMemory, help.symFunctionTableAccess64, help.symGetModuleBase64,
                                 nullptr) &&
               frame.AddrPC.Offset != 0)
        {
            DiagPlatform::StackFrame out;
            out.address = frame.AddrPC.Offset;
            out.module = moduleNameAt (out.address);

            // A return address points behind its call: the caller is found one byte before it.
            const auto lookup = frames.empty() ? out.address : out.address - 1;
            std::memset (symbolBuffer, 0, sizeof (symbolBuffer));
            symbol->SizeOfStruct = sizeof (SYMBOL_INFO);
            symbol->MaxNameLen = maxSymbolName;
            DWORD64 displacement = 0;

            if (help.symFromAddr != nullptr && help.symFromAddr (process, lookup, &displacement, symbol) &&
                symbol->NameLen > 0 && isPlausible (*symbol, lookup))
            {
                out.symbol = juce::String::fromUTF8 (symbol->Name,
                                                     (int) std::min (symbol->NameLen, maxSymbolName - 1));
                out.displacement = out.address - symbol->Address;
            }

            frames.push_back (std::move (out));
        }

        walking = nullptr;
    }

    static inline thread_local const WindowsThreadCapture* walking = nullptr;

    const DWORD id;
    CONTEXT context;
    bool captured = false;
    uint64_t captureRoundNumber = 0;
    std::vector<unsigned char> stackCopy;
    uint64_t stackCopyStart = 0;
    size_t stackCopyLength = 0;
};

/** Ids of this process's threads other than the caller, from a system thread snapshot. */
std::vector<DWORD> otherThreadsOfThisProcess()
{
    std::vector<DWORD> ids;
    const auto snapshot = ::CreateToolhelp32Snapshot (TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;

    const auto process = ::GetCurrentProcessId();
    const auto self = ::GetCurrentThreadId();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof (entry);

    for (auto more = ::Thread32First (snapshot, &entry); more; more = ::Thread32Next (snapshot, &entry))
    {
        if (entry.dwSize >=
                offsetof (THREADENTRY32, th32OwnerProcessID) + sizeof (entry.th32OwnerProcessID) &&
            entry.th32OwnerProcessID == process && entry.th32ThreadID != self)
            ids.push_back (entry.th32ThreadID);
        entry.dwSize = sizeof (entry);
    }

    ::CloseHandle (snapshot);
    return ids;
}

class WindowsDiagPlatform final : public DiagPlatform
{
public:
    unsigned long processId() override { return (unsigned long) ::GetCurrentProcessId(); }

    unsigned long currentThreadId() override { return (unsigned long) ::GetCurrentThreadId(); }

    LocalTime localTime() override
    {
        SYSTEMTIME now{};
        ::GetLocalTime (&now);
        return {(int) now.wHour, (int) now.wMinute, (int) now.wSecond, (int) now.wMilliseconds};
    }

    std::FILE* openFile (const juce::File& file, const char* mode) override
    {
        // Wide-character path, so user folders with any letters work; "N": not inherited by
        // processes the host starts.
        const auto wideMode = (juce::String (mode) + "N");
        return ::_wfopen (file.getFullPathName().toWideCharPointer(), wideMode.toWideCharPointer());
    }

    void setCurrentThreadName (const char* name) override
    {
        // Available from Windows 10 on; older systems simply keep the thread unnamed.
        using SetDescription = HRESULT (WINAPI*) (HANDLE, PCWSTR);
        if (const auto kernel = ::GetModuleHandleW (L"kernel32.dll"))
            if (const auto setDescription = reinterpret_cast<SetDescription> (
                    reinterpret_cast<void*> (::GetProcAddress (kernel, "SetThreadDescription"))))
                setDescription (::GetCurrentThread(), juce::String (name).toWideCharPointer());
    }

    Captures captureOtherThreads() override
    {
        const std::lock_guard<std::mutex> lock (captureMutex);
        const auto round = ++captureRound;
        const auto ids = otherThreadsOfThisProcess();

        Captures captures;
        captures.reserve (ids.size());

        for (const auto id : ids)
        {
            auto capture = std::make_unique<WindowsThreadCapture> (id);
            if (capture->capture (round))
                captures.push_back (std::move (capture));
        }

        return captures;
    }

    bool writeProcessDump (const juce::File& file, const Captures&) override
    {
        auto& help = DebugHelp::get();
        if (help.miniDumpWriteDump == nullptr)
            return false;

        const auto path = file.getFullPathName();
        const auto handle = ::CreateFileW (path.toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;

        BOOL written = FALSE;
        {
            const std::lock_guard<std::mutex> lock (help.lock);
            written = help.miniDumpWriteDump (::GetCurrentProcess(), ::GetCurrentProcessId(), handle,
                                              MiniDumpWithThreadInfo, nullptr, nullptr, nullptr);
        }

        ::CloseHandle (handle);

        // A half-written dump only misleads whoever opens it.
        if (!written)
            ::DeleteFileW (path.toWideCharPointer());

        return written != FALSE;
    }

private:
    std::mutex captureMutex; // one capture round at a time per process
};

} // namespace

uint64_t DiagPlatform::tickMs() noexcept
{
    return (uint64_t)::GetTickCount64();
}

DiagPlatform& nativeDiagPlatform()
{
    static WindowsDiagPlatform platform;
    return platform;
}

} // namespace qv::core::platform

#endif
