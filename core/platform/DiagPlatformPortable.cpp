#include "DiagPlatform.h"

// Portable stand-in for systems without their own implementation (Linux and Windows have theirs):
// ids, clock and files work, stacks and dumps are not taken (the freeze report then lists no stacks
// and names no dump).
#if !defined(__linux__) && !defined(_WIN32)

#include <chrono>
#include <thread>

#include <unistd.h>

namespace qv::core::platform
{
namespace
{
class PortableDiagPlatform final : public DiagPlatform
{
public:
    unsigned long processId() override { return (unsigned long) ::getpid(); }

    unsigned long currentThreadId() override
    {
        return (unsigned long) std::hash<std::thread::id>() (std::this_thread::get_id());
    }

    LocalTime localTime() override
    {
        const auto now = juce::Time::getCurrentTime();
        return {now.getHours(), now.getMinutes(), now.getSeconds(), now.getMilliseconds()};
    }

    std::FILE* openFile (const juce::File& file, const char* mode) override
    {
        return std::fopen (file.getFullPathName().toRawUTF8(), mode);
    }

    void setCurrentThreadName (const char* name) override { juce::Thread::setCurrentThreadName (name); }

    Captures captureOtherThreads() override { return {}; }

    bool writeProcessDump (const juce::File&, const Captures&) override { return false; }
};
} // namespace

uint64_t DiagPlatform::tickMs() noexcept
{
    using namespace std::chrono;
    return (uint64_t) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

DiagPlatform& nativeDiagPlatform()
{
    static PortableDiagPlatform platform;
    return platform;
}

} // namespace qv::core::platform

#endif
