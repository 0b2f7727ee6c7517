/*
 * Walks the arguments once, sorting them into operands, the help and version options, and options
 * left to the callback.
 */
#include <inic/tools/run_options.h>

#include <cstdio>

#include <inic/inic_version.h>
#include <inic/tools/runs.h>

namespace inic::tools {

std::optional<int> ReadArguments(
    const std::vector<std::u16string>& arguments, const char* program,
    const std::function<void()>& help, std::vector<const std::u16string*>& operands,
    const std::function<std::optional<int>(const std::string& text, std::size_t& i)>& option) {
  bool options = true;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::u16string& argument = arguments[i];
    const std::string text = Shown(argument);
    if (!options || text.empty() || text[0] != '-' || text == "-") {
      // Points into arguments, which must outlive operands unchanged.
      operands.push_back(&argument);
    } else if (text == "--") {
      options = false;
    } else if (text == "-h" || text == "--help") {
      help();
      return 0;
    } else if (text == "--version") {
      std::printf("%s %s\n", program, INIC_VERSION);
      // The callback leaves i on the last value it took: an option at 1 with its value at 2 sets i
      // to 2, and the loop resumes at 3.
      return 0;
    } else if (const std::optional<int> status = option(text, i)) {
      return status;
    }
  }
  return std::nullopt;
}

}  // namespace inic::tools
