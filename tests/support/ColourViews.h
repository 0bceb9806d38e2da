#pragma once

#include <vector>

struct BITMAP;

// How a picture looks to players who see colour differently: in greyscale, and as simulated for
// protanopia, deuteranopia and tritanopia (the severity 1.0 matrices of Machado, Oliveira and
// Fernandes, 2009, applied to linear light).
enum class ColourView { Grey, Protanopia, Deuteranopia, Tritanopia };

const char *colourViewName(ColourView view);
const std::vector<ColourView> &allColourViews();

// An 8-bit colour as that view shows it; for Grey all three channels hold the luma.
void viewColour(ColourView view, int r, int g, int b, int out[3]);

// Mean absolute difference, in 8-bit steps, between two equally sized rectangles of two bitmaps as a
// view shows them: over every pixel, the mean of the three channels (the luma alone for Grey).
double meanViewDifference(ColourView view, BITMAP *a, int ax, int ay, BITMAP *b, int bx, int by, int w, int h);

// The bitmap as a view shows it, for pictures of what a player sees.
void convertToView(ColourView view, BITMAP *bitmap);
