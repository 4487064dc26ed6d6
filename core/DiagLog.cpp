#include "DiagLog.h"

#include <chrono>

namespace qv::core
{

DiagLog& DiagLog::get()
{
    static DiagLog instance;
    return instance;
}

uint64_t DiagLog::nowMs() noexcept
{
    using namespace std::chrono;
    return (uint64_t) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

void DiagLog::log (const char*, ...) {}

void DiagLog::registerProcessor (const juce::String&, const juce::String&) { ++liveProcessors; }

void DiagLog::deregisterProcessor() { --liveProcessors; }

} // namespace qv::core
