// The runs of inic-check and inic-dump: arguments in (the program's name first), exit status out.
#pragma once

#include <string>
#include <vector>

namespace inic::tools {

int CheckRun(const std::vector<std::u16string>& arguments);
int DumpRun(const std::vector<std::u16string>& arguments);

// A name as the user gave it, for messages: the bytes it came from.
std::string Shown(const std::u16string& name);

}  // namespace inic::tools
