#pragma once

// The programs' bodies and the blocks they are built from are forced inline: each unit's dispatch then
// runs a program as one straight-line body, a jump away, with its context in registers, which measured
// 10 to 40 % faster than leaving the choice to the compiler.
//
// The tests instantiate those bodies again with readers and contexts that record every read and store.
// Forced inline, each such instantiation of a unit's dispatch becomes one function of every program,
// which took the compiler minutes and gigabytes per file; a test build may define QELM_PROGRAM_INLINE
// empty and leave the inlining to the compiler, since the arithmetic is the same either way.
#ifndef QELM_PROGRAM_INLINE
#define QELM_PROGRAM_INLINE gnu::always_inline
#endif
