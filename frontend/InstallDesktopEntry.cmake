# Runs at install time, when the prefix is known (cmake --install --prefix
# may name another than the build was configured for): writes the desktop
# entry with the installed program's full path, so the menu entry works
# whether or not the bin folder is on PATH (~/.local/bin is only from the
# next login on, other prefixes may never be).
# Set by the install rule: TINPLATE_DESKTOP_TEMPLATE, TINPLATE_DESKTOP_WORK,
# TINPLATE_BINDIR and TINPLATE_APPLICATIONS_DIR (both relative to the prefix
# unless absolute).
foreach(dir TINPLATE_BINDIR TINPLATE_APPLICATIONS_DIR)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
get_filename_component(program "${TINPLATE_BINDIR}/tinplate" ABSOLUTE)

# The Exec key's own quoting: a path of plain characters stands as it is;
# any other is put in double quotes, with ", `, $ and \ escaped by a
# backslash there, and then every backslash doubled, as the key's value is a
# string with escapes of its own (where a line break is \n). A % is doubled
# before anything else.
string(REPLACE "%" "%%" exec "${program}")
if(NOT exec MATCHES "^[A-Za-z0-9/._+-]+$")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\n" "\\n" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
set(TINPLATE_EXEC "${exec}")
# The entry is made in a folder of the build tree named after the prefix, so
# that two installs of one build at once (into two prefixes) never copy each
# other's entry.
string(MD5 prefix_tag "${TINPLATE_BINDIR}")
set(work "${TINPLATE_DESKTOP_WORK}/${prefix_tag}")
configure_file("${TINPLATE_DESKTOP_TEMPLATE}" "${work}/tinplate.desktop" @ONLY)
file(INSTALL DESTINATION "${TINPLATE_APPLICATIONS_DIR}" TYPE FILE FILES "${work}/tinplate.desktop")
