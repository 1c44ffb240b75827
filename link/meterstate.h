#pragma once

#include <string>

// The status flags decoded from every accepted display frame. False and empty at
// start; each frame sets every one of them again.
struct StatusFlags {
    // Byte 3.
    std::string upSign, mdSign, dnSign; // "-" or empty; the tolerance view overwrites them
    bool meterError = false;
    // Byte 6.
    bool viewLab = false, viewXYZ = false, viewLCh = false, viewYxy = false, viewRGB = false;
    bool diffMode = false, tolJudge = false, userOn = false;
    // Byte 7.
    bool targetOn = false, tolView = false, setMode = false, passOn = false, btOn = false;
    // Byte 8.
    bool upWarn = false, upFail = false, mdWarn = false, mdFail = false;
    bool dnWarn = false, dnFail = false, deltaEWarn = false, deltaEFail = false;
    // Byte 9.
    bool readMode = false, memBlink = false, readNoNumber = false;
    bool maxOn = false, minOn = false, avgOn = false, sdOn = false, noData = false;
};

// The program-wide flags and counters, owned by the session that runs the
// program and passed by reference to every procedure that reads or writes them.
struct MeterState {
    int comPort = 0;          // ComPort: 1 to 16 once chosen, 0 otherwise
    bool meterBusy = false;   // MeterBusy: an exchange marked busy is under way
    int memoryRecords = 0;    // MemoryRecords: n of the last valid handshake reply
    int pollCount = 0;        // PollCount: 0 to 49
    StatusFlags flags;
    std::string readoutDigits; // ReadoutDigits
    int decimalPlaces = 0;    // DecimalPlaces: 0 to 3
    bool measuring = false;   // Measuring: live logging runs
    bool measurementDue = false; // a 'G' after a valid handshake awaits its row
    std::string saveFileName; // SaveFileName
    bool savePending = false; // SavePending
};
