/*
 * Turns the text of a udev rule file into lists of key-operator-value pairs and gives up on the
 * whole text at the first line that breaks the accepted form. Each rule line is cut at its commas,
 * each piece is taken apart by one regular expression, and its key is looked up in a fixed table
 * that says which kinds of operator it takes and whether it needs a {name}. Callers then pick
 * values out of a parsed rule by exact key, operator and attribute.
 */
#include "tests/driver_aid/UdevRulesCheck.h"

#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace driveraid_test {
namespace {

struct KeyUse {
  bool match;
  bool assign;
  bool attribute;  // takes {name}
};

// The keys of udev(7) on Debian 12.
const std::map<std::string, KeyUse>& Keys() {
  static const std::map<std::string, KeyUse> keys = {
      {"ACTION", {true, false, false}},  {"DEVPATH", {true, false, false}}, {"KERNEL", {true, false, false}},
      {"KERNELS", {true, false, false}}, {"NAME", {true, true, false}},     {"SYMLINK", {true, true, false}},
      {"SUBSYSTEM", {true, false, false}}, {"SUBSYSTEMS", {true, false, false}}, {"DRIVER", {true, false, false}},
      {"DRIVERS", {true, false, false}}, {"ATTR", {true, true, true}},      {"ATTRS", {true, false, true}},
      {"SYSCTL", {true, true, true}},    {"ENV", {true, true, true}},       {"CONST", {true, false, true}},
      {"TAG", {true, true, false}},      {"TAGS", {true, false, false}},    {"TEST", {true, false, false}},
      {"PROGRAM", {true, false, false}}, {"RESULT", {true, false, false}},  {"OWNER", {false, true, false}},
      {"GROUP", {false, true, false}},   {"MODE", {false, true, false}},    {"SECLABEL", {false, true, true}},
      {"RUN", {false, true, false}},     {"LABEL", {false, true, false}},   {"GOTO", {false, true, false}},
      {"IMPORT", {false, true, true}},   {"OPTIONS", {false, true, false}},
  };
  return keys;
}

// The pairs of a line, split at commas outside quotes.
std::vector<std::string> SplitPairs(const std::string& line) {
  // Starting with one empty part keeps back() valid from the first character. A trailing comma
  // leaves an empty last part, which the pair pattern then refuses.
  std::vector<std::string> parts(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

}  // namespace

std::vector<Rule> ParseUdevRules(const std::string& text, std::string* error) {
  // Group 2 is the whole optional {name}, so the attribute is read from group 3, which is empty
  // when the braces are absent.
  static const std::regex pair(R"re(^\s*([A-Z_]+)(\{([^{}"]+)\})?\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*$)re");
  std::vector<Rule> rules;
  std::istringstream in(text);
  int number = 0;
  // Rules gathered so far are dropped. A text without rules also returns nothing, and success
  // leaves error untouched, so a caller must clear error first to tell the two apart.
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(number) + ": " + why;
    return std::vector<Rule>{};
  };
  for (std::string line; std::getline(in, line);) {
    ++number;
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    // The line holds a non-blank character here, so back() is valid.
    if (line.back() == '\\') return fail("continued lines are not ours");
    Rule rule;
    bool matches = false, assigns = false;
    for (const std::string& part : SplitPairs(line)) {
      std::smatch m;
      if (!std::regex_match(part, m, pair)) return fail("not key-operator-value: '" + part + "'");
      RulePair p{m[1], m[3], m[4], m[5]};
      auto key = Keys().find(p.key);
      if (key == Keys().end()) return fail("udev knows no key " + p.key);
      const bool isMatch = p.op == "==" || p.op == "!=";
      if ((isMatch && !key->second.match) || (!isMatch && !key->second.assign))
        return fail(p.key + " does not take " + p.op);
      // Wrong either way: ATTR without a {name}, or KERNEL with one.
      if (key->second.attribute != !p.attribute.empty())
        return fail(p.key + (key->second.attribute ? " needs" : " takes no") + " {attribute}");
      matches = matches || isMatch;
      assigns = assigns || !isMatch;
      rule.push_back(p);
    }
    // A line with just LABEL="x" fails here, as it matches nothing.
    if (!matches || !assigns) return fail("a rule must match something and assign something");
    rules.push_back(rule);
  }
  return rules;
}

std::vector<std::string> Values(const Rule& rule, const std::string& key, const std::string& op,
                                const std::string& attribute) {
  std::vector<std::string> values;
  for (const RulePair& p : rule)
    if (p.key == key && p.op == op && p.attribute == attribute) values.push_back(p.value);
  return values;
}

}  // namespace driveraid_test
