#include "ScopedConfigHome.h"
#include "core/DiagLog.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// One JUCE environment (message manager, leak detectors) for the whole test run. Everything the
// plug-in writes into the application-data folder (diagnostics, presets) goes to a scratch folder.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const auto scratch = qv::test::scratchRoot().getChildFile ("config");
    scratch.createDirectory();
    qv::test::setEnvironment (qv::test::configVariable, scratch.getFullPathName());

    juce::ScopedJuceInitialiser_GUI juce;

    // The process's diagnostics log opens where the application-data folder points when the first
    // processor registers, and stays there. Opened here, it lives in the run's own folder, whichever
    // test comes first: never in a test's scratch folder (ScopedConfigHome) that goes away with it.
    auto& processLog = qv::core::DiagLog::get();
    processLog.registerProcessor ("Qv Audio", "qv_tests");
    processLog.deregisterProcessor();

    return RUN_ALL_TESTS();
}
