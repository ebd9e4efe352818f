#pragma once

// The programs' bodies and the blocks they are built from are forced inline into their program's
// device-sample loop (emulations/runner_frame.h, `program_samples`): a program then runs a block as one
// straight-line loop with its context in registers, which measured 10 to 40 % faster than leaving the
// choice to the compiler. Nothing joins two programs: each program's loop is a function of its own, and
// the runners choose the loop once per block. (Forced into one per-sample switch of every program, each
// unit's dispatch was one enormous function, which the optimiser took minutes over.)
//
// The tests instantiate those bodies again with readers and contexts that record every read and store,
// choosing the program per device sample through a table of one function per program; a test build may
// define QELM_PROGRAM_INLINE empty and leave the inlining to the compiler, since the arithmetic is the
// same either way.
#ifndef QELM_PROGRAM_INLINE
#define QELM_PROGRAM_INLINE gnu::always_inline
#endif
