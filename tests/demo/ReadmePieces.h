#pragma once
// The commands of the README's "The pieces also run alone" blocks, without their comments,
// each cut into words: the fake service, the client, then the simulators.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> CommandWords(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

inline std::vector<std::vector<std::string>> ReadmePieceCommands(const std::string& readmePath) {
  std::ifstream readme(readmePath);
  std::vector<std::vector<std::string>> commands;
  bool inSection = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("The pieces also run alone", 0) == 0) inSection = true;
    if (line.rfind("Start the service first", 0) == 0) break;
    if (!inSection || line.rfind("    ", 0) != 0) continue;
    const std::vector<std::string> words = CommandWords(line.substr(0, line.find('#')));
    if (!words.empty()) commands.push_back(words);
  }
  return commands;
}
