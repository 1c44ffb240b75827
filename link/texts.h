/*
 * Keeps window captions, button labels, tool tips and messages as compile-time string constants.
 */
#pragma once

// Fixed texts of the meter program that the link and the main window show.
namespace texts {
constexpr const char *kPortCaption = "COM Port";
// Three spaces precede V7.0 here but two in the next two captions, so neither of those begins with
// this one.
constexpr const char *kPanelCaption = "Panel   V7.0";
constexpr const char *kPanelCaptionShort = "Panel  V7.0";
constexpr const char *kPanelCaptionLong = "Panel  V7.0   100505";
constexpr const char *kCaptionMarker = "100505";
constexpr const char *kNoCom = "No COM";
constexpr const char *kNoDevice = "No device found, try again!";
constexpr const char *kMeterSilent = "The meter does not answer.";
// The 5 seconds restate protocol::kHandshakeLimit (5000ms) by hand, so a change to that limit
// needs a change here too.
constexpr const char *kMeterSilentDetail =
    "No valid reply to the handshake came within 5 seconds. Check that the meter is "
    "switched on and connected, then try again.";
constexpr const char *kStartMeasuring = "Start Measuring";
constexpr const char *kStopMeasuring = "Stop Measuring";
constexpr const char *kOpenTip = "Open File to Read";
constexpr const char *kCalTip = "Settings";
constexpr const char *kMemoryTip = "Data Logger";
constexpr const char *kButtonsTip = "Control Panel";
} // namespace texts
