#pragma once

// The engine's test files compile a few to a unit, so what they share is defined once, here.
namespace enginetest
{
inline constexpr double pi = 3.14159265358979323846;
inline constexpr double fs = 48000.0;
} // namespace enginetest
