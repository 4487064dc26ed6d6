#include "ProcessingBattery.h"

#include "plugins/compressor/Processor.h"

#include <gtest/gtest.h>

// Hosts re-prepare at any time, with or without a release in between, at new rates and block sizes,
// while automation keeps moving every parameter.
TEST (PrepareCycles, reprepareWithAndWithoutReleaseUnderAutomation)
{
    qv::plugins::qvcompressor::Processor p;
    const auto failure = qv::test::runProcessingBattery (p,
                                                         [&p] (double rate, int block)
                                                         {
                                                             p.setPlayConfigDetails (2, 2, rate, block);
                                                             p.prepareToPlay (rate, block);
                                                         });
    EXPECT_TRUE (failure.isEmpty()) << failure;
}
