// Tables shared by the literal transform and the fast engine. Their values are
// the ones the transform is defined with, so that both paths twiddle alike.
#pragma once

#include <vector>

namespace kivrel {

// sin(2 pi i / n) for i = 0 .. n + n/4 - 1, built by the recurrence the
// transform is defined with (cos(2 pi i / n) is entry i + n/4). n is a power
// of two, at least 4.
void BuildSineTable(int n, double* table);
std::vector<double> SineTable(int n);

// The bit-reversal permutation of 0 .. n-1 (n a power of two).
void BuildBitReversal(int n, int* rev);

// True for 1, 2, 4, ... up to 2^30.
bool IsPowerOfTwo(long n);

// The Hamming window value of sample i of n, as ApplyWindow multiplies it.
double HammingValue(int i, int n);

// The phase PowerAndPhase gives a bin of power above its threshold: atan(y/x)
// moved into (-pi, pi]. A zero y with negative x is +pi whatever its sign.
double PhaseOf(double x, double y);

}  // namespace kivrel
