#pragma once
// Command lines of trelm-demo that both it and scripts/demo (which checks them before it
// sets anything up or builds) take, and ones both refuse.
#include <string>
#include <vector>

inline const std::vector<std::string> kGoodDemoOptions{
    "--device", "scale", "--device", "adapter", "--model", "RX422", "--speed", "0.5", "--timeout", "30", "--ui",
    "--shots",  "/tmp/pictures"};

inline const std::vector<std::vector<std::string>> kBadDemoOptions{
    {"--speed", "0"}, {"--speed", "fast"},     {"--timeout", "-1"}, {"--model"}, {"--model", "RX999"},
    {"--device", "toaster"}, {"--device"}, {"--shots"},          {"--real"},  {"--unknown"}};
