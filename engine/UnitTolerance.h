#pragma once

#include "engine/EngineSettings.h"

#include <cstdint>

// The component tolerances of one emulated unit: ten small deviations per channel. The opto cell
// takes deviations 0..4, the character chain 5..9.
struct UnitTolerance
{
    static constexpr int numValues = 10;

    // Consumers in the character chain.
    static constexpr int tubeBiasA = 5;
    static constexpr int tubeBiasB = 6;
    static constexpr int inputTransformer = 7;  // input and detector transformers, input coupling
    static constexpr int outputTransformer = 8; // output transformers, colour filters, output and dry coupling
    static constexpr int tubeGainDb = 9;

    float deviation[2][numValues] {}; // channel 0 first
};

// Reproducible per serial (1..9999, limited) and mode (0 Off, 1 Light, 2 Vintage; others count as
// Off). Serial 1 is a perfectly matched unit.
UnitTolerance makeUnitTolerance (int unitSerial, int toleranceMode);

// The tolerance the engine stores for a settings record (its mode limited to 0..2 first).
UnitTolerance unitToleranceFor (const EngineSettings& settings);
