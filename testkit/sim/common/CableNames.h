#pragma once
// The friendly names of two USB serial bridges that the client's port search knows, under
// which the simulators list their ports: the pedometers' cables and the Bluetooth adapter
// show the first, the serial health devices' cables the second.
namespace sim {

inline constexpr char kCp210xCable[] = "Silicon Labs CP210x USB to UART Bridge";
inline constexpr char kProlificCable[] = "Prolific USB-to-Serial Comm Port";

}  // namespace sim
