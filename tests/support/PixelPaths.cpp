/*
 * Lists the pixel paths up to the best one, relying on the enumerators' order, and names test
 * instances after them.
 */
#include "PixelPaths.h"

std::vector<PixelPath> availablePixelPaths()
{
    std::vector<PixelPath> paths;
    for (PixelPath path : {PixelPath::Plain, PixelPath::Sse2, PixelPath::Avx2})
        if (path <= bestPixelPath())
            paths.push_back(path);
    return paths;
}

std::string pixelPathTestName(const ::testing::TestParamInfo<PixelPath> &info)
{
    return pixelPathName(info.param);
}
