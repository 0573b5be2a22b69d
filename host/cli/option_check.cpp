// SPDX-License-Identifier: MIT
// The options' names, whether each takes a value and whether it may be repeated come from the
// command's own CLI11 definition, so the check cannot drift from what the parser accepts.
#include "option_check.h"

#include <CLI/CLI.hpp>

#include "cli_options.h"

namespace segora::cli {
namespace {

struct OptionWord {
  const CLI::Option* option;
  bool takes_value;
  bool repeatable;
};

// The option a name ("--pause", "-o") stands for, or nullptr.
const CLI::Option* FindOption(const CLI::App& command, const std::string& name) {
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_positional()) continue;
    for (const std::string& l : option->get_lnames())
      if (name == "--" + l) return option;
    for (const std::string& s : option->get_snames())
      if (name == "-" + s) return option;
  }
  return nullptr;
}

OptionWord Describe(const CLI::Option* option) {
  // A switch expects no value; a switch given twice is still one switch.
  const bool takes_value = option->get_expected_max() > 0;
  return {option, takes_value, !takes_value || option->get_items_expected_max() > 1};
}

bool TakesPositionals(const CLI::App& command) {
  for (const CLI::Option* option : command.get_options())
    if (option->get_positional()) return true;
  return false;
}

std::string Unknown(const CLI::App& command, const std::string& name) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    // Options kept out of the help are not offered either.
    if (option->get_positional() || option->get_group().empty()) continue;
    for (const std::string& l : option->get_lnames()) names.push_back("--" + l);
  }
  const std::string closest = ClosestName(name, names);
  return "unknown option \"" + name + "\"" +
         (closest.empty() ? "" : "; did you mean \"" + closest + "\"?");
}

}  // namespace

int CheckOptionWords(const CLI::App& command, const std::string& command_name,
                     const std::vector<std::string>& words, std::string* error) {
  std::vector<const CLI::Option*> seen;
  const auto note = [&](const OptionWord& word, const std::string& spelled) {
    if (!word.repeatable) {
      for (const CLI::Option* earlier : seen) {
        if (earlier == word.option) {
          *error = spelled + " given twice: it takes one value";
          return 0;
        }
      }
    }
    seen.push_back(word.option);
    return 1;
  };
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "--") break;
    if (w.size() > 2 && w.compare(0, 2, "--") == 0) {
      const size_t equals = w.find('=');
      const std::string name = w.substr(0, equals);
      const CLI::Option* option = FindOption(command, name);
      if (option == nullptr) {
        *error = Unknown(command, name);
        return 0;
      }
      const OptionWord word = Describe(option);
      if (!note(word, name)) return 0;
      if (!word.takes_value && equals != std::string::npos) {
        *error = name + " is a switch and takes no value";
        return 0;
      }
      if (word.takes_value && equals == std::string::npos) {
        if (i + 1 >= words.size()) {
          *error = name + " needs a value";
          return 0;
        }
        ++i;
      }
      continue;
    }
    if (w.size() > 1 && w[0] == '-' && w[1] != '-') {
      // Short options run together: -qv, or -oNAME with the value attached.
      for (size_t k = 1; k < w.size(); ++k) {
        const std::string name = std::string("-") + w[k];
        const CLI::Option* option = FindOption(command, name);
        if (option == nullptr) {
          *error = Unknown(command, k == 1 ? w : name);
          return 0;
        }
        const OptionWord word = Describe(option);
        if (!note(word, name)) return 0;
        if (!word.takes_value) continue;
        if (k + 1 == w.size()) {
          if (i + 1 >= words.size()) {
            *error = name + " needs a value";
            return 0;
          }
          ++i;
        }
        break;
      }
      continue;
    }
    if (!TakesPositionals(command)) {
      *error = "segora" + (command_name.empty() ? "" : " " + command_name) +
               " takes no arguments besides its options, but was given \"" + w + "\"";
      return 0;
    }
  }
  return 1;
}

}  // namespace segora::cli
