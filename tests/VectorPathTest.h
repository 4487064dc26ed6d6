#pragma once

#include "plugins/compressor/VectorPath.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test
{

/** A test that runs once on each build of the signal path's loops: the narrow one every x86-64 processor
    runs, and the wide one (AVX2 with fused multiply-adds), which is skipped where the processor lacks it.
    A suite derives from it and is listed with QV_ON_EACH_VECTOR_PATH. */
class OnEachVectorPath : public ::testing::TestWithParam<plugins::qvcompressor::VectorPath>
{
protected:
    void SetUp() override
    {
        if (plugins::qvcompressor::runnableVectorPath (path()) != path())
            GTEST_SKIP() << "the wide path needs AVX2 with fused multiply-add, which this processor lacks";
    }

    plugins::qvcompressor::VectorPath path() const { return GetParam(); }

public:
    static std::string nameOf (plugins::qvcompressor::VectorPath path)
    {
        return path == plugins::qvcompressor::VectorPath::wide ? "wide" : "narrow";
    }

    static std::string nameOfParam (const ::testing::TestParamInfo<plugins::qvcompressor::VectorPath>& info)
    {
        return nameOf (info.param);
    }
};

} // namespace qv::test

#define QV_ON_EACH_VECTOR_PATH(Suite)                                                                        \
    INSTANTIATE_TEST_SUITE_P (VectorPaths, Suite,                                                            \
                              ::testing::Values (qv::plugins::qvcompressor::VectorPath::narrow,              \
                                                 qv::plugins::qvcompressor::VectorPath::wide),               \
                              qv::test::OnEachVectorPath::nameOfParam)
