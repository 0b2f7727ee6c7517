// The arguments of a run of inic-check or inic-update, read GNU style.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace inic::tools {

// Reads the arguments after the program's name. Operands (an argument that does not begin with
// '-', "-" itself, and every argument after "--") go to operands, in order; -h and --help print
// the help, --version the version line of program, either ending the run with status 0. Every
// other option goes to option with its text and its index, which it may advance over the values
// it takes; option returns the status to end the run with, or nullopt to go on. The status the
// run ends with, or nullopt once every argument has been read.
std::optional<int> ReadArguments(
    const std::vector<std::u16string>& arguments, const char* program,
    const std::function<void()>& help, std::vector<const std::u16string*>& operands,
    const std::function<std::optional<int>(const std::string& text, std::size_t& i)>& option);

}  // namespace inic::tools
