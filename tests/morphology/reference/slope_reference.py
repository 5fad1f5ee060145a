#!/usr/bin/env python3
"""Reference values of the bed-slope correction tests, in double precision.

Along the flow the diffusion coefficient is E = max(elong_max, 1.5*MPM_factor*(8*sqrt(g'*d50^3)/Q)^(2/3)),
across it F = factor_lateral_slope/tan(angle of repose); the tensor is Q*(E cos^2 a + F sin^2 a) and
so on with a the flow direction. On a quadratic bed z = alpha*x^2/2 + beta*x*y + gamma*y^2/2 the
conservative stencil is exact: dz/dt = Dxx*alpha + 2*Dxy*beta + Dyy*gamma.
"""
import math

d50, s, g = 2e-4, 2.65, 9.81
elong_max, mpm, lateral, repose = 10.0, 1.0, 1.0, 30.0
F = lateral / math.tan(math.radians(repose))
print(f"F = {F:.7g}")
alpha, beta, gamma = 2e-3, -1e-3, 5e-4
for Q, angle in [(1e-6, 0.0), (1e-4, 0.0), (1e-6, 45.0)]:
    E = max(elong_max, 1.5 * mpm * (8 * math.sqrt((s - 1) * g * d50**3) / Q) ** (2 / 3))
    a = math.radians(angle)
    Dxx = Q * (E * math.cos(a) ** 2 + F * math.sin(a) ** 2)
    Dyy = Q * (E * math.sin(a) ** 2 + F * math.cos(a) ** 2)
    Dxy = Q * (E - F) * math.sin(a) * math.cos(a)
    rate = Dxx * alpha + 2 * Dxy * beta + Dyy * gamma
    print(f"Q {Q:g} angle {angle:g}: E = {E:.7g}, Dxx = {Dxx:.7g}, Dyy = {Dyy:.7g}, "
          f"Dxy = {Dxy:.7g}, dz/dt = {rate:.7g}")
