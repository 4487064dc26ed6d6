#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>

namespace qv::test
{

/** The test run's scratch folder: $QV_TEST_TMP (the build's test folder), else "qv_tests" in the
    system's temporary folder. */
inline juce::File scratchRoot()
{
    const auto base = juce::SystemStats::getEnvironmentVariable ("QV_TEST_TMP", {});
    return base.isNotEmpty()
               ? juce::File (base)
               : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qv_tests");
}

/** A fresh, empty folder for the running test, a new one on every call:
    <scratch root>/<area>/<suite>.<test>/<number>. */
inline juce::File freshTestFolder (const juce::String& area)
{
    static std::atomic<int> calls{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto name = info != nullptr ? juce::String (info->test_suite_name()) + "." + info->name()
                                      : juce::String ("outside-tests");
    auto folder = scratchRoot().getChildFile (area).getChildFile (name).getChildFile (juce::String (++calls));
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

} // namespace qv::test
