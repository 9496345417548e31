# The repository's own scripts, run over small trees they make.
add_test(NAME LayeringCheck.ReportsForbiddenIncludes
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/layering-check-test.sh ${CMAKE_SOURCE_DIR}/scripts/check-layering.sh)
