// SPDX-License-Identifier: MIT
// segora_contract_export: the view contract's table as JSON on standard output, for the Windows
// test host's run of the same scenarios (scripts/test-windows).
#include <cstdio>
#include <string>

#include "contract/contract.h"

namespace {

// A null text becomes the bare word null, so a reader can tell "no list file" from an empty one.
// Quote, backslash, line feed and tab are escaped; any other character goes out as it stands, so
// the table's texts must hold no further control characters.
std::string Json(const char* text) {
  if (text == nullptr) return "null";
  std::string out = "\"";
  for (const char* c = text; *c != '\0'; ++c) {
    switch (*c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += *c;
    }
  }
  return out + "\"";
}

}  // namespace

// The texts are written with "$DIR" still in them, for the reader to fill in. The last row gets no
// comma, as JSON requires.
int main() {
  size_t count = 0;
  const segora::contract::Scenario* table = segora::contract::Scenarios(&count);
  std::printf("[\n");
  for (size_t i = 0; i < count; ++i) {
    const segora::contract::Scenario& s = table[i];
    std::printf(
        "  {\"name\": %s, \"list_before\": %s, \"script\": %s, \"requests\": %s, "
        "\"list_after\": %s, \"settings\": %s, \"list_state\": %s, \"result\": %d}%s\n",
        Json(s.name).c_str(), Json(s.list_before).c_str(), Json(s.script).c_str(),
        Json(s.requests).c_str(), Json(s.list_after).c_str(), Json(s.settings).c_str(),
        Json(s.list_state).c_str(), static_cast<int>(s.result), i + 1 < count ? "," : "");
  }
  std::printf("]\n");
  return 0;
}
