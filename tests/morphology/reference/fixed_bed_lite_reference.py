#!/usr/bin/python3
"""Reference values of fixed_bed_test.cpp and lite_morphology_test.cpp, worked out from the
continuity equation and the transport correction without the engine's code.

Rerun:  /usr/bin/python3 tests/morphology/reference/fixed_bed_lite_reference.py
"""
import math

n = 0.4  # porosity

# --- A non-erodible patch in an eroding channel ------------------------------------------------
# 7 x 5 points, dx = dy = 10 m, bed D = -5 m; transport qx(j, k) = 1e-5 (1 + j), qy(j, k) =
# 0.5e-5 (1 + k) m2/s, step dt = 40000 s. Inside, the divergence is 1.5e-6 m/s, the rate
# -1.5e-6 / 0.6 = -2.5e-6 m/s and the bed falls by 0.1 m to -5.1 m. The patch (3, 2), (4, 2),
# (3, 3), (4, 3) has its fixed level at -5.04 m: each point may fall by 0.04 m only, a rate of
# -1e-6 m/s. All faces carry transport in +x and +y, so the first sweep (k up, j up) handles the
# patch, blending each outflow face towards the inflow face of the same axis by the part f of the
# divergence that is allowed, with the faces as earlier points of the patch left them.
dx = dy = 10.0
dt = 40000.0
qx = {(j, k): 1e-5 * (1 + j) for j in range(7) for k in range(5)}
qy = {(j, k): 0.5e-5 * (1 + k) for j in range(7) for k in range(5)}
allowed = (-5.04 - -5.0) / dt
print("patch: allowed rate %.6e m/s" % allowed)
for (j, k) in [(3, 2), (4, 2), (3, 3), (4, 3)]:
    Ex = (qx[j, k] - qx[j - 1, k]) / dx
    Ey = (qy[j, k] - qy[j, k - 1]) / dy
    r = (Ex + Ey) / (n - 1.0)
    f = allowed / r
    qx[j, k] = f * qx[j, k] + (1 - f) * qx[j - 1, k]
    qy[j, k] = f * qy[j, k] + (1 - f) * qy[j, k - 1]
    print("  (%d, %d): f = %.6f  qx -> %.7e  qy -> %.7e" % (j, k, f, qx[j, k], qy[j, k]))

# --- The transport correction at one point -----------------------------------------------------
# dx = 10 m, dy = 20 m, dt = 100 s, point (1, 1) of 3 x 3. The bed change at a face is dt times the
# mean rate of its two points; the sensitivity of the transport to the bed level along x and y is
# (1 - n) dx cx and (1 - n) dy cy, cx = 2e-4, cy = 1e-4 1/s (0.0012 m/s both).
dx, dy, dt = 10.0, 20.0, 100.0
sx, sy = (1 - n) * dx * 2e-4, (1 - n) * dy * 1e-4


def moved(own, a, b, dz):
    m = math.hypot(a, b)
    return own + dz * (own / m) * (sx * a / m + sy * b / m)


# x-face: qx = 3e-5; qy around it 1e-5 (1,1), 1e-5 (1,0), 2e-5 (2,1), 0 (2,0); rates 1e-6 (1,1)
# and 3e-6 (2,1) m/s.
a = 3e-5
b = 0.25 * (1e-5 + 1e-5 + 2e-5 + 0.0)
print("x-face: %.7e" % moved(a, a, b, dt * 0.5 * (1e-6 + 3e-6)))
# y-face: qy = 1e-5; qx around it 3e-5 (1,1), 1e-5 (0,1), 3e-5 (1,2), 3e-5 (0,2); rates 1e-6 (1,1)
# and 5e-6 (1,2) m/s.
b = 1e-5
a = 0.25 * (3e-5 + 1e-5 + 3e-5 + 3e-5)
print("y-face: %.7e" % moved(b, a, b, dt * 0.5 * (1e-6 + 5e-6)))
