/*
 * Numerical kernels for autoregressive modelling: an autocorrelation that adds into its output,
 * forward and backward prediction errors of a filter, Levinson-Durbin fitting of that filter, the
 * autocorrelation of its coefficients, and a banded Cholesky factor and solve. The declicker
 * chains them: autocorrelation into r, levinson turns r into a, coefficientCorrelation turns a
 * into ra, and ra goes to solveBanded. The functions share no state. Sums run in fixed orders of
 * explicit SSE2 partial sums, so results do not depend on how the build vectorises.
 */
#include "autoregression.h"

#include <cmath>

#include <emmintrin.h>

namespace declick {

namespace {

bool finite(double v) noexcept {
    // False for NaN and both infinities, since inf - inf is NaN; true for every finite value.
    return v - v == 0.0;
}

} // namespace

void addAutocorrelation(const double* x, int count, int order, double* r) noexcept {
    // Four partial sums over the index modulo 4, in the two lanes of two SSE2 registers, added
    // pairwise at the end: (s0 + s1) + (s2 + s3). Two lags at a time share the loads of x[i].
    const auto finish = [](__m128d s01, __m128d s23, const double* x0, const double* xk, int i,
                           int n) {
        double s[4];
        _mm_storeu_pd(s, s01);
        _mm_storeu_pd(s + 2, s23);
        for (; i < n; ++i) {
            s[0] += x0[i] * xk[i];
        }
        return (s[0] + s[1]) + (s[2] + s[3]);
    };
    int k = 0;
    // Lags go in pairs while both k and k + 1 are wanted and k + 1 still has at least one pair of
    // samples; the loop below takes a lag left over.
    for (; k + 1 <= order && k + 1 < count; k += 2) {
        const int n1 = count - k - 1; // the pairs of lag k + 1; lag k has one more
        const double* xa = x + k;
        const double* xb = x + k + 1;
        __m128d a01 = _mm_setzero_pd();
        __m128d a23 = _mm_setzero_pd();
        __m128d b01 = _mm_setzero_pd();
        __m128d b23 = _mm_setzero_pd();
        int i = 0;
        for (; i + 4 <= n1; i += 4) {
            const __m128d x01 = _mm_loadu_pd(x + i);
            const __m128d x23 = _mm_loadu_pd(x + i + 2);
            a01 = _mm_add_pd(a01, _mm_mul_pd(x01, _mm_loadu_pd(xa + i)));
            a23 = _mm_add_pd(a23, _mm_mul_pd(x23, _mm_loadu_pd(xa + i + 2)));
            b01 = _mm_add_pd(b01, _mm_mul_pd(x01, _mm_loadu_pd(xb + i)));
            b23 = _mm_add_pd(b23, _mm_mul_pd(x23, _mm_loadu_pd(xb + i + 2)));
        }
        // Lag k goes on in blocks of four where its one extra pair allows.
        int ia = i;
        // After the shared loop i is a multiple of 4 with i + 4 > n1, so lag k, with count - k
        // pairs, can fit one more block only when exactly four remain. For count = 12, k = 0: n1 =
        // 11, i stops at 8, and 8 + 4 <= 12 adds the block. This gives lag 0 the same sum order as
        // the single-lag loop.
        if (ia + 4 <= count - k) {
            a01 = _mm_add_pd(a01, _mm_mul_pd(_mm_loadu_pd(x + ia), _mm_loadu_pd(xa + ia)));
            a23 = _mm_add_pd(a23, _mm_mul_pd(_mm_loadu_pd(x + ia + 2), _mm_loadu_pd(xa + ia + 2)));
            ia += 4;
        }
        // Both lags add into r rather than overwrite it, so the caller must clear r first.
        r[k] += finish(a01, a23, x, xa, ia, count - k);
        r[k + 1] += finish(b01, b23, x, xb, i, n1);
    }
    for (; k <= order && k < count; ++k) {
        const int n = count - k;
        __m128d s01 = _mm_setzero_pd();
        __m128d s23 = _mm_setzero_pd();
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            s01 = _mm_add_pd(s01, _mm_mul_pd(_mm_loadu_pd(x + i), _mm_loadu_pd(x + i + k)));
            s23 = _mm_add_pd(s23, _mm_mul_pd(_mm_loadu_pd(x + i + 2), _mm_loadu_pd(x + i + 2 + k)));
        }
        r[k] += finish(s01, s23, x, x + k, i, n);
    }
}

void forwardErrors(const double* __restrict x, int count, const double* a, int order,
                   double* __restrict out) noexcept {
    for (int i = 0; i < count; ++i) {
        out[i] = x[i];
    }
    for (int k = 1; k <= order; ++k) {
        const double ak = a[k];
        // Reads x[-order .. -1], so the caller must supply order valid samples before x.
        const double* xk = x - k;
        for (int i = 0; i < count; ++i) {
            out[i] += ak * xk[i];
        }
    }
}

void backwardErrors(const double* __restrict x, int count, const double* a, int order,
                    double* __restrict out) noexcept {
    for (int i = 0; i < count; ++i) {
        out[i] = x[i];
    }
    for (int k = 1; k <= order; ++k) {
        const double ak = a[k];
        // Reads up to x[count - 1 + order], so order valid samples must follow the last one.
        const double* xk = x + k;
        for (int i = 0; i < count; ++i) {
            out[i] += ak * xk[i];
        }
    }
}

double levinson(const double* r, int order, double* a) noexcept {
    // Coefficients above a stopping order stay zero from this clearing.
    for (int k = 0; k <= order; ++k) {
        a[k] = 0.0;
    }
    a[0] = 1.0;
    if (!(r[0] > 0.0) || !finite(r[0])) {
        return -1.0;
    }
    double error = r[0];
    for (int i = 1; i <= order; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j) {
            acc += a[j] * r[i - j];
        }
        // Reflection coefficient of order i. For r = {1, 0.5} and order 1: acc = 0.5, k = -0.5,
        // next = 0.75, leaving a = {1, -0.5} and a return of 0.75.
        const double k = -acc / error;
        const double next = error * (1.0 - k * k);
        // A negative or zero next error means |k| >= 1. Stopping here keeps the filter of order i
        // - 1 and returns its error.
        if (!(next > 0.0) || !finite(k)) {
            break;
        }
        // a[j] += k a[i - j] for j = 1..i-1, in pairs from both ends so that nothing is read
        // after it was written.
        for (int j = 1, l = i - 1; j <= l; ++j, --l) {
            const double aj = a[j];
            const double al = a[l];
            a[j] = aj + k * al;
            // The middle element of an odd span is its own partner and is updated once.
            if (j != l) {
                a[l] = al + k * aj;
            }
        }
        a[i] = k;
        error = next;
    }
    return error;
}

void coefficientCorrelation(const double* a, int order, double* ra) noexcept {
    for (int d = 0; d <= order; ++d) {
        double s = 0.0;
        // With a[0] = 1 and a = {1, -0.5}: ra[0] = 1.25, ra[1] = -0.5.
        for (int k = 0; k + d <= order; ++k) {
            s += a[k] * a[k + d];
        }
        ra[d] = s;
    }
}

bool factorBanded(const double* ra, int order, const double* extra, int m, double* band) noexcept {
    // The band cannot be wider than the matrix, so a short gap uses bw = m - 1 even when order is
    // larger.
    const int bw = order < m - 1 ? order : m - 1;
    const int stride = bw + 1;
    // Row i of the factor L holds L[i][i - bw .. i] at band[i * stride + (j - i + bw)].
    for (int i = 0; i < m; ++i) {
        double* li = band + i * stride;
        const int jFirst = i - bw > 0 ? i - bw : 0;
        for (int j = jFirst; j <= i; ++j) {
            const double* lj = band + j * stride;
            double s = ra[i - j];
            if (i == j) {
                s += extra[i];
            }
            // The dot product of the rows so far, in the two lanes of an SSE2 register.
            const int kFirst = (j - bw > jFirst) ? j - bw : jFirst;
            const double* pi = li + (kFirst - i + bw);
            const double* pj = lj + (kFirst - j + bw);
            const int length = j - kFirst;
            __m128d acc = _mm_setzero_pd();
            int k = 0;
            for (; k + 2 <= length; k += 2) {
                acc = _mm_add_pd(acc, _mm_mul_pd(_mm_loadu_pd(pi + k), _mm_loadu_pd(pj + k)));
            }
            double lanes[2];
            _mm_storeu_pd(lanes, acc);
            double dot = lanes[0] + lanes[1];
            if (k < length) {
                dot += pi[k] * pj[k];
            }
            s -= dot;
            if (i == j) {
                // A non-positive or non-finite pivot means the matrix is not numerically positive
                // definite. Here the factor stops and band is left partly written.
                if (!(s > 0.0) || !finite(s)) {
                    return false;
                }
                li[bw] = std::sqrt(s);
            } else {
                // lj[bw] is row j's diagonal, set when row j was finished, because j < i here.
                li[j - i + bw] = s / lj[bw];
            }
        }
    }
    return true;
}

bool solveFactored(const double* band, int order, int m, const double* b, double* x) noexcept {
    const int bw = order < m - 1 ? order : m - 1;
    const int stride = bw + 1;
    // L z = b, then L^T x = z.
    for (int i = 0; i < m; ++i) {
        const double* li = band + i * stride;
        const int jFirst = i - bw > 0 ? i - bw : 0;
        double s = b[i];
        for (int j = jFirst; j < i; ++j) {
            // z is built in x itself, so x must not alias b.
            s -= li[j - i + bw] * x[j];
        }
        x[i] = s / li[bw];
    }
    for (int i = m - 1; i >= 0; --i) {
        const int jLast = i + bw < m - 1 ? i + bw : m - 1;
        double s = x[i];
        for (int j = i + 1; j <= jLast; ++j) {
            // L^T(i, j) is L(j, i), read from row j of the band.
            s -= band[j * stride + (i - j + bw)] * x[j];
        }
        x[i] = s / band[i * stride + bw];
        // Only the second pass checks finiteness. A non-finite z value still reaches x through the
        // sums of this pass.
        if (!finite(x[i])) {
            return false;
        }
    }
    return true;
}

bool solveBanded(const double* ra, int order, const double* extra, const double* b, int m,
                 double* band, double* x) noexcept {
    // The short-circuit solves only when the factor succeeded.
    return factorBanded(ra, order, extra, m, band) && solveFactored(band, order, m, b, x);
}

} // namespace declick
