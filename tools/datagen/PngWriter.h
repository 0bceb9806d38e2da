#pragma once

#include <string>

#include "Image.h"

// Writes an RGBA PNG (8 bits per channel) with libpng; used for the desktop icons.
bool writePng(const Image &img, const std::string &path);
