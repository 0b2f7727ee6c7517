#pragma once

#include <string>

// Calls each public entry point of inic once, with scratch files in dir; false, after a line on
// standard error for each, when any gave what it should not.
bool TourPublicApi(const std::u16string& dir);
