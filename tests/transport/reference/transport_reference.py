#!/usr/bin/python3
"""Reference values for the transport formula tests in tests/transport.

How they were made: every formula is written afresh below in double precision, from its
published form (Engelund & Hansen 1967, Engelund & Fredsoe 1976, Zyserman & Fredsoe 1994,
Meyer-Peter & Muller 1948, Ackers & White 1973, Bijker 1971, Rubey 1933, Swart 1974, Einstein
1950), without the engine's code and without its numerical shortcuts:
  - iterative quantities are solved to full double precision (the grain depth h' as the root of
    the logarithmic profile, the suspension limit size as the root of the fall velocity, grain
    sizes as the exact inverse of the log-normal distribution via math.erfc);
  - Einstein's integrals by double-exponential (tanh-sinh) quadrature to 1e-13, checked against
    their closed forms for z = 0 and z = 1;
  - the exact linear wave length solves w² = g·k·tanh(k·h) by Newton's method.

Tolerances: 1e-5 relative for closed forms. Where the engine iterates, the tolerance adds what
its stopping tests allow: each iterated quantity is moved by its allowance (h' by 2·max(1e-6 m,
1e-6 m/s / F'(h')), the suspension limit size by 5e-6 m/s of fall velocity, grain sizes by the
larger of 1e-4 in fraction and 1e-4 of the bracket, Einstein integrals by 2e-5 relative for the
Simpson test of 1e-5 between stages), and the resulting change of the output is added. The wave
length is compared with the exact dispersion relation within the error of the explicit
approximation at that point, plus 1e-5.

Rerun:  /usr/bin/python3 tests/transport/reference/transport_reference.py
It prints one block of C++ table rows per table; each block replaces the rows between
"From reference/transport_reference.py, table NAME." and "End of the reference table." in the
tests of tests/transport (NAME is the first word of the block's heading).
"""

import math

G = 9.80665
KAPPA = 0.4
CLOSED_FORM_TOL = 1e-5
QUADRATURE_TOL = 2e-5


# ---------------------------------------------------------------- water, grains, distribution

def viscosity(tw):
    return (1.78 - 0.0570812 * tw + 0.00106177 * tw ** 2 - 8.27141e-6 * tw ** 3) * 1e-6


def fall_velocity(d, nu, s):
    r = 36.0 * nu * nu / ((s - 1.0) * G * d ** 3)
    return math.sqrt((s - 1.0) * G * d) * (math.sqrt(r + 2.0 / 3.0) - math.sqrt(r))


def derivative(f, x, rel=1e-6):
    h = x * rel
    return (f(x + h) - f(x - h)) / (2.0 * h)


def phi_cdf(z):
    return 0.5 * math.erfc(-z / math.sqrt(2.0))


def phi_pdf(z):
    return math.exp(-0.5 * z * z) / math.sqrt(2.0 * math.pi)


def inverse_phi(p):
    lo, hi = -40.0, 40.0
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if phi_cdf(mid) < p:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


def fraction_finer(d, d50, sg):
    return phi_cdf(math.log(d / d50) / math.log(sg))


def size_at_fraction(d50, sg, f):
    return d50 * sg ** inverse_phi(f)


def size_allowance(d50, sg, d, d2):
    """How far the bisection may stop from d: 1e-4 in fraction, or 1e-4 of the bracket end d2."""
    slope = phi_pdf(math.log(d / d50) / math.log(sg)) / (d * math.log(sg))  # dF/dd
    return max(1e-4 / slope, 1e-4 * d2)


def bisect_root(f, lo, hi, iterations=300):
    flo = f(lo)
    for _ in range(iterations):
        mid = 0.5 * (lo + hi)
        fm = f(mid)
        if (fm < 0) == (flo < 0):
            lo, flo = mid, fm
        else:
            hi = mid
    return 0.5 * (lo + hi)


# ---------------------------------------------------------------- waves

def wave_length_exact(h, t):
    omega = 2.0 * math.pi / t
    k = omega / math.sqrt(G * h)  # shallow-water start, Newton converges from below
    for _ in range(100):
        f = G * k * math.tanh(k * h) - omega ** 2
        df = G * math.tanh(k * h) + G * k * h / math.cosh(k * h) ** 2
        k -= f / df
    return 2.0 * math.pi / k


def wave_length_approx(h, t):
    y = (2.0 * math.pi / t) ** 2 * h / G
    if y > 1.0:
        l0 = G * t * t / (2.0 * math.pi)
        return l0 * math.tanh((2.0 * math.pi * h / l0) ** 0.75) ** (2.0 / 3.0)
    return 2.0 * math.pi * h / (math.sqrt(y) * (1.0 + y / 6.0 + y * y / 30.0))


def sinh_limited(x):
    return 3.4027999e38 if x > 85.0 else math.sinh(x)


# ---------------------------------------------------------------- Einstein integrals

def tanh_sinh(f, a, b, tol=1e-13):
    """Integral of f(y, b - y) over [a, b]; f gets the distance to b to keep it exact near b."""
    half = 0.5 * (b - a)

    def node_sum(step, offset):
        total = 0.0
        k = 0
        while True:
            t = offset + k * step
            u = 0.5 * math.pi * math.sinh(t)
            if u > 700.0:
                break
            e = math.exp(-2.0 * u)
            one_minus = 2.0 * e / (1.0 + e)  # 1 - tanh(u)
            weight = 0.5 * math.pi * math.cosh(t) * 4.0 * e / (1.0 + e) ** 2
            if weight * half < 1e-300:
                break
            dist = half * one_minus
            pair = f(a + dist, b - a - dist) + (f(b - dist, dist) if t > 0.0 else 0.0)
            total += weight * pair
            k += 1
        return total

    step = 0.5
    total = node_sum(step, 0.0)
    estimate = half * step * total
    for _ in range(12):
        total += node_sum(step, 0.5 * step)  # odd nodes of the halved step
        step *= 0.5
        new = half * step * total
        if abs(new - estimate) <= tol * abs(new):
            return new
        estimate = new
    raise RuntimeError("tanh-sinh did not converge")


def einstein(a, z):
    if a >= 1.0:
        return 0.0, 0.0
    j = 0.216 * a ** (z - 1.0) / (1.0 - a) ** z
    first = tanh_sinh(lambda y, rest: (rest / y) ** z, a, 1.0)
    second = tanh_sinh(lambda y, rest: (rest / y) ** z * math.log(y), a, 1.0)
    return j * first, j * second


def check_einstein():
    for a in (1e-4, 0.01, 0.3):
        first = tanh_sinh(lambda y, rest: rest / y, a, 1.0)
        second = tanh_sinh(lambda y, rest: rest / y * math.log(y), a, 1.0)
        assert abs(first - (-math.log(a) - 1.0 + a)) < 1e-12 * first
        exact = 1.0 - math.log(a) ** 2 / 2.0 + a * math.log(a) - a
        assert abs(second - exact) < 1e-12 * abs(exact)
        assert abs(tanh_sinh(lambda y, rest: 1.0, a, 1.0) - (1.0 - a)) < 1e-13


# ---------------------------------------------------------------- bed load and bed slope

def bed_load_probability(thp, t, mu=1.0):
    return (1.0 + ((mu * math.pi / 6.0) / (thp - t)) ** 4) ** -0.25


def ef_bed_load(thp, t, phis, mu=1.0):
    if thp <= t:
        return 0.0
    return phis * 5.0 * bed_load_probability(thp, t, mu) * (math.sqrt(thp) - 0.7 * math.sqrt(t))


def bed_slope(a, b, thp, thc, phi, phis, mu, qb):
    eps = 1.0001e-5
    if abs(a) < eps and abs(b) < eps:
        return thc, 0.0, 0.0
    if abs(a) >= eps:
        beta = math.atan2(b, a)
    else:
        beta = math.pi / 2 if b > 0 else -math.pi / 2
    if beta < 0.0:
        beta += 2.0 * math.pi
    gamma = math.atan(math.hypot(a, b))
    th1 = max(0.0, thc * math.cos(gamma) * (1.0 - math.tan(gamma) / mu))
    qb1 = ef_bed_load(thp, th1, phis, mu)
    delta = beta - phi
    if abs(delta) < eps:
        return th1, (qb1 - qb if qb1 > 0 else 0.0), 0.0
    th2 = max(0.0, thc * math.cos(gamma) * (1.0 + math.tan(gamma) / mu))
    qb2 = ef_bed_load(thp, th2, phis, mu)
    if abs(abs(delta) - math.pi) < eps:
        return th2, (abs(qb2 - qb) if qb2 > 0 else 0.0), math.pi
    qt = qb * gamma / (1.6 * math.sqrt(thp))
    if abs(abs(delta) - math.pi / 2) < eps:
        return thc * math.cos(gamma) * math.sqrt(max(0.0, 1.0 - (math.tan(gamma) / mu) ** 2)), qt, delta
    psi = delta + 2.0 * math.pi if delta < -math.pi else delta
    if psi >= 2.0 * math.pi:
        psi -= 2.0 * math.pi
    resisting = math.sqrt(max(0.0, (mu * math.cos(gamma)) ** 2 - (math.sin(gamma) * math.sin(psi)) ** 2))
    ths = max(0.0, thc * (resisting - math.sin(gamma) * math.cos(psi)) / mu)
    m = math.hypot(0.5 * (abs(qb - qb1) + abs(qb - qb2)) * math.cos(psi), qt * math.sin(psi))
    return ths, (m if m >= 1e-12 else 0.0), psi


# ---------------------------------------------------------------- current: h', suspended load

def chezy(r, kind, h):
    return r * h ** (1.0 / 6.0) if kind == 0 else r


def grain_shields(v, h, slope, d50, s, shift):
    ks = 2.5 * d50
    f = lambda x: (2.5 * math.log(x / ks) + 6.0) * math.sqrt(G * slope * x) - v
    df = lambda x: (1.25 * math.log(x / ks) + 5.5) * math.sqrt(G * slope / x)
    if f(h) < 0.0:
        hp = h
    else:
        lo = ks * math.exp(-2.2)  # the profile speed grows with depth from here on
        assert f(lo) < 0.0 and f(ks) < 0.0
        hp = bisect_root(f, lo, h)
        hp += shift.get("hp", 0) * 2.0 * max(1e-6 / df(hp), 1e-6)
    return math.sqrt(G * slope * hp), G * slope * hp / ((s - 1.0) * G * d50)


def suspended_ef(h, s, d50, sg, nu, ufp, uf, cb, shift):
    graded = sg > 1.0
    spread = sg ** 3 if graded else 1.0
    dmax, dmin = d50 * spread, d50 / spread
    fmin = fraction_finer(dmin, d50, sg) if graded else 0.001
    wlim = 0.8 * ufp
    w = lambda d: fall_velocity(d, nu, s)
    if w(dmax) <= wlim:
        fs, ds = 1.0, dmax
    elif w(dmin) >= wlim:
        fs, ds = 0.0, dmin
    else:
        ds = bisect_root(lambda d: w(d) - wlim, dmin, dmax)
        ds += shift.get("ds", 0) * 5e-6 / derivative(w, ds)
        fs = fraction_finer(ds, d50, sg)
    fhalf = 0.5 * fs
    if fhalf < 4.0 * fmin:
        fhalf = 0.0
    if fhalf <= 0.0 or cb <= 0.0:
        return 0.0
    dr = d50
    if graded:
        dr = size_at_fraction(d50, sg, fhalf)
        dr += shift.get("dr", 0) * size_allowance(d50, sg, dr, ds)
    a = 2.0 * d50 / h
    z = w(dr) / (KAPPA * uf)
    i1, i2 = einstein(a, z)
    scale = 1.0 + shift.get("quad", 0) * QUADRATURE_TOL
    return 11.6 * ufp * cb * 2.0 * d50 * (i1 * math.log(30.0 * h / (2.5 * d50)) + i2) * scale


def aw_coefficients(dgr):
    if dgr < 1.0:
        return 1.0, 11.0, 0.37, 0.000295
    if dgr > 60.0:
        return 0.0, 1.5, 0.17, 0.025
    lg = math.log10(dgr)
    return 1.0 - 0.56 * lg, 9.66 / dgr + 1.34, 0.23 / math.sqrt(dgr) + 0.14, 10 ** (2.86 * lg - lg * lg - 3.53)


def current_transport(c, shift):
    (theory, v, h, r, kind, d50, sg, thc, tw, s, slope_on, sx, sy, phi, blo, stf) = c
    cz = chezy(r, kind, h)
    energy = (v / cz) ** 2 / h
    uf = math.sqrt(G * h * energy)
    theta = uf * uf / ((s - 1.0) * G * d50)
    phis = math.sqrt((s - 1.0) * G * d50 ** 3)
    nu = viscosity(tw)
    if theory in (1, 2, 3) and theta <= thc:
        return 0.0, 0.0
    if theory == 0:
        return 0.05 * cz * cz / G * theta ** 2.5 * phis * stf, 0.0
    if theory in (1, 2):
        ufp, thp = grain_shields(v, h, energy, d50, s, shift)
        tbed = thc if theory == 1 else 0.045
        qb = ef_bed_load(thp, tbed, phis)
        ths, m, psi = thc, 0.0, 0.0
        if slope_on and qb > 0.0:
            ths, m, psi = bed_slope(-sx, -sy, thp, tbed, phi, phis, 1.0, qb)
        qs, qn = qb + m * math.cos(psi), m * math.sin(psi)
        if theory == 1 and blo == 1:
            return qs * stf, qn
        if theory == 1:
            cb = 0.0
            if thp > ths:
                lam2 = (thp - ths - math.pi / 6.0 * bed_load_probability(thp, ths)) / (0.027 * s * thp)
                cb = 0.65 / (1.0 + 1.0 / math.sqrt(lam2)) ** 3 if lam2 > 0.0 else 0.0
        else:
            x = (thp - ths) ** 1.75 if thp >= ths else 0.0
            cb = 0.331 * x / (1.0 + x * 0.331 / 0.46)
        qs += suspended_ef(h, s, d50, sg, nu, ufp, uf, cb, shift)
        return qs * stf, qn
    if theory == 3:
        ufp, thp = grain_shields(v, h, energy, d50, s, shift)
        return (8.0 * (thp - thc) ** 1.5 * phis * stf if thp > thc else 0.0), 0.0
    if theory == 4:
        d = d50
        if sg > 1.0:
            d = size_at_fraction(d50, sg, 0.35)
            d += shift.get("dgrain", 0) * size_allowance(d50, sg, d, d50 * sg ** 3)
        dgr = d * ((G * (s - 1.0)) / nu ** 2) ** (1.0 / 3.0)
        n, m, a, cw = aw_coefficients(dgr)
        fgr = uf ** n * (v / (math.sqrt(32.0) * math.log10(10.0 * h / d))) ** (1.0 - n) / math.sqrt(G * d * (s - 1.0))
        ggr = cw * (fgr / a - 1.0) ** m if fgr > a else 0.0
        return v * d * ggr * (v / uf) ** n * stf, 0.0
    return 0.0, 0.0


def bijker(c, shift):
    (v, h, r, kind, d50, sg, tw, s, b, hw, tw_period) = c
    if v < 0.001:
        return 0.0
    cz = chezy(r, kind, h)
    rough = 12.0 * h / 10.0 ** (cz / 18.0)
    d90 = d50
    if sg > 1.0:
        d90 = size_at_fraction(d50, sg, 0.9)
        d90 += shift.get("dgrain", 0) * size_allowance(d50, sg, d90, d50 * sg ** 3)
    uf = math.sqrt(G) * v / cz
    fw, u0 = 0.0, 0.0
    if tw_period > 1e-10:
        length = wave_length_approx(h, tw_period)
        u0 = math.pi * hw / (tw_period * sinh_limited(2.0 * math.pi * h / length))
        x = u0 * tw_period / (2.0 * math.pi) / rough
        fw = math.exp(5.213 * x ** -0.194 - 5.977) if x > 1.47 else 0.32
    xi = cz * math.sqrt(fw / (2.0 * G))
    ufwc = uf * math.sqrt(1.0 + 0.5 * (xi * u0 / v) ** 2)
    c90 = 18.0 * math.log10(12.0 * h / d90)
    mur = (cz / c90) ** 1.5
    qb = b * d50 * uf * math.exp(-0.27 * (s - 1.0) * d50 * G / (mur * ufwc ** 2))
    if qb < 1e-10:
        return 0.0
    w = fall_velocity(d50, viscosity(tw), s)
    a = rough / h
    if a > 1.0:
        return qb
    i1, i2 = einstein(a, w / (KAPPA * ufwc))
    scale = 1.0 + shift.get("quad", 0) * QUADRATURE_TOL
    q = qb * (1.0 + 1.83 * (i1 * math.log(33.0 * h / rough) + i2) * scale)
    return q if q > 1e-10 else 0.0


def tolerance(evaluate, nominal):
    """1e-5 plus the change each iterated quantity's allowance can make, relative to nominal."""
    if nominal == 0.0:
        return 0.0
    band = 0.0
    for key in ("hp", "ds", "dr", "dgrain", "quad"):
        band += max(abs(evaluate({key: sign}) - nominal) for sign in (-1, 1))
    return CLOSED_FORM_TOL + band / abs(nominal)


# ---------------------------------------------------------------- cases

def f32(x):
    text = "%.9g" % x
    if not any(mark in text for mark in ".e"):
        text += ".0"
    return text + "f"


def up(x):
    """x rounded up to three significant digits, so that a printed tolerance never shrinks."""
    if x == 0.0:
        return "0"
    unit = 10.0 ** (math.floor(math.log10(x)) - 2)
    return "%.3g" % (math.ceil(x / unit * (1.0 - 1e-12)) * unit)


def sci(x):
    return "%.17g" % x


def slope_towards(angle, magnitude):
    """(Sx, Sy) whose negation points at angle (rad) with the given magnitude."""
    return -magnitude * math.cos(angle), -magnitude * math.sin(angle)


def print_viscosity():
    print("// WaterViscosity: {Tw °C, nu m²/s}")
    for tw in (0.0, 5.0, 10.0, 20.0, 35.0, 50.0):
        print("    {%s, %s}," % (f32(tw), sci(viscosity(tw))))


def print_fall_velocity():
    print("// FallVelocity: {d m, nu m²/s, s, w m/s}")
    for d, nu, s in ((1e-5, 1.3e-6, 2.65), (6e-5, 1.3e-6, 2.65), (2e-4, 1.3e-6, 2.65),
                     (2e-4, 1.0e-6, 1.5), (1e-3, 1.3e-6, 2.65), (2e-3, 8e-7, 3.0)):
        print("    {%s, %s, %s, %s}," % (f32(d), f32(nu), f32(s), sci(fall_velocity(d, nu, s))))


def print_normal_cdf():
    print("// NormalCdf: {x, sigma, P}")
    for x, sigma in ((0.0, 0.2), (0.1, 0.2), (-0.1, 0.2), (0.5, 0.3), (-0.9, 0.3), (0.3, 0.05),
                     (-2.0, 0.5), (1e-3, 1.0)):
        print("    {%s, %s, %s}," % (sci(x), sci(sigma), sci(phi_cdf(x / sigma))))


def print_grain_sizes():
    print("// GrainSizeAtFraction over d50/Sg³..d50·Sg³: {d50 m, Sg, F, d m, relative tolerance}")
    for d50, sg, f in ((2e-4, 1.5, 0.35), (2e-4, 1.5, 0.9), (2e-4, 1.5, 0.5), (1e-3, 3.0, 0.1),
                       (6e-5, 1.2, 0.84), (5e-4, 2.0, 0.02)):
        d = size_at_fraction(d50, sg, f)
        tol = size_allowance(d50, sg, d, d50 * sg ** 3) / d + CLOSED_FORM_TOL
        print("    {%s, %s, %s, %s, %s}," % (f32(d50), f32(sg), f32(f), sci(d), up(tol)))


def print_wave_length():
    print("// WAVELENGTH: {h m, T s, exact L m, relative tolerance}")
    for h, t in ((0.5, 10.0), (5.0, 8.0), (10.0, 6.0), (2.0, 2.8), (2.0, 2.9), (20.0, 6.0),
                 (100.0, 8.0), (10.0, 3.5)):
        exact = wave_length_exact(h, t)
        tol = abs(wave_length_approx(h, t) - exact) / exact + CLOSED_FORM_TOL
        print("    {%s, %s, %s, %s}," % (f32(h), f32(t), sci(exact), up(tol)))


def print_einstein():
    print("// EinsteinIntegrals: {A, z, I1, I2, relative tolerance}")
    for a, z in ((4e-4, 0.3), (0.01, 1.0), (1e-3, 1.5), (0.05, 1.9), (1e-4, 1.99), (0.1, 2.0),
                 (0.02, 3.5), (0.3, 0.05), (0.9, 1.2), (0.005, 27.0)):
        i1, i2 = einstein(a, z)
        print("    {%s, %s, %s, %s, %s}," % (f32(a), f32(z), sci(i1), sci(i2),
                                                up(QUADRATURE_TOL + CLOSED_FORM_TOL)))


SLOPE_CASES = (
    # label, a, b, theta', thetaCrit, phi, mu
    ("short slope vector", 1e-5, -1e-5, 0.4, 0.045, 0.3, 1.0),
    ("along the flow", 0.08 * math.cos(0.3), 0.08 * math.sin(0.3), 0.12, 0.045, 0.3, 1.0),
    ("against the flow", 0.08, 0.0, 0.12, 0.045, math.pi, 1.0),
    ("against, flow at -pi/2", 0.0, 0.08, 0.12, 0.045, -math.pi / 2, 1.0),
    ("against, flow at -pi", 0.08, 0.0, 0.12, 0.045, -math.pi, 1.0),
    ("across, to the left", 0.0, 0.1, 0.4, 0.045, 0.0, 1.0),
    ("across, to the right", 0.0, -0.1, 0.4, 0.06, 0.0, 1.0),
    ("oblique downstream", 0.1, 0.05, 0.3, 0.045, -0.2, 1.0),
    ("oblique upstream", -0.1, 0.02, 0.3, 0.045, 0.4, 1.0),
    ("oblique, slope direction wrapped", 0.05, -0.0002, 0.5, 0.045, 3.0, 1.0),
    ("oblique, delta below -pi", 0.05, 0.02, 0.5, 0.045, 4.0, 1.0),
    ("steep, critical value to 0", 1.5, 0.9, 0.5, 0.045, 0.7, 1.0),
    ("across from the left, wrapped", 0.0, -0.1, 0.4, 0.045, -3.0, 0.8),
)


def print_bed_slope():
    print("// BedSlopeEffect: {label, a, b, theta', thetaCrit, phi rad, phiS m²/s, mu, qb m²/s,")
    print("//                  thetaCrit*, m m²/s, psi rad, relative tolerance of m}")
    phis = math.sqrt(1.65 * G * 2e-4 ** 3)
    for label, a, b, thp, thc, phi, mu in SLOPE_CASES:
        qb = ef_bed_load(thp, thc, phis, mu)
        ths, m, psi = bed_slope(a, b, thp, thc, phi, phis, mu, qb)
        gamma = math.atan(math.hypot(a, b))
        scale = qb + ef_bed_load(thp, max(0.0, thc * math.cos(gamma) * (1 - math.tan(gamma) / mu)), phis, mu)
        tol = CLOSED_FORM_TOL + (1e-6 * scale / m if m > 0 else 0.0)  # rounding in qb1 - qb
        print('    {"%s", %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s},' % (
            label, f32(a), f32(b), f32(thp), f32(thc), f32(phi), f32(phis), f32(mu), f32(qb),
            sci(ths), sci(m), sci(psi), up(tol)))


def current_cases():
    down = 0.3  # flow direction of the slope cases, rad
    along = slope_towards(down, 0.05)
    against = slope_towards(down + math.pi, 0.05)
    across = slope_towards(down + math.pi / 2, 0.08)
    oblique = slope_towards(down + 2.0, 0.1)
    base = dict(theory=0, v=1.0, h=5.0, r=50.0, kind=1, d50=2e-4, sg=1.5, thc=0.045, tw=10.0,
                s=2.65, slope=False, sx=0.0, sy=0.0, phi=down, blo=0, stf=1.0)
    rows = [
        ("Engelund-Hansen, sand", dict()),
        ("Engelund-Hansen, Manning, shallow", dict(v=0.3, h=0.5, r=40.0, kind=0, d50=1e-4, sg=1.0,
                                                   tw=20.0, stf=1.5)),
        ("Engelund-Hansen, no threshold", dict(v=0.1, r=60.0, d50=1e-3)),
        ("Engelund-Fredsoe, uniform", dict(theory=1, sg=1.0)),
        ("Engelund-Fredsoe, graded", dict(theory=1)),
        ("Engelund-Fredsoe, coarse partly suspended", dict(theory=1, v=1.5, h=3.0, d50=8e-4, sg=2.0)),
        ("Engelund-Fredsoe, Manning, warm", dict(theory=1, v=0.6, h=2.0, r=35.0, kind=0, tw=25.0, s=2.0)),
        ("Engelund-Fredsoe, bed load only", dict(theory=1, blo=1)),
        ("Engelund-Fredsoe, slope along", dict(theory=1, slope=True, sx=along[0], sy=along[1])),
        ("Engelund-Fredsoe, slope against", dict(theory=1, slope=True, sx=against[0], sy=against[1])),
        ("Engelund-Fredsoe, slope across", dict(theory=1, slope=True, sx=across[0], sy=across[1])),
        ("Engelund-Fredsoe, slope oblique, ST_factor", dict(theory=1, slope=True, sx=oblique[0],
                                                            sy=oblique[1], stf=2.0)),
        ("Engelund-Fredsoe, slope oblique, bed load only", dict(theory=1, slope=True, sx=oblique[0],
                                                                sy=oblique[1], blo=1)),
        ("Engelund-Fredsoe, below critical", dict(theory=1, v=0.15, slope=True, sx=0.1)),
        ("Engelund-Fredsoe, grain shear below critical", dict(theory=1, v=0.2, slope=True, sx=0.1)),
        ("Zyserman-Fredsoe, graded", dict(theory=2)),
        ("Zyserman-Fredsoe, uniform fine", dict(theory=2, v=0.8, h=8.0, d50=1e-4, sg=1.0)),
        ("Zyserman-Fredsoe, theta crit 0.06", dict(theory=2, thc=0.06)),
        ("Zyserman-Fredsoe, bed load only ignored", dict(theory=2, blo=1)),
        ("Zyserman-Fredsoe, slope oblique, theta crit 0.06", dict(theory=2, thc=0.06, slope=True,
                                                                  sx=oblique[0], sy=oblique[1])),
        ("Zyserman-Fredsoe, smooth bed, grain depth = h", dict(theory=2, v=0.405, r=95.0)),
        ("Zyserman-Fredsoe, between 0.045 and theta crit", dict(theory=2, v=0.405, r=95.0, thc=0.06)),
        ("Meyer-Peter-Muller, sand", dict(theory=3)),
        ("Meyer-Peter-Muller, gravel", dict(theory=3, v=1.5, h=2.0, r=40.0, d50=2e-3, sg=1.0)),
        ("Meyer-Peter-Muller, near critical", dict(theory=3, v=0.42)),
        ("Meyer-Peter-Muller, grain shear below critical", dict(theory=3, v=0.3)),
        ("Meyer-Peter-Muller, below critical", dict(theory=3, v=0.15)),
        ("Ackers-White, fine silt", dict(theory=4, v=0.5, d50=3e-5, sg=1.0)),
        ("Ackers-White, graded sand", dict(theory=4)),
        ("Ackers-White, uniform sand, Manning", dict(theory=4, r=45.0, kind=0, sg=1.0, stf=0.5)),
        ("Ackers-White, coarse", dict(theory=4, v=2.0, h=3.0, d50=4e-3, sg=1.0)),
        ("Ackers-White, graded gravel", dict(theory=4, v=2.0, h=3.0, d50=2e-3, sg=2.0)),
        ("unknown theory", dict(theory=5)),
    ]
    for label, changes in rows:
        case = dict(base)
        case.update(changes)
        yield label, case


def print_current():
    print("// CurrentTransport: {label, theory, V m/s, h m, R, resistance kind, d50 m, Sg, thetaCrit,")
    print("//   Tw °C, s, slope, Sx, Sy, phi rad, bed load only, ST_factor, qs m²/s, qn m²/s,")
    print("//   relative tolerance of qs, absolute tolerance of qn m²/s}")
    for label, c in current_cases():
        key = (c["theory"], c["v"], c["h"], c["r"], c["kind"], c["d50"], c["sg"], c["thc"], c["tw"],
               c["s"], c["slope"], c["sx"], c["sy"], c["phi"], c["blo"], c["stf"])
        qs, qn = current_transport(key, {})
        tol_qs = tolerance(lambda sh: current_transport(key, sh)[0], qs)
        # qn also carries the rounding of the flow direction in single precision (~1e-7 rad).
        tol_qn = tolerance(lambda sh: current_transport(key, sh)[1], qn) * abs(qn)
        if c["slope"]:
            tol_qn += 1e-6 * abs(qs)
        print('    {"%s", %d, %s, %s, %s, %d, %s, %s, %s, %s, %s, %s, %s, %s, %s, %d, %s, %s, %s, %s, %s},' % (
            label, c["theory"], f32(c["v"]), f32(c["h"]), f32(c["r"]), c["kind"], f32(c["d50"]),
            f32(c["sg"]), f32(c["thc"]), f32(c["tw"]), f32(c["s"]), "true" if c["slope"] else "false",
            f32(c["sx"]), f32(c["sy"]), f32(c["phi"]), c["blo"], f32(c["stf"]), sci(qs), sci(qn),
            up(tol_qs), up(tol_qn)))


def print_bijker():
    print("// BijkerTransport: {label, V m/s, h m, R, resistance kind, d50 m, Sg, Tw °C, s, B, H m, T s,")
    print("//                   q m²/s, relative tolerance}")
    rows = (
        ("current only", (1.0, 5.0, 50.0, 1, 2e-4, 1.5, 10.0, 2.65, 5.0, 0.0, 0.0)),
        ("waves, shallow-water wave length", (1.0, 5.0, 50.0, 1, 2e-4, 1.5, 10.0, 2.65, 5.0, 1.0, 8.0)),
        ("waves, deep-water wave length", (0.5, 20.0, 55.0, 1, 2e-4, 1.5, 10.0, 2.65, 5.0, 2.0, 6.0)),
        ("waves, Manning, uniform", (0.7, 3.0, 40.0, 0, 3e-4, 1.0, 15.0, 2.65, 3.0, 1.0, 7.0)),
        ("waves, steep profile z > 2", (0.8, 4.0, 50.0, 1, 5e-4, 1.3, 10.0, 2.65, 5.0, 0.8, 6.0)),
        ("waves, rough bed fw = 0.32", (0.6, 5.0, 30.0, 1, 2e-4, 1.5, 10.0, 2.65, 5.0, 0.5, 4.0)),
        ("waves, coarse graded, shallow, z = 27", (0.306389, 0.1, 60.0, 1, 2e-3, 3.0, 10.0, 2.65, 5.0, 0.03, 6.0)),
        ("roughness above depth", (1.0, 5.0, 15.0, 1, 2e-4, 1.5, 10.0, 2.65, 5.0, 1.0, 8.0)),
        ("too weak to move", (0.05, 5.0, 60.0, 1, 2e-3, 1.0, 10.0, 2.65, 1.0, 0.0, 0.0)),
        ("below 1 mm/s with waves", (0.0009, 5.0, 50.0, 1, 2e-4, 1.5, 10.0, 2.65, 5.0, 2.0, 8.0)),
        # Simpson's rule for the Einstein integrals misses these by 1.7e-4 and 3.5e-5.
        ("current only, deep, z = 2.26", (0.4481405, 10.0, 40.0, 0, 2e-4, 1.0, 10.0, 2.65, 5.0, 0.0,
                                          0.0)),
        ("current only, fast over silt, z = 0.067", (2.0510671, 30.0, 40.0, 0, 6e-5, 1.0, 10.0, 2.65,
                                                     5.0, 0.0, 0.0)),
    )
    for label, c in rows:
        q = bijker(c, {})
        tol = tolerance(lambda sh: bijker(c, sh), q)
        print('    {"%s", %s, %s, %s, %d, %s, %s, %s, %s, %s, %s, %s, %s, %s},' % (
            (label,) + tuple(f32(x) for x in c[:3]) + (c[3],) + tuple(f32(x) for x in c[4:]) +
            (sci(q), up(tol))))


def print_ackers_white():
    print("// Ackers & White coefficients: {Dgr, n, m, A, Cw}")
    for dgr in (0.5, 0.999, 1.0, 4.0, 20.0, 60.0, 60.01, 100.0):
        print("    {%s, %s, %s, %s, %s}," % ((f32(dgr),) + tuple(sci(x) for x in aw_coefficients(dgr))))


if __name__ == "__main__":
    check_einstein()
    for table in (print_viscosity, print_fall_velocity, print_normal_cdf, print_grain_sizes,
                  print_wave_length, print_einstein, print_ackers_white, print_bed_slope,
                  print_current, print_bijker):
        table()
        print()
