// The vector forms of the row kernels, written once over a register type
// V (128-bit SSE2 or 256-bit AVX2; see kernels_sse2.cpp and
// kernels_avx2.cpp). Pixels are widened to 16-bit lanes, where every
// product of the blend rule fits exactly:
//   c * a / 256                 (c * a) >> 8
//   d * ia / 256                (d * ia) >> 8
//   d * A * ia / 65536          mulhi(d * A, ia), as d * A <= 65025
// and the four cases of the rule become masks, applied from the last case
// to the first so that earlier cases win as in the scalar rule. Pixels
// left over at the end of a row go to the scalar rule.
//
// Include this only in a translation unit of its own, inside an anonymous
// namespace, with V defined there: the code is compiled for one
// instruction set per unit and must not be shared across units.

template <class V>
struct simd_kernels {
    using R = typename V::reg;
    static constexpr size_t pixels = V::bytes / 4;

    static R select(R mask, R a, R b) { return V::or_(V::and_(mask, a), V::andnot(mask, b)); }

    // One half of the registers' pixels in 16-bit lanes: s the colour, d
    // the destination, sa and da their alphas in every lane of a pixel.
    static R blend16(R s, R d, R sa, R da)
    {
        const R k255 = V::set16(255), zero = V::zero();
        const R alpha_lane = V::alpha_lanes();
        const R ia = V::sub16(k255, sa);
        const R part = V::srli16(V::mullo16(s, sa), 8);
        // A = 255: the colour is mixed in, the alpha stays.
        const R opaque_under = select(alpha_lane, d, V::add16(part, V::srli16(V::mullo16(d, ia), 8)));
        // 0 < A < 255 and a > 0.
        const R mixed_alpha = V::add16(sa, V::srli16(V::mullo16(da, ia), 8));
        const R mixed = select(alpha_lane, mixed_alpha, V::add16(part, V::mulhi16(V::mullo16(d, da), ia)));
        R r = select(V::eq16(sa, zero), d, mixed);
        r = select(V::eq16(da, k255), opaque_under, r);
        return select(V::or_(V::eq16(sa, k255), V::eq16(da, zero)), s, r);
    }

    // blend16 where every destination alpha is 255, for the source sv and
    // the destination dv: the second case for every pixel, the first (the
    // source itself) where the source is opaque, and the alpha stays 255.
    // Bytes unpacked into the high half of 16-bit lanes are x * 256, and
    // the high half of (x * 256) * y is x * y / 256 rounded down.
    static R over_opaque(R sv, R dv)
    {
        const R k255 = V::set16(255), zero = V::zero(), alpha_bytes = V::alpha_bytes();
        const R slo = V::unpacklo8(zero, sv), shi = V::unpackhi8(zero, sv);
        const R alo = V::alpha16_lo(sv, slo), ahi = V::alpha16_hi(sv, shi);
        const R lo = V::add16(V::mulhi16(slo, alo), V::mulhi16(V::unpacklo8(zero, dv), V::sub16(k255, alo)));
        const R hi = V::add16(V::mulhi16(shi, ahi), V::mulhi16(V::unpackhi8(zero, dv), V::sub16(k255, ahi)));
        const R mixed = V::or_(V::packus16(lo, hi), alpha_bytes);
        return V::select8(V::eq32(V::and_(sv, alpha_bytes), alpha_bytes), sv, mixed);
    }

    static void blend_pixels(uint8_t* d, const uint8_t* s, size_t n, const kernel_set& scalar)
    {
        const R zero = V::zero();
        size_t i = 0;
        for (; i + pixels <= n; i += pixels) {
            const R sv = V::load(s + i * 4);
            // An opaque source replaces the destination wholly.
            if (V::all_opaque(sv)) {
                V::store(d + i * 4, sv);
                continue;
            }
            const R dv = V::load(d + i * 4);
            if (V::all_opaque(dv)) {
                // An opaque destination, the usual case: the first two
                // cases only. A transparent source takes each colour byte
                // c to floor(c * 255 / 256), which is c - 1 but 0 for 0.
                if (V::all_transparent(sv))
                    V::store(d + i * 4, V::subs8(dv, V::colour_ones()));
                else
                    V::store(d + i * 4, over_opaque(sv, dv));
                continue;
            }
            const R slo = V::unpacklo8(sv, zero), shi = V::unpackhi8(sv, zero);
            const R dlo = V::unpacklo8(dv, zero), dhi = V::unpackhi8(dv, zero);
            const R lo = blend16(slo, dlo, V::broadcast_alpha16(slo), V::broadcast_alpha16(dlo));
            const R hi = blend16(shi, dhi, V::broadcast_alpha16(shi), V::broadcast_alpha16(dhi));
            V::store(d + i * 4, V::packus16(lo, hi));
        }
        if (i < n)
            scalar.blend_pixels(d + i * 4, s + i * 4, n - i);
    }

    static void blend_solid(uint8_t* d, size_t n, rgba c, const kernel_set& scalar)
    {
        const R zero = V::zero(), alpha_bytes = V::alpha_bytes();
        const R s = V::pixel16(c), sa = V::set16(c.a);
        const R part = V::srli16(V::mullo16(s, sa), 8), ia = V::set16(255 - c.a);
        const R alpha_lane = V::alpha_lanes();
        size_t i = 0;
        for (; i + pixels <= n; i += pixels) {
            const R dv = V::load(d + i * 4);
            const R dlo = V::unpacklo8(dv, zero), dhi = V::unpackhi8(dv, zero);
            R lo, hi;
            if (V::all_ones8(V::eq8(V::and_(dv, alpha_bytes), alpha_bytes))) {
                // Every pixel opaque, the usual case: only the second case applies.
                lo = select(alpha_lane, dlo, V::add16(part, V::srli16(V::mullo16(dlo, ia), 8)));
                hi = select(alpha_lane, dhi, V::add16(part, V::srli16(V::mullo16(dhi, ia), 8)));
            } else {
                lo = blend16(s, dlo, sa, V::broadcast_alpha16(dlo));
                hi = blend16(s, dhi, sa, V::broadcast_alpha16(dhi));
            }
            V::store(d + i * 4, V::packus16(lo, hi));
        }
        if (i < n)
            scalar.blend_solid(d + i * 4, n - i, c);
    }

    // Alpha bytes only: a coverage s over an alpha d.
    static R cover16(R s, R d)
    {
        const R k255 = V::set16(255), zero = V::zero();
        R r = V::add16(s, V::srli16(V::mullo16(d, V::sub16(k255, s)), 8));
        r = select(V::eq16(s, zero), d, r);
        r = select(V::eq16(d, k255), k255, r);
        return select(V::or_(V::eq16(s, k255), V::eq16(d, zero)), s, r);
    }

    static void cover(uint8_t* d, ptrdiff_t d_stride, const uint8_t* s, ptrdiff_t s_stride, size_t n, size_t rows,
        const kernel_set& scalar)
    {
        const R zero = V::zero();
        const size_t whole = n - n % V::bytes;
        for (size_t r = 0; r < rows; r++, d += d_stride, s += s_stride) {
            for (size_t i = 0; i < whole; i += V::bytes) {
                const R sv = V::load(s + i), dv = V::load(d + i);
                // Where either is 0 the result is the other one; glyphs
                // seldom overlap, so this is nearly every byte.
                if (V::all_ones8(V::or_(V::eq8(sv, zero), V::eq8(dv, zero)))) {
                    V::store(d + i, V::or_(sv, dv));
                    continue;
                }
                const R lo = cover16(V::unpacklo8(sv, zero), V::unpacklo8(dv, zero));
                const R hi = cover16(V::unpackhi8(sv, zero), V::unpackhi8(dv, zero));
                V::store(d + i, V::packus16(lo, hi));
            }
            if (whole < n)
                scalar.cover(d + whole, 0, s + whole, 0, n - whole, 1);
        }
    }

    // The lanes of a line walk, V::bytes / 4 to a register.
    static void line_offsets(int32_t* out, size_t groups, line_lanes* s)
    {
        constexpr int regs = line_lanes::count / (V::bytes / 4);
        R offset[regs], frac[regs];
        for (int r = 0; r < regs; r++) {
            offset[r] = V::load(reinterpret_cast<const uint8_t*>(s->offset) + r * V::bytes);
            frac[r] = V::load(reinterpret_cast<const uint8_t*>(s->frac) + r * V::bytes);
        }
        const R rem = V::set32(s->rem), two_major = V::set32(s->two_major), last = V::set32(s->two_major - 1);
        const R step = V::set32(s->step), minor_step = V::set32(s->minor_step);
        for (size_t g = 0; g < groups; g++, out += line_lanes::count) {
            for (int r = 0; r < regs; r++) {
                V::store(reinterpret_cast<uint8_t*>(out) + r * V::bytes, offset[r]);
                // frac + rem stays below 2^31, so the signed comparison holds.
                const R f = V::add32(frac[r], rem);
                const R carry = V::gt32(f, last);
                frac[r] = V::sub32(f, V::and_(carry, two_major));
                offset[r] = V::add32(offset[r], V::add32(step, V::and_(carry, minor_step)));
            }
        }
        for (int r = 0; r < regs; r++) {
            V::store(reinterpret_cast<uint8_t*>(s->offset) + r * V::bytes, offset[r]);
            V::store(reinterpret_cast<uint8_t*>(s->frac) + r * V::bytes, frac[r]);
        }
    }
};
