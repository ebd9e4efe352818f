#pragma once

// Reuse of the minimum-phase designs' FFT setups and buffer across the designs of one preparation.

#include <memory>

namespace qelm {

struct design_resources;

// While one is alive on a thread, the minimum-phase designs made there (design_lowpass_fir) keep their
// FFT setups and their buffer between designs instead of making and freeing them each time, and a
// design asked for again is copied from the first: a preparation that makes many designs holds one for
// its duration. It keeps a setup for every transform size met (about 32 bytes per point), one buffer
// for the largest (16 bytes per point) and the taps of the designs made, up to 2^20 of them; all freed
// with it. A 1024-tap design meets 2^17 points, a 2048-tap one 2^18 (12 MiB of setup and buffer). A
// workspace made while another is alive on the thread leaves the outer one in charge. The taps are the
// same bits with or without one. Not for the audio thread.
class fir_design_workspace {
public:
    fir_design_workspace() noexcept;
    ~fir_design_workspace();
    fir_design_workspace(fir_design_workspace const&) = delete;
    fir_design_workspace& operator=(fir_design_workspace const&) = delete;

private:
    friend void design_lowpass_fir(float*, unsigned, float, float, float, bool);
    // Made by the first design that needs it.
    design_resources& resources();

    std::unique_ptr<design_resources> resources_;
};

} // namespace qelm
