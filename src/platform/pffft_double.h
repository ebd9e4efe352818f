#pragma once

// Our own double-precision FFT with the call shape of the PFFFT library the filter designs were written
// against: a setup per size, ordered (natural-order) unnormalised transforms, 32-byte aligned buffers.
// Complex transforms of power-of-two sizes are what the designs use.

#include <cstddef>

extern "C" {

typedef enum { PFFFT_FORWARD = 0, PFFFT_BACKWARD = 1 } pffft_direction_t;
typedef enum { PFFFT_REAL = 0, PFFFT_COMPLEX = 1 } pffft_transform_t;

typedef struct PFFFTD_Setup PFFFTD_Setup;

// N complex points, N a power of two up to 2^28; null for anything else, for PFFFT_REAL (no real
// transform exists here) or when memory runs out. Setting up allocates; transforming never does.
PFFFTD_Setup* pffftd_new_setup(int N, pffft_transform_t transform);
void pffftd_destroy_setup(PFFFTD_Setup* setup);

// Complex data are interleaved (re, im) pairs. Forward is sum x[j] e^{-2 pi i jk/N}, backward the same
// with e^{+2 pi i jk/N}; neither scales. input and output may be the same buffer; work (as many doubles
// as the data, or null) is accepted for the call shape and left untouched.
void pffftd_transform_ordered(PFFFTD_Setup* setup, double const* input, double* output, double* work,
                              pffft_direction_t direction);

// Two extensions of our own for transforms of a few points padded with zeros, or of which a few points
// are read, as the minimum-phase designs make (a 1024-tap design transforms 2^17 points):
// The transform of the `count` (<= N) complex points at input followed by zeros, into output, which must
// not overlap input. Each value equals pffftd_transform_ordered's on the zero-padded input, except that
// an exact zero may have the other sign; the stages that would only copy an input across zeros are
// skipped.
void pffftd_transform_of_leading(PFFFTD_Setup* setup, double const* input, std::size_t count, double* output,
                                 pffft_direction_t direction);
// The transform of the N points at data in place, of which only the first `count` complex points are
// made, with pffftd_transform_ordered's bits; the others are left undefined.
void pffftd_transform_to_leading(PFFFTD_Setup* setup, double* data, std::size_t count, pffft_direction_t direction);

void* pffftd_aligned_malloc(std::size_t bytes);
void pffftd_aligned_free(void* p);
}
