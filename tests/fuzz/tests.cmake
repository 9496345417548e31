# Fuzz targets: each parser's entry lists itself in a "fuzz_*.cmake" file here.
file(GLOB _fuzz_lists CONFIGURE_DEPENDS ${TEST_DIR}/fuzz_*.cmake)
list(SORT _fuzz_lists)
foreach(_f ${_fuzz_lists})
  set(FUZZ_DIR ${TEST_DIR})
  include(${_f})
endforeach()
