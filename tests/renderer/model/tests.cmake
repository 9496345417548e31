# Tests of the render models: the static model, imposter geometry, the particle effects' model,
# decals and overlays.
zekt_add_tests(NAME renderer_model_tests LIBS renderer framework platform SOURCES
  ${TEST_DIR}/ASEModelTest.cpp
  ${TEST_DIR}/DecalSurfaceFilesTest.cpp
  ${TEST_DIR}/DynamicModelCacheTest.cpp
  ${TEST_DIR}/ImposterGeometryTest.cpp
  ${TEST_DIR}/LWOConvertTest.cpp
  ${TEST_DIR}/LWOReaderTest.cpp
  ${TEST_DIR}/MD5BinaryTest.cpp
  ${TEST_DIR}/MD5InstanceTest.cpp
  ${TEST_DIR}/MD5ParseTest.cpp
  ${TEST_DIR}/ModelBinaryTest.cpp
  ${TEST_DIR}/ModelManagerTest.cpp
  ${TEST_DIR}/ModelOBJTest.cpp
  ${TEST_DIR}/ModelStuffTest.cpp
  ${TEST_DIR}/ModelTextTest.cpp
  ${TEST_DIR}/RenderModelBeamTest.cpp
  ${TEST_DIR}/RenderModelCheapDecalTest.cpp
  ${TEST_DIR}/RenderModelDecalTest.cpp
  ${TEST_DIR}/RenderModelFinishTest.cpp
  ${TEST_DIR}/RenderModelLiquidTest.cpp
  ${TEST_DIR}/RenderModelMD3Test.cpp
  ${TEST_DIR}/RenderModelOverlayTest.cpp
  ${TEST_DIR}/RenderModelReportsTest.cpp
  ${TEST_DIR}/RenderModelStaticTest.cpp
)
