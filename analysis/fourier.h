// Numeric primitives of the analysis: the complex transform on separate real
// and imaginary arrays, the analysis windows, power and phase, and the
// conversion of a power array to normalised decibels.
#pragma once

namespace kivrel {

enum WindowKind : int { kWindowHamming = 1, kWindowHann = 2, kWindowBlackman = 3 };

// Radix-2 transform of n (a power of two) points in place. The forward
// transform is scaled by 1/n, the inverse is not. Returns 0, or 1 when the
// working tables cannot be had, or 2 when n is not a power of two (the arrays
// are then unchanged).
int Fft(double* real, double* imag, int n, int inverse);

// Multiplies samples by the window; returns 0, or kind - 3 for an unknown kind
// (samples unchanged).
int ApplyWindow(double* samples, int n, int kind);

// power = re^2 + im^2 and phase in (-pi, pi] for all n entries; binCount = n / 2.
void PowerAndPhase(const double* real, const double* imag, double* power, double* phase, int n, int* binCount);

// Normalises power to its maximum (in place) and writes 20 log10 of it to db;
// zero entries get the level of the smallest positive entry.
void PowerToDb(double* power, double* db, int count);

}  // namespace kivrel
