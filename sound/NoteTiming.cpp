#include "sound/NoteTiming.h"

#include <algorithm>
#include <cmath>

namespace tp {

FrameStamper::FrameStamper(double samplesPerFrame, int periodSamples)
    : samplesPerFrame_(samplesPerFrame), periodSamples_(periodSamples) {}

void FrameStamper::Anchor(int32_t frame, int64_t taken) {
    anchored_ = true;
    anchorFrame_ = frame;
    anchorSample_ = taken + StartingLead();
    windowStart_ = frame;
    leastLead_ = std::numeric_limits<int64_t>::max();
}

int64_t FrameStamper::Stamp(int32_t frame, int64_t taken) {
    if (anchored_ && frame == lastFrame_) return lastStamp_;
    int64_t stamp = 0;
    if (anchored_) {
        const double frames = static_cast<double>(static_cast<int64_t>(frame) - anchorFrame_);
        stamp = anchorSample_ + std::llround(frames * samplesPerFrame_);
    }
    const int64_t lead = stamp - taken;
    if (!anchored_ || lead < 0 || lead > MostLead()) {
        // The first frame, a frame the renderer already passed (the output
        // just opened, the emulation stalled, a state of an earlier frame),
        // or one far ahead: from here on, frames count from this one.
        Anchor(frame, taken);
        stamp = anchorSample_;
    } else {
        leastLead_ = std::min(leastLead_, lead);
        if (frame - windowStart_ >= kWindowFrames || frame < windowStart_) {
            // The least lead of a window shows how much of it was needed:
            // nearly none left, the anchor moves later; much more than the
            // margin, earlier; a little at a time either way. This also
            // follows a sound card whose clock runs apart from the frames'.
            int64_t step = 0;
            if (leastLead_ < kMarginSamples / 2) step = std::max(leastLead_ - kMarginSamples, -MostStep());
            else if (leastLead_ > 2 * kMarginSamples) step = std::min((leastLead_ - kMarginSamples) / 2, MostStep());
            anchorSample_ -= step;
            stamp -= step;
            windowStart_ = frame;
            leastLead_ = std::numeric_limits<int64_t>::max();
        }
    }
    stamp = std::max(stamp, lastStamp_);
    lastFrame_ = frame;
    lastStamp_ = stamp;
    return stamp;
}

}  // namespace tp
