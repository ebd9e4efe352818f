#include "effects/modulation/pitch_rubberband.h"

#include <rubberband/RubberBandStretcher.h>

namespace qelm {

rubberband_engine::rubberband_engine() noexcept = default;
rubberband_engine::~rubberband_engine() = default;

void rubberband_engine::build(std::uint32_t rate, std::uint32_t options, std::size_t largest_chunk)
{
    stretcher_.reset();
    // Outside the rates the library supports, the stretcher runs at the nearest one: its ratios are
    // ratios of the rate, so the pitch comes out right, only its windows are longer or shorter in time.
    std::size_t const supported = std::clamp(rate, lowest_rate, highest_rate);
    stretcher_ = std::make_unique<RubberBand::RubberBandStretcher>(
        supported, 2, static_cast<RubberBand::RubberBandStretcher::Options>(options), 1.0, 1.0);
    stretcher_->setMaxProcessSize(largest_chunk);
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
