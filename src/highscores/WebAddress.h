#pragma once

// The publisher's web address, shown on the splash screen and sent with online scores.
extern const char *const webAddress;
