#pragma once
/// The tone operation as the dialogue uses it: one tone of a frequency for a number of clock ticks.

#include "errors/call_site.hpp"

namespace zentu::console {

class ToneRequests {
public:
    virtual ~ToneRequests() = default;
    /// Queues a tone; returns once it is queued (the tone plays in the background).
    virtual void sound(double frequency_hz, double duration_ticks, CallSite site = {}) = 0;
};

}  // namespace zentu::console
