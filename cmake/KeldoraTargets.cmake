# kd_add_area(NAME [SOURCES file ...] [EXCLUDE file ...] DEPS ...): a static library from every
# .cpp in the current folder, or from SOURCES alone; EXCLUDE leaves out the files that another
# area of the same folder builds. Each folder of app/ that holds plain logic (no QML types) is one
# area.
function(kd_add_area name)
  cmake_parse_arguments(ARG "" "" "SOURCES;EXCLUDE;DEPS" ${ARGN})
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
    set(headers)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(file ${ARG_EXCLUDE})
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
      list(REMOVE_ITEM headers ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endforeach()
  endif()
  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/app)
  target_link_libraries(${name} PUBLIC kd_build_flags ${ARG_DEPS})
endfunction()

# kd_add_test(NAME SOURCES ... LIBS ... LABELS ... [ENVIRONMENT ...] [TIMEOUT s]):
# one QtTest executable registered with ctest under the given labels.
function(kd_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(tst_${name} ${ARG_SOURCES})
  target_link_libraries(tst_${name} PRIVATE kd_build_flags Qt6::Test ${ARG_LIBS})
  add_test(NAME ${name} COMMAND tst_${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENVIRONMENT}")
endfunction()

# Adds every direct sub-folder of the current folder that has a CMakeLists.txt.
function(kd_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# kd_add_bench(NAME SOURCES ... LIBS ...): a Google Benchmark program (not a test).
function(kd_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE kd_build_flags benchmark::benchmark ${ARG_LIBS})
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# kd_scene(TARGET NAME FILE): defines NAME in TARGET as FILE's path from the program's folder
# (test::besideProgram reads it). That path is the same in every clone of the checkout, so the
# compiler cache can reuse the compiled program in a clean clone.
function(kd_scene target name file)
  file(RELATIVE_PATH path ${CMAKE_CURRENT_BINARY_DIR} ${file})
  target_compile_definitions(${target} PRIVATE ${name}="${path}")
endfunction()

# kd_add_showcase(NAME SOURCES ... [INCLUDES ...] SCENE DEFINE FILE): a program that shows one
# scene of the app (FILE, given to it as DEFINE) in a window, for screenshots under Xvfb (not a
# test). The sanitizer build runs tests only and leaves it out.
function(kd_add_showcase name)
  if(KD_SANITIZE)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDES;SCENE" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kd_build_flags app kd_test_quick)
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  kd_scene(${name} ${ARG_SCENE})
endfunction()
