// The law text window's benchmarks: their text, and the figures they print.
#pragma once

#include <functional>
#include <string>

namespace lawbench {

// Reads the stand-in service's large code; false when it cannot be had.
bool Prepare();
// Prints the figures from the benchmark times t(name) in milliseconds.
void Report(const std::function<double(const std::string&)>& t);

}  // namespace lawbench
