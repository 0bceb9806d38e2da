#pragma once

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "app/Resources.h"

// Every version of the pixel loops this processor runs, plainest first.
std::vector<PixelPath> availablePixelPaths();

// "plain", "sse2" or "avx2": the suffix of each test instance's name.
std::string pixelPathTestName(const ::testing::TestParamInfo<PixelPath> &info);

// Shows the path by name in a failing instance's parameter.
inline void PrintTo(PixelPath path, std::ostream *out)
{
    *out << pixelPathName(path);
}

// A test fixture run once on every pixel path: each instance takes its path for the test and leaves
// the best one behind, so that the routines' exactness is checked on every version the game could take.
template <class Fixture> class OnEveryPixelPath : public Fixture, public ::testing::WithParamInterface<PixelPath>
{
  protected:
    void SetUp() override
    {
        Fixture::SetUp();
        setPixelPath(this->GetParam());
        ASSERT_EQ(pixelPath(), this->GetParam());
    }
    void TearDown() override
    {
        setPixelPath(bestPixelPath());
        Fixture::TearDown();
    }
};

#define INSTANTIATE_ON_EVERY_PIXEL_PATH(suite)                                                                         \
    INSTANTIATE_TEST_SUITE_P(EveryPixelPath, suite, ::testing::ValuesIn(availablePixelPaths()), pixelPathTestName)
