// The 8-point passes of the JPEG inverse transform, written once over an
// Idct record (jpegsequential.cpp): Lane one input, Halves one sum, Pair(a,
// b) the constants of a pair product, Madd(a, b, k) the sums a x k.first +
// b x k.second, Add and Sub of sums. No include guard: jpegsequential.cpp
// includes this once for the baseline records and once inside its AVX2
// region, so that each copy is compiled for its instruction set.

// out[i] receives the sums of result i.
template <class I>
inline void IdctLanes(const typename I::Lane* v, typename I::Halves* out) {
    using Halves = typename I::Halves;
    const Halves t2 = I::Madd(v[2], v[6], I::Pair(4433, -10704));
    const Halves t3 = I::Madd(v[2], v[6], I::Pair(10703, 4433));
    const Halves t0 = I::Madd(v[0], v[4], I::Pair(8192, 8192));
    const Halves t1 = I::Madd(v[0], v[4], I::Pair(8192, -8192));
    const Halves t10 = I::Add(t0, t3), t13 = I::Sub(t0, t3), t11 = I::Add(t1, t2), t12 = I::Sub(t1, t2);
    const Halves o0 = I::Add(I::Madd(v[7], v[1], I::Pair(-11363, 2260)), I::Madd(v[3], v[5], I::Pair(-6436, 9633)));
    const Halves o1 = I::Add(I::Madd(v[5], v[3], I::Pair(2261, -11362)), I::Madd(v[1], v[7], I::Pair(6437, 9633)));
    const Halves o2 = I::Add(I::Madd(v[3], v[5], I::Pair(-2259, -11362)), I::Madd(v[7], v[1], I::Pair(-6436, 9633)));
    const Halves o3 = I::Add(I::Madd(v[1], v[7], I::Pair(11363, 2260)), I::Madd(v[5], v[3], I::Pair(6437, 9633)));
    out[0] = I::Add(t10, o3);
    out[7] = I::Sub(t10, o3);
    out[1] = I::Add(t11, o2);
    out[6] = I::Sub(t11, o2);
    out[2] = I::Add(t12, o1);
    out[5] = I::Sub(t12, o1);
    out[3] = I::Add(t13, o0);
    out[4] = I::Sub(t13, o0);
}
