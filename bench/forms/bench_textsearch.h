// The search across conversations: folding the texts of a long conversation
// as they are loaded, and searching the kept texts, beside plain byte work
// on the same texts.
#pragma once

#include <functional>
#include <string>

namespace searchbench {

// Builds the conversation the benchmarks search.
void Prepare();
// Prints the figures from the benchmark times t(name) in milliseconds.
void Report(const std::function<double(const std::string&)>& t);

}  // namespace searchbench
