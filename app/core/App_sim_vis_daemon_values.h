#pragma once

class cDevTarvos;

// One recorded record's values as the replay uses them, in the units the
// capture file holds them (volts, milliseconds, bar, raw numbers).
struct sReplaySample {
    float time = 0;          // milliseconds since the recording started
    float currFuel = 0;
    float status1 = 0;
    float rpm = 0;
    float tps = 0;           // volts
    float petInjTime = 0;    // milliseconds
    float gasInjTime = 0;    // milliseconds
    float gasPress = 0;      // bar
    float lambda = 0;        // volts
    float railTemp = 0;
    float reducerTemp = 0;
    float accuVoltage = 0;   // raw, 0.1 V steps
    float ecuTemp = 0;
    float shortTrim = 0;
    float longTrim = 0;
};

// Stores a sample into the display branch of a tree whose lock the caller
// holds, present nodes or not. Each value is scaled back to the node's raw
// unit in single precision, truncated toward zero and stored in the node's
// width (its low bits; signed nodes as two's complement). The pressure is
// halved when config.pressSensor.sensorType is 3, as the recording doubled it.
void storeReplaySample(cDevTarvos& tree, const sReplaySample& sample);

// The low 32 bits of the integer part (toward zero) of v; 0 for a value that
// is not finite.
unsigned truncatedLowBits(float v);
