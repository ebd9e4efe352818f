#include "effects/modulation/pitch_rubberband.h"

#include <rubberband/RubberBandStretcher.h>

namespace qelm {

rubberband_engine::rubberband_engine() noexcept = default;
rubberband_engine::~rubberband_engine() = default;

void rubberband_engine::build(std::uint32_t rate, std::uint32_t options, std::size_t largest_chunk,
                              double lowest_scale)
{
    stretcher_.reset();
    // Outside the rates the library supports, the stretcher runs at the nearest one: its ratios are
    // ratios of the rate, so the pitch comes out right, only its windows are longer or shorter in time.
    std::size_t const supported = std::clamp(rate, lowest_rate, highest_rate);
    stretcher_ = std::make_unique<RubberBand::RubberBandStretcher>(
        supported, 2, static_cast<RubberBand::RubberBandStretcher::Options>(options), 1.0, 1.0);
    stretcher_->setMaxProcessSize(largest_chunk);
    // The stretcher sizes its windows, its input and output buffers and the window shapes and
    // transforms it keeps for the pitch scale in force, and a new scale that needs more grows them
    // (never shrinks them): the lower the scale, the more. Three octaves down it wants windows twice as
    // long at 32 to 48 kHz and four times at 22.05 kHz and below (whose shapes and transforms it makes
    // only then), and an output buffer over four times as large, each of which it would otherwise
    // allocate, and copy its audio into, on the audio thread. Taken to the lowest scale and back before
    // any audio, it has them all. Nothing is processed meanwhile, and the reset that follows empties
    // what the stretcher holds, as for a new stretcher: its output is a new one's, bit for bit. (Audio
    // through the stretcher at other scales would prepare its resampler too, but the resampler keeps
    // what it last held across a reset, and the output would change.)
    stretcher_->setPitchScale(lowest_scale);
    stretcher_->setPitchScale(1.0);
    stretcher_->reset();
}

void rubberband_engine::set_pitch_scale(double scale)
{
    if (!stretcher_)
        return;
    stretcher_->setPitchScale(scale);
}

void rubberband_engine::set_phase_option(std::uint32_t option)
{
    if (!stretcher_)
        return;
    stretcher_->setPhaseOption(static_cast<RubberBand::RubberBandStretcher::Options>(option));
}

void rubberband_engine::set_transients_option(std::uint32_t option)
{
    if (!stretcher_)
        return;
    stretcher_->setTransientsOption(static_cast<RubberBand::RubberBandStretcher::Options>(option));
}

void rubberband_engine::set_formant_option(std::uint32_t option)
{
    if (!stretcher_)
        return;
    stretcher_->setFormantOption(static_cast<RubberBand::RubberBandStretcher::Options>(option));
}

std::uint32_t rubberband_engine::preferred_start_pad() const
{
    if (!stretcher_)
        return 0;
    return static_cast<std::uint32_t>(stretcher_->getPreferredStartPad());
}

std::uint32_t rubberband_engine::start_delay() const
{
    if (!stretcher_)
        return 0;
    return static_cast<std::uint32_t>(stretcher_->getStartDelay());
}

std::size_t rubberband_engine::samples_required() const
{
    return stretcher_->getSamplesRequired();
}

void rubberband_engine::process(float const* const* input, std::size_t frames)
{
    stretcher_->process(input, frames, false);
}

std::size_t rubberband_engine::available() const
{
    int const frames = stretcher_->available();
    return frames > 0 ? static_cast<std::size_t>(frames) : 0;
}

std::size_t rubberband_engine::retrieve(float* const* output, std::size_t frames)
{
    return stretcher_->retrieve(output, frames);
}

} // namespace qelm
