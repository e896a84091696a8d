// The autoregressive model of a stretch of music and the banded solve of its interpolation:
// the normal equations of a gap in a signal that follows such a model are a banded symmetric
// positive definite system, Toeplitz in the model plus a diagonal of observation weights, which
// its Cholesky factor in band storage solves in time linear in the gap's length.
#pragma once

namespace declick {

// The autocorrelation r[0..order] of x[0..count), summed in a fixed order (four partial sums
// over the index modulo 4, added pairwise), so that every build gives the same bits. Adds to r.
void addAutocorrelation(const double* x, int count, int order, double* r) noexcept;

// The prediction errors of the filter a[0..order] (a[0] = 1) over count samples: forward,
// out[i] = x[i] + sum a[k] x[i - k] (x has order samples before it), and backward, out[i] =
// x[i] + sum a[k] x[i + k] (and after it). Each sum runs in the order of k whatever the build
// vectorises.
void forwardErrors(const double* x, int count, const double* a, int order, double* out) noexcept;
void backwardErrors(const double* x, int count, const double* a, int order, double* out) noexcept;

// The prediction-error filter a[0..order] (a[0] = 1, e[n] = sum a[k] x[n-k]) of the
// autocorrelation r by the Levinson-Durbin recursion, and the error power it leaves. A recursion
// whose error power would fall to zero or below stops there and leaves the higher coefficients
// zero. Returns a negative value when r[0] is not a positive finite number: no model.
double levinson(const double* r, int order, double* a) noexcept;

// The autocorrelation of the coefficients: ra[d] = sum a[k] a[k + d], d = 0..order.
void coefficientCorrelation(const double* a, int order, double* ra) noexcept;

// The Cholesky factor of (T + diag(extra)) below into `band`, and a solve with it (for further
// right-hand sides of the same matrix); false where solveBanded() would fail.
bool factorBanded(const double* ra, int order, const double* extra, int m, double* band) noexcept;
bool solveFactored(const double* band, int order, int m, const double* b, double* x) noexcept;

// Solves (T + diag(extra)) x = b for the m x m symmetric matrix whose entry (i, j) is
// ra[|i - j|] within the band |i - j| <= order and zero outside, by its Cholesky factor kept in
// `band` (room for m * (order + 1) values). Returns false, with x unspecified, when the matrix
// is not numerically positive definite or a value is not finite.
bool solveBanded(const double* ra, int order, const double* extra, const double* b, int m,
                 double* band, double* x) noexcept;

} // namespace declick
