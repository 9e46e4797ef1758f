# kelmar_pkg_config_install_dir(OUT MODULE VARIABLE DEFAULT): the folder that a pkg-config
# variable names (such as pluginsdir of gstreamer-1.0), relative to that module's prefix, so
# that an install under another prefix, or into a DESTDIR, gets the same layout. DEFAULT
# (relative to the prefix) when the module or the variable is missing; the absolute folder
# when it lies outside the module's prefix.
function(kelmar_pkg_config_install_dir out module variable default)
  set(dir ${default})
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_get_variable(module_prefix ${module} prefix)
    pkg_get_variable(module_dir ${module} ${variable})
    if(module_prefix AND module_dir)
      string(FIND "${module_dir}" "${module_prefix}/" at)
      if(at EQUAL 0)
        file(RELATIVE_PATH dir ${module_prefix} ${module_dir})
      else()
        set(dir ${module_dir})
      endif()
    endif()
  endif()
  set(${out} ${dir} PARENT_SCOPE)
endfunction()
