# Math library periphery: complex numbers and polynomials, LCP solvers, ODE integrators, noise, function tests.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/Polynomial.cpp
  ${CORELIB_DIR}/Lcp.cpp
  ${CORELIB_DIR}/Ode.cpp
  ${CORELIB_DIR}/Noise.cpp
  ${CORELIB_DIR}/MathTest.cpp
)
