#!/usr/bin/python3
"""Reference values of Einstein's integrals for tests/transport/einstein_integrals_test.cpp.

    I1 = J·∫_A^1 ((1−y)/y)^z dy,   I2 = J·∫_A^1 ((1−y)/y)^z·ln y dy,   J = 0.216·A^(z−1)/(1−A)^z.

How they were made, without the engine's code: with mpmath at 40 significant digits,
  - at whole z from the closed form of the integrals of the binomial expansion of (1−y)^z·y^(−z),
    term by term (∫ y^p dy and ∫ y^p·ln y dy are elementary);
  - elsewhere by mpmath's adaptive Gauss–Legendre quadrature in u = ln(y/(1−y)), where the integrand
    is e^(−z·u)·σ'(u) (times ln σ(u) for I2), smooth on the whole line, with break points where it
    turns (u = a, a + 1/(z+1), ... and u = 0);
and every quadrature value at a whole z is checked against the closed form to 1e-20.
A and z are the single-precision numbers the test passes, so the values are exact for them.

Rerun:  /usr/bin/python3 tests/transport/reference/einstein_reference.py
It prints the C++ tables that go between "From reference/einstein_reference.py." and
"End of the reference table." in tests/transport/einstein_integrals_test.cpp.
"""

import struct

import mpmath

mpmath.mp.dps = 40


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def scale(a, z):
    return mpmath.mpf("0.216") * a ** (z - 1) / (1 - a) ** z


def closed_form(a, m):
    """Both integrals for a whole z = m, from ((1−y)/y)^m = Σ C(m,k)·(−1)^k·y^(k−m)."""
    with mpmath.workdps(400):  # the alternating sum cancels to 1e-305 of its terms
        return _closed_form(mpmath.mpf(a), m)


def _closed_form(a, m):
    first = second = mpmath.mpf(0)
    la = mpmath.log(a)
    for k in range(m + 1):
        c = mpmath.binomial(m, k) * (-1) ** k
        p = k - m
        if p == -1:
            first += c * (-la)
            second += c * (-la * la / 2)
        else:
            q = p + 1
            first += c * (1 - a ** q) / q
            # ∫ y^p·ln y dy = y^q·(ln y/q − 1/q²)
            second += c * ((-1 / mpmath.mpf(q) ** 2) - a ** q * (la / q - 1 / mpmath.mpf(q) ** 2))
    return first, second


def quadrature(a, z):
    logit = mpmath.log(a / (1 - a))

    def sigma(u):
        return 1 / (1 + mpmath.exp(-u))

    def first(u):
        s = sigma(u)
        return mpmath.exp(-z * (u - logit)) * s * (1 - s)

    def second(u):
        return first(u) * mpmath.log(sigma(u))

    breaks = {logit, mpmath.mpf(0)}
    for c in (0.25, 1, 4, 16, 64):
        breaks.add(logit + mpmath.mpf(c) / (z + 1))
    breaks = sorted(b for b in breaks if b >= logit) + [mpmath.inf]
    # ((1−y)/y)^z = e^(−z·u); the factor e^(z·logit) of K = ρ^z·∫ is undone below.
    rho_z = mpmath.exp(z * logit)
    return mpmath.quad(first, breaks) / rho_z, mpmath.quad(second, breaks) / rho_z


def einstein(a, z):
    a = mpmath.mpf(a)
    z = mpmath.mpf(z)
    j = scale(a, z)
    first, second = quadrature(a, z)
    if z == int(z):
        exact = closed_form(a, int(z))
        for got, want in zip((first, second), exact):
            assert abs(got - want) <= mpmath.mpf("1e-20") * abs(want), (a, z, got, want)
    return j * first, j * second


# Over the range the fast evaluation promises 1e-6 (A from 1e-6 to 0.5, z from 0 to 20), then beyond
# it, with the single-precision neighbours of whole z.
A_VALUES = [1e-6, 1e-5, 1e-4, 1e-3, 0.01, 0.014074842, 0.05, 0.2, 0.4, 0.41, 0.5, 0.7, 0.95, 0.999]
Z_VALUES = [0.0, 0.05, 0.5, 0.58194102, 0.999999, 1.0, 1.0000001, 1.5, 2.0, 2.9999998, 3.7, 7.25, 10.0,
            13.3, 19.999998, 20.0, 20.000002, 35.5, 100.0]


def cpp(x):
    return repr(float(x))


def main():
    a_values = [f32(a) for a in A_VALUES]
    z_values = [f32(z) for z in Z_VALUES]
    print("constexpr float kA[] = {" + ", ".join(cpp(a) + "f" for a in A_VALUES) + "};")
    print("constexpr float kZ[] = {" + ", ".join(cpp(z) + "f" for z in Z_VALUES) + "};")
    print("// {I1, I2} for every A (rows) and z (columns).")
    print("constexpr double kExact[][std::size(kZ)][2] = {")
    for a in a_values:
        cells = []
        for z in z_values:
            i1, i2 = einstein(a, z)
            cells.append("{" + cpp(i1) + ", " + cpp(i2) + "}")
        print("    {" + ", ".join(cells) + "},")
    print("};")


if __name__ == "__main__":
    main()
