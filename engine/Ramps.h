#pragma once

#include <cmath>
#include <cstdint>

// Parameter smoothers. The owner's prepare sets length (samples); the last step of a ramp
// lands exactly on its target so that steady values compare equal afterwards.

// The stepping shared by both smoothers; Self supplies begin (t), which sets its rate towards t,
// and advance (), the value one step on.
template <typename Self>
struct RampStepping
{
    void setTarget (float t) noexcept
    {
        auto& r = self();
        if (t == r.target)
            return;
        r.target = t;
        if (r.length > 0)
        {
            r.remaining = r.length;
            r.begin (t);
        }
        else
        {
            r.current = t;
            r.remaining = 0;
        }
    }

    float next() noexcept
    {
        auto& r = self();
        if (r.remaining < 1)
            return r.target;
        r.current = r.remaining-- == 1 ? r.target : r.advance();
        return r.current;
    }

    void jump (float value) noexcept
    {
        auto& r = self();
        r.current = r.target = value;
        r.remaining = 0;
    }

private:
    Self& self() noexcept { return static_cast<Self&> (*this); }
};

// Moves linearly in the value's own unit.
struct LinearRamp : RampStepping<LinearRamp>
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int32_t remaining = 0;
    int32_t length = 0;

    LinearRamp() = default;
    explicit LinearRamp (float value) noexcept : current (value), target (value) {}

    void begin (float t) noexcept { step = (t - current) / (float) length; }
    float advance() const noexcept { return current + step; }
};

// Moves a positive gain at a constant rate in dB (multiplicative steps).
struct GainRamp : RampStepping<GainRamp>
{
    float current = 1.0f;
    float target = 1.0f;
    float factor = 1.0f;
    int32_t remaining = 0;
    int32_t length = 0;

    GainRamp() = default;
    explicit GainRamp (float value) noexcept : current (value), target (value) {}

    void begin (float t) noexcept { factor = std::exp ((std::log (t) - std::log (current)) / (float) length); }
    float advance() const noexcept { return current * factor; }
};
