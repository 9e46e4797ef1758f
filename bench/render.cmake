# A whole render through kelmar and the plug-in, timed and measured for memory.
if(TARGET kelmar)
  add_executable(render_bench render_bench.cpp)
  target_link_libraries(render_bench PRIVATE bench_songs bench_compare kelmar_warnings)
  target_compile_definitions(render_bench PRIVATE KELMAR_HOST_PATH="$<TARGET_FILE:kelmar>")
  add_dependencies(render_bench kelmar in_kelmar)
endif()
