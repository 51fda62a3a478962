#pragma once

// Counts global operator new calls made by the calling thread between start and stop.
namespace allocationcounter
{
void start();
long long stop();
} // namespace allocationcounter
