#pragma once
// A check of our own for udev rule files (Debian 12's udev has no verifier): every rule
// line is comma-separated key-operator-value pairs, each key one udev knows, used with
// an operator it takes (a match: == or !=; an assignment: =, +=, -= or :=), and each
// rule matches something and assigns something.
#include <string>
#include <vector>

namespace driveraid_test {

struct RulePair {
  std::string key;        // "ATTRS"
  std::string attribute;  // "idVendor", or empty
  std::string op;         // "=="
  std::string value;      // without its quotes
};
using Rule = std::vector<RulePair>;

// The rules of a file's text; the first fault is described in `error` (and nothing
// comes back).
std::vector<Rule> ParseUdevRules(const std::string& text, std::string* error);

// The values of the pairs of a rule with that key (and attribute) and operator.
std::vector<std::string> Values(const Rule& rule, const std::string& key, const std::string& op,
                                const std::string& attribute = "");

}  // namespace driveraid_test
