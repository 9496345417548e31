# The demo stream file, compiled into the framework library and into the programs that test it.
set(DEMO_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DemoFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DemoPlayback.cpp
)
