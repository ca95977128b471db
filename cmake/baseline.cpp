// SPDX-License-Identifier: ISC
// Compiled with utter's own options for the machine it is built for, and
// fails where they, or the compiler's defaults, would let utter use what the
// oldest processor of that machine's release lacks. Under qemu the tests
// catch only what utter runs; this catches what the compiler may emit.
#if defined(UTTER_MACHINE_x86_64)
#if defined(__SSE3__) || defined(__POPCNT__) || defined(__BMI__) || defined(__LZCNT__) ||          \
    defined(__MOVBE__) || defined(__F16C__) || defined(__FMA__) || defined(__AVX__)
#error "built for a later processor than the first x86-64 ones (x86-64 v1)"
#endif
#elif defined(UTTER_MACHINE_i686)
#if defined(__SSE__) || defined(__3dNOW__)
#error "built for a later processor than the Pentium II"
#endif
#elif defined(UTTER_MACHINE_aarch64)
#if defined(__ARM_FEATURE_ATOMICS) || defined(__ARM_FEATURE_QRDMX) || __ARM_ARCH > 8
#error "built for a later processor than ARMv8.0, the Cortex-A53"
#endif
#elif defined(UTTER_MACHINE_arm)
#if __ARM_ARCH > 5 || __ARM_ARCH_ISA_THUMB > 1
#error "built for a later processor than ARMv5TE"
#endif
#elif defined(UTTER_MACHINE_ppc64le)
#if defined(_ARCH_PWR9)
#error "built for a later processor than the POWER8"
#endif
#endif
