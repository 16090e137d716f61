#pragma once

#include <array>
#include <string>
#include <string_view>

class cDevTarvos;

// The diagnostics window's read-outs of the controller's live values,
// computed from raw tree values. Number texts take the user's decimal
// separator as an argument; everything here is plain and free of windows.

// The raw values one live refresh shows, as read from a tree copy.
struct sDiagLiveValues {
    unsigned firmware = 0;
    unsigned short rpm = 0;
    unsigned short petInjTime = 0;   // µs
    unsigned short gasInjTime = 0;   // µs
    unsigned char lambda = 0;        // 1/51 V
    unsigned char gasPress = 0;      // 0.01 bar
    unsigned char map = 0;           // 0.01 bar (from 1100000)
    unsigned char sensorType = 0;
    unsigned char status1 = 0;       // from 1101336
    unsigned short statusOld = 0;    // up to 1101335
    signed char railTemp = 0;
    signed char reducerTemp = 0;
    signed char ecuTemp = 0;
    unsigned char vccVoltage = 0;    // 0.1 V
    unsigned short startupCount = 0;
    unsigned uptime = 0;             // minutes
    unsigned char petInjStatus = 0;  // bit N-1: petrol injector N firing
    std::array<unsigned short, 8> positionPetTimes{};   // µs, from 1100035
    std::array<unsigned short, 8> positionGasTimes{};
    unsigned char gasLevel = 0;
    unsigned char currFuel = 0;
};
sDiagLiveValues diagLiveValues(const cDevTarvos& tree);

// The first firmware with the per-position injection times.
constexpr unsigned firstPositionTimesFirmware = 1100035;

// Stores an rpm sample in the next of three slots and returns their mean,
// always divided by 3 (slots not yet written count as 0).
int addRpmSample(int (&history)[3], int& index, unsigned short rpm);

// Gas pressure in bar by the pressure sensor's code: from 1100000 code 1 adds
// the manifold pressure, 2 one bar, 3 doubles, others give 0; before, only
// code 3 doubles.
double pressureBar(unsigned firmware, unsigned char gasPress, unsigned char map, unsigned char sensorType);

// The gas temperature sensor flag: bit 0 of status1 from 1101336, of statusOld before.
bool temperatureSensorFlag(unsigned firmware, unsigned char status1, unsigned short statusOld);

// Whole degrees as "-5°C"; a missing reading as "--- °C".
std::string temperatureText(int degrees);
extern const char* const noTemperatureText;
// Tenths of a volt as "11.8V".
std::string voltageText(unsigned tenths, std::string_view separator);
// Microseconds as milliseconds with two decimals: 125 gives "0.13".
std::string millisecondsText(unsigned microseconds, std::string_view separator);
// Run time in minutes as "days / hh:mm", at least two digits each.
std::string uptimeText(unsigned minutes);

// Every text of one live refresh.
struct sDiagLiveTexts {
    std::string rpm, petInj, gasInj, pressure, lambda;
    std::string railTemp, reducerTemp;   // rail temperature serves both rails
    std::string out5V, ecuTemp, startupCount, uptime;
    bool positionTimes = false;          // the position labels are written only then
    std::array<std::string, 8> positionPet, positionGas;
};
// rpmMean is the mean addRpmSample gave.
sDiagLiveTexts diagLiveTexts(const sDiagLiveValues& v, int rpmMean, std::string_view separator);
