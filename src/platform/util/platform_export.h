/*
 * Exports the marked symbols from the shared library (GCC/Clang visibility).
 */
#pragma once

#define KV_PLATFORM_EXPORT __attribute__((visibility("default")))
