#pragma once

// Runs one measuring job of the game benchmarks in a fresh process ("startup", "worst-rss"),
// printing its figure to standard output; returns the exit status.
int runBenchChild(const char *job);
