#pragma once

// The texts the launcher shows, spelled exactly as shown ("exits" included).
namespace launcher {

constexpr const char *kCaption = "Installation";       // MainForm
constexpr const char *kUsbButton = "USB Driver";       // CmdUSB
constexpr const char *kMeterButton = "Meter Software"; // CmdMeter
constexpr const char *kProgramTitle = "Start";         // title of every message box

constexpr const char *kDriverPresentLine = "The USB to RS232 driver already exits.";
constexpr const char *kInstallAgainLine = "Do you want to install the driver again?";

} // namespace launcher
