# A whole render through kelmar and the plug-in, timed and measured for memory.
if(TARGET kelmar)
  add_executable(render_bench render_bench.cpp)
  target_link_libraries(render_bench PRIVATE kelmar_warnings)
  target_compile_definitions(render_bench PRIVATE KELMAR_HOST_PATH="$<TARGET_FILE:kelmar>"
                             KELMAR_SONGS_DIRS="${CMAKE_SOURCE_DIR}/examples:${KELMAR_SHARED_DIR}/golden")
  add_dependencies(render_bench kelmar in_kelmar)
endif()
