// SPDX-License-Identifier: MIT
// The bash completion of segora in a real interactive bash under tmux: a word typed in part,
// bare (with backslashes), in single or in double quotes, then Tab and Enter, must reach the
// program as the whole name. A stand-in `segora` on the shell's PATH records the arguments of
// `build` and passes every other command (the lists the completion asks for) to the built one.
// Every transition, palette, choice and setting name is typed so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "host/host_test_support.h"
#include "image/palette.h"
#include "settings/extra_settings.h"
#include "settings/settings_table.h"
#include "transitions/transition.h"

namespace segora::testing {
namespace {

const char kBashCompletion[] = "/usr/share/bash-completion/bash_completion";

std::string Text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The shortest start of name that no other of names begins with (the whole name when it is
// the start of another).
std::string UniqueStart(const std::string& name, const std::vector<std::string>& names) {
  for (size_t n = 1; n <= name.size(); ++n) {
    const std::string start = name.substr(0, n);
    int sharing = 0;
    for (const std::string& other : names) sharing += other.rfind(start, 0) == 0 ? 1 : 0;
    if (sharing == 1) return start;
  }
  return name;
}

// The start as a person types it in each style.
std::string Typed(const std::string& start, char style) {
  if (style == '\'' || style == '"') return style + start;
  std::string escaped;
  for (char c : start) {
    if (c == ' ' || c == '(' || c == ')') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

struct Case {
  std::string line;               // typed before Tab
  std::string after;              // typed after Tab, before Enter
  std::vector<std::string> args;  // what `segora build` must receive
};

class Tmux {
 public:
  explicit Tmux(const std::string& folder)
      : socket_("segora-test-" + std::to_string(getpid())), folder_(folder) {}
  ~Tmux() { Run({"kill-server"}); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Through the shell with tmux's output to /dev/null, not through a pipe: the server the first
  // call starts keeps open what it inherits, and a pipe to it would never end.
  int Run(const std::vector<std::string>& args) {
    std::string line = "exec tmux -L '" + socket_ + "' -f /dev/null";
    for (const std::string& a : args) {
      std::string quoted;
      for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      line += " '" + quoted + "'";
    }
    return std::system((line + " </dev/null >/dev/null 2>&1").c_str());
  }

  int Start() {
    const std::string rc = folder_ + "/rc";
    const std::string text = "PS1='$ '\nPATH=" + folder_ + "/bin:$PATH\nsource " + kBashCompletion +
                             "\nsource " + std::string(SEGORA_SAMPLES_DIR) +
                             "/../host/cli/share/segora.bash\n";
    if (!WriteBytes(rc, Bytes(text.begin(), text.end()))) return 0;
    return Run({"new-session", "-d", "-x", "200", "-y", "50", "env", "INPUTRC=/dev/null",
                "HOME=" + folder_, "bash", "--noprofile", "--rcfile", rc, "-i"}) == 0;
  }

  void Type(const Case& c) {
    Run({"send-keys", "-l", c.line});
    Run({"send-keys", "Tab"});
    if (!c.after.empty()) Run({"send-keys", "-l", c.after});
    Run({"send-keys", "Enter"});
  }

 private:
  std::string socket_;
  std::string folder_;
};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  const auto names_of = [](auto&& get, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(get(i));
    return names;
  };
  const std::vector<std::string> transitions =
      names_of([](int i) { return std::string(kTransitionTable[i].name); }, kTransitionCount);
  const std::vector<std::string> palettes =
      names_of([](int i) { return std::string(PaletteName(i)); }, kNamedPaletteCount);
  for (const char style : {'\\', '\'', '"'}) {
    for (const std::string& name : transitions) {
      cases.push_back({"segora build --transition " + Typed(UniqueStart(name, transitions), style),
                       "",
                       {"--transition", name}});
    }
    for (const std::string& name : palettes) {
      cases.push_back({"segora build --palette " + Typed(UniqueStart(name, palettes), style),
                       "",
                       {"--palette", name}});
    }
  }
  // Every key, then for the rows whose values have names every name after "KEY=".
  std::vector<std::string> keys;
  for (const SettingDescriptor& row : kSettingsTable)
    if ((row.flags & kSettingWriteOnly) == 0) keys.push_back(std::string(row.key) + "=");
  // The opt-in settings are offered beside them, as `segora settings` prints them too.
  for (const ExtraSettingDescriptor& row : kExtraSettingsTable)
    keys.push_back(std::string(row.key) + "=");
  for (const std::string& key : keys)
    cases.push_back({"segora build --set " + UniqueStart(key, keys), "7", {"--set", key + "7"}});
  for (const SettingDescriptor& row : kSettingsTable) {
    std::vector<std::string> values;
    if (row.choices != nullptr) {
      std::string entry;
      for (const char* p = row.choices;; ++p) {
        if (*p == ';' || *p == '\0') {
          values.push_back(entry);
          entry.clear();
          if (*p == '\0') break;
        } else {
          entry += *p;
        }
      }
    } else if (std::string(row.key) == "TransitionType") {
      values = transitions;
    } else if (std::string(row.key) == "TransitionPalette") {
      values = palettes;
    }
    for (const std::string& value : values) {
      for (const char style : {'\\', '\''}) {
        cases.push_back({"segora build --set " + std::string(row.key) + "=" +
                             Typed(UniqueStart(value, values), style),
                         "",
                         {"--set", std::string(row.key) + "=" + value}});
      }
    }
  }
  return cases;
}

TEST(CliCompletion, EveryNameCompletesBareAndQuotedInAnInteractiveBash) {
  if (std::system("tmux -V >/dev/null 2>&1") != 0 || !FileExists(kBashCompletion))
    GTEST_SKIP() << "needs tmux and bash-completion (scripts/bootstrap installs both)";
  const std::string dir = ScratchFolder("cli-completion");
  const std::string log = dir + "/build-args";
  std::filesystem::create_directories(dir + "/bin");
  const std::string stand_in =
      "#!/bin/sh\nif [ \"$1\" = build ]; then\n  shift\n"
      "  for a in \"$@\"; do printf '%s\\n' \"$a\"; done >>'" +
      log + "'\n  echo ---- >>'" + log + "'\n  exit 0\nfi\nexec '" +
      std::string(SEGORA_BINARY_DIR) + "/segora' \"$@\"\n";
  ASSERT_TRUE(WriteBytes(dir + "/bin/segora", Bytes(stand_in.begin(), stand_in.end())));
  std::filesystem::permissions(dir + "/bin/segora", std::filesystem::perms::owner_all);
  const std::vector<Case> cases = AllCases();

  Tmux tmux(dir);
  ASSERT_TRUE(tmux.Start());
  // Typed ahead: readline takes the keys in order, each Tab once the completion before it is
  // done.
  for (const Case& c : cases) tmux.Type(c);
  std::string expected;
  for (const Case& c : cases) {
    for (const std::string& a : c.args) expected += a + "\n";
    expected += "----\n";
  }
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    got = Text(ReadBytes(log));
    if (got.size() >= expected.size()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Compared record by record, so that a failure names the line typed.
  size_t at = 0;
  for (const Case& c : cases) {
    std::string want;
    for (const std::string& a : c.args) want += a + "\n";
    want += "----\n";
    const std::string record = got.substr(std::min(at, got.size()), want.size());
    EXPECT_EQ(record, want) << "typed: " << c.line << "<Tab>" << c.after;
    if (record != want) break;
    at += want.size();
  }
  EXPECT_EQ(got.size(), expected.size());
}

}  // namespace
}  // namespace segora::testing
