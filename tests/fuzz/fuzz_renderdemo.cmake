# Render-demo playback over arbitrary streams, into a render world.
zekt_add_fuzz(NAME fuzz_renderdemo LIBS renderer framework platform test_support SOURCES ${FUZZ_DIR}/FuzzRenderDemo.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_renderdemo)
